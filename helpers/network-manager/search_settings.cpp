/*
 * Reads the search settings from a text file of keys and values, starting from defaults, so a line
 * can only replace one value or add an address. A file that cannot be opened yields the defaults
 * alone. For a repeated port, time-out or dns-sd key the last valid line wins, while addresses add
 * up in file order.
 */
#include "search_settings.h"

#include "network-manager/device_protocol.h"
#include "machine/ipv4_address.h"
#include "machine/root.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace netsearch {
namespace {

constexpr size_t kMaxAddresses = 1024;

// The whole text has to be the number, so "500ms" and "+500" fail. A number out of range is still
// written to value, so callers pass a local and use it only on true.
bool ParseNumber(const std::string& text, int low, int high, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

void SetPort(const std::string& text, uint16_t& port)
{
    int value = 0;
    if (ParseNumber(text, 1, 65535, value))
        port = uint16_t(value);
}

}  // namespace

SearchSettings ReadSearchSettings(const std::filesystem::path& file)
{
    SearchSettings settings;
    settings.rawPort = netproto::kDefaultRawPort;
    settings.ippPort = netproto::kDefaultIppPort;
    settings.infoPort = netproto::kDefaultInfoPort;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        line.erase(std::find(line.begin(), line.end(), '#'), line.end());
        std::istringstream words(line);
        std::string key, value, extra;
        // A third word drops the whole line: "raw-port 9100 x" leaves the port as it was.
        if (!(words >> key >> value) || (words >> extra))
            continue;
        std::string address;
        int timeout = 0;
        // Duplicates are compared in the form NormalIpv4Address wrote, not as the file spells
        // them.
        if (key == "address" && machine::NormalIpv4Address(value, address) && settings.addresses.size() < kMaxAddresses &&
            std::find(settings.addresses.begin(), settings.addresses.end(), address) == settings.addresses.end())
            settings.addresses.push_back(address);
        else if (key == "raw-port")
            SetPort(value, settings.rawPort);
        else if (key == "ipp-port")
            SetPort(value, settings.ippPort);
        else if (key == "info-port")
            SetPort(value, settings.infoPort);
        else if (key == "timeout-ms" && ParseNumber(value, kMinTimeoutMs, kMaxTimeoutMs, timeout))
            settings.timeoutMs = timeout;
        else if (key == "dns-sd" && (value == "on" || value == "off"))
            settings.dnsSd = value == "on";
    }
    return settings;
}

SearchSettings ReadRootSearchSettings()
{
    return ReadSearchSettings(machine::RootDirectory() / kSettingsFileName);
}

}  // namespace netsearch

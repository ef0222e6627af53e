/*
 * Lists the USB printers that sysfs shows under class/usbmisc and matches them against a wanted
 * model. ListUsbPrinters walks the lpN entries, derives a port name from N and reads the device id
 * and the vendor and product numbers through each entry's device link. IsPrinterOf judges one such
 * record by its device id first and by those numbers second.
 */
#include "common/sysfs_printers.h"

#include "common/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace helper {
namespace {

fs::path SysfsRoot()
{
    const char* root = std::getenv("KORVANE_SYSFS_ROOT");
    return root && *root ? fs::path(root) : fs::path("/sys");
}

// The first line of a sysfs attribute, without its line end.
std::string ReadAttribute(const fs::path& file)
{
    // A file that cannot be read gives an empty string, which callers treat as a missing
    // attribute.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string VidPidOf(const fs::path& interface)
{
    // The ".." must be left for the system to resolve: it then leads to the parent of the link's
    // target, not back to the lpN entry.
    const std::string vendor = ReadAttribute(interface / ".." / "idVendor");
    const std::string product = ReadAttribute(interface / ".." / "idProduct");
    if (vendor.empty() || product.empty())
        return {};
    return "VID_" + ToUpper(vendor) + "&PID_" + ToUpper(product);
}

// The number N of "lpN"; nothing for other names.
std::optional<unsigned> LpNumber(const std::string& name)
{
    // The length test rejects a bare "lp", which all_of would accept because no characters are
    // left to check.
    if (name.size() < 3 || name.compare(0, 2, "lp") != 0 ||
        !std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<unsigned>(std::strtoul(name.c_str() + 2, nullptr, 10));
}

}  // namespace

std::optional<std::vector<UsbPrinter>> ListUsbPrinters()
{
    const fs::path root = SysfsRoot();
    std::error_code error;
    // No sysfs at all gives nothing, whereas a missing usbmisc folder ends the loop at once and
    // gives an empty list.
    if (!fs::is_directory(root, error))
        return std::nullopt;
    std::vector<std::pair<unsigned, UsbPrinter>> found;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(root / "class" / "usbmisc", error)) {
        const std::optional<unsigned> number = LpNumber(entry.path().filename().string());
        if (!number)
            continue;
        char port[16];
        // Ports count from one: lp0 becomes USB001 and lp11 becomes USB012.
        std::snprintf(port, sizeof port, "USB%03u", *number + 1);
        const fs::path interface = entry.path() / "device";
        found.push_back({*number,
                         {port, ReadAttribute(interface / "ieee1284_id"), VidPidOf(interface)}});
    }
    // Directory order is unspecified; sorting by number puts lp2 before lp10.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UsbPrinter> printers;
    std::transform(found.begin(), found.end(), std::back_inserter(printers),
                   [](auto& numbered) { return std::move(numbered.second); });
    return printers;
}

bool IsPrinterOf(const UsbPrinter& printer, const std::string& manufacturer,
                 const std::string& model, const std::string& vidPid)
{
    if (!printer.deviceId.empty() && !(manufacturer.empty() && model.empty()) &&
        ContainsNoCase(printer.deviceId, manufacturer) && ContainsNoCase(printer.deviceId, model))
        return true;
    // The printer's own "VID_...&PID_..." is looked for inside vidPid, so the caller's string may
    // be longer.
    return !printer.vidPid.empty() && ContainsNoCase(vidPid, printer.vidPid);
}

}  // namespace helper

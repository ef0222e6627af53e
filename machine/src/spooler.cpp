/*
 * Translates printer port names into device URIs and back, checks printer, share and port names,
 * and reads or writes the setting that chooses the spooler. PortKindUri judges a name by its form
 * alone; DeviceUriForPort then falls back to the recorded TCP/IP ports. The way back only proposes
 * a name and accepts it if it converts to the same URI again. The Spooler methods here hand their
 * work to the record functions and turn an error into a message through Fail.
 */
#include "machine/spooler.h"

#include "host_files.h"
#include "unique_fd.h"
#include "machine/errors.h"
#include "machine/ipv4_address.h"
#include "machine/root.h"
#include "machine/text.h"
#include "spooler_records.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fcntl.h>
#include <sstream>
#include <string_view>

namespace machine {
namespace {

bool HasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte of a UTF-8 sequence would be negative and count as below
        // 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A decimal number of 1 to 3 digits within [low, high]; no sign, no blank.
bool ParseSmallNumber(std::string_view text, unsigned low, unsigned high, unsigned& value)
{
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    // At most three digits have passed the check above, so the conversion cannot overflow and its
    // result needs no test.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= low && value <= high;
}

// A host name or address: a letter or digit, then letters, digits, "-",
// "." and "_" only.
bool IsHostName(std::string_view text)
{
    return !text.empty() && text.size() <= 253 && std::isalnum(static_cast<unsigned char>(text[0])) &&
           std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

bool TcpIpPortUri(const std::string& name, std::string& uri)
{
    std::string_view address = std::string_view(name).substr(3);
    const size_t suffix = address.find('_');
    unsigned number = 0;
    if (suffix != std::string_view::npos &&
        !ParseSmallNumber(address.substr(suffix + 1), 0, 999, number))
        return false;
    std::string normal;
    if (!NormalIpv4Address(address.substr(0, suffix), normal))
        return false;
    uri = "socket://" + normal + ":9100";
    return true;
}

bool UncPortUri(const std::string& name, std::string& uri)
{
    const std::string_view path = std::string_view(name).substr(2);
    // The first backslash ends the server name; a further one falls into the share, where
    // IsValidShareName refuses it.
    const size_t separator = path.find('\\');
    if (separator == std::string_view::npos)
        return false;
    const std::string_view server = path.substr(0, separator);
    const std::string share(path.substr(separator + 1));
    // "#" and "%" are allowed in a share name but would end or escape a URI's path.
    const bool plainAscii = std::all_of(share.begin(), share.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '#' && c != '%';
    });
    if (!IsHostName(server) || !IsValidShareName(share) || !plainAscii)
        return false;
    uri = "smb://" + std::string(server) + "/" + share;
    return true;
}

// "<prefix><n><suffix>" with n in [1, high] → uriPrefix + (n - 1).
bool NumberedPortUri(const std::string& upper, std::string_view prefix, std::string_view suffix,
                     unsigned high, std::string_view uriPrefix, std::string& uri)
{
    // The length test demands at least one character for the number, and it keeps the subtractions
    // below from wrapping around.
    if (upper.size() <= prefix.size() + suffix.size() || upper.rfind(prefix, 0) != 0 ||
        upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    unsigned number = 0;
    const std::string_view digits = std::string_view(upper).substr(
        prefix.size(), upper.size() - prefix.size() - suffix.size());
    if (!ParseSmallNumber(digits, 1, high, number))
        return false;
    // Port names count from 1 and devices from 0: "LPT1:" gives parallel:/dev/lp0, and "USB001"
    // gives usb:/dev/usb/lp0 because leading zeros do not change the number.
    uri = std::string(uriPrefix) + std::to_string(number - 1);
    return true;
}

// The device URI of a port name whose form tells its kind.
bool PortKindUri(const std::string& portName, std::string& uri)
{
    // Upper case serves to recognise the form. The UNC and IP_ branches get the original name,
    // since parts of it enter the URI and a share keeps its spelling there.
    const std::string upper = Upper(portName);
    if (upper == "FILE:") {
        uri = "file:/dev/null";
        return true;
    }
    if (upper.rfind("\\\\", 0) == 0)
        return UncPortUri(portName, uri);
    if (upper.rfind("IP_", 0) == 0)
        return TcpIpPortUri(portName, uri);
    return NumberedPortUri(upper, "LPT", ":", 9, "parallel:/dev/lp", uri) ||
           NumberedPortUri(upper, "COM", ":", 9, "serial:/dev/ttyS", uri) ||
           NumberedPortUri(upper, "USB", "", 999, "usb:/dev/usb/lp", uri);
}

// The port name a device URI seems to come from; PortForDeviceUri checks it.
std::string PortNameOf(const std::string& uri)
{
    // "<prefix><n>" → "<name><n + 1><suffix>", the number padded to `width`.
    auto numbered = [&uri](std::string_view prefix, const char* name, const char* suffix,
                           size_t width) -> std::string {
        // The limit is 998 because the name carries number + 1, which must stay within three
        // digits. For "usb:/dev/usb/lp0" the digits "1" are padded to "001", giving "USB001".
        unsigned number = 0;
        if (uri.rfind(prefix, 0) != 0 || !ParseSmallNumber(uri.substr(prefix.size()), 0, 998, number))
            return {};
        std::string digits = std::to_string(number + 1);
        // Without the comparison, a width of 0 minus the digit count would wrap to a huge unsigned
        // padding.
        digits.insert(0, width > digits.size() ? width - digits.size() : 0, '0');
        return name + digits + suffix;
    };
    if (uri == "file:/dev/null")
        return "FILE:";
    if (uri.rfind("socket://", 0) == 0 && uri.size() > 14 && uri.compare(uri.size() - 5, 5, ":9100") == 0)
        return "IP_" + uri.substr(9, uri.size() - 14);
    if (uri.rfind("smb://", 0) == 0 && uri.find('/', 6) != std::string::npos) {
        std::string path = uri.substr(6);
        // Only the slash after the server is turned round. Any later one stays in the share name,
        // which the check in PortForDeviceUri then rejects.
        path[path.find('/')] = '\\';
        return "\\\\" + path;
    }
    for (std::string port : {numbered("parallel:/dev/lp", "LPT", ":", 0),
                             numbered("serial:/dev/ttyS", "COM", ":", 0),
                             numbered("usb:/dev/usb/lp", "USB", "", 3)})
        if (!port.empty())
            return port;
    return {};
}

}  // namespace

// The limit counts bytes, not characters. AddDriverRecord relies on the refused backslash too: it
// keeps a driver name to a single key level.
bool IsValidPrinterName(const std::string& name)
{
    return !name.empty() && name.size() <= 127 && !HasControlCharacter(name) &&
           name.find_first_of("\\,/#?'\"") == std::string::npos;
}

// With both slashes refused, a share stays one component in the UNC name as well as in the smb
// URI.
bool IsValidShareName(const std::string& name)
{
    return !name.empty() && name.size() <= 80 && !HasControlCharacter(name) &&
           name.find_first_of(" \"/\\[]:|<>+=;,?*") == std::string::npos;
}

// Leaves uri untouched when it returns false. The second step reads the registry, so its answer
// depends on the ports recorded at that moment.
bool DeviceUriForPort(const std::string& portName, std::string& uri)
{
    return PortKindUri(portName, uri) || detail::NamedTcpIpPortUri(portName, uri);
}

bool IsValidTcpIpPortName(const std::string& name, const std::string& address)
{
    std::string uri, normal;
    if (!NormalIpv4Address(address, normal))
        return false;
    if (PortKindUri(name, uri))
        return uri == "socket://" + normal + ":9100";
    return detail::IsOwnTcpIpPortName(name);
}

uint32_t Spooler::AddTcpIpPort(const std::string& name, const std::string& address)
{
    if (!IsValidTcpIpPortName(name, address))
        return Fail(kInvalidParameter, "The TCP/IP port " + name + " to " + address + " is not allowed");
    std::string uri, normal;
    NormalIpv4Address(address, normal);
    // A name that carries its address gets a record derived from the name; any other name needs
    // the address stored beside it.
    const uint32_t error = PortKindUri(name, uri) ? detail::AddPortRecord(name) : detail::AddTcpIpPortRecord(name, normal);
    return error ? Fail(error, "The port " + name + " cannot be added") : kSuccess;
}

// Two names without a device URI can match only by their text, ignoring case.
bool IsSamePort(const std::string& a, const std::string& b)
{
    std::string uriA, uriB;
    return text::EqualNoCase(a, b) || (DeviceUriForPort(a, uriA) && DeviceUriForPort(b, uriB) && uriA == uriB);
}

std::string PortForDeviceUri(const std::string& uri)
{
    std::string port = PortNameOf(uri), back;
    // The check back filters names that PortNameOf built too freely: "parallel:/dev/lp20" proposes
    // "LPT21:", which is above the limit of 9, so the answer is empty. A port with a name of its
    // own is reported in its IP_ form.
    return DeviceUriForPort(port, back) && back == uri ? port : std::string();
}

uint32_t Spooler::AddPrinterDriver(const DriverInfo& driver)
{
    const uint32_t error = detail::AddDriverRecord(driver);
    return error ? Fail(error, "The driver " + driver.name + " cannot be added") : kSuccess;
}

uint32_t Spooler::EnumPrinterDrivers(std::vector<DriverInfo>& drivers)
{
    drivers = detail::DriverRecords();
    return kSuccess;
}

uint32_t Spooler::DeletePrinterDriver(const std::string& name)
{
    const uint32_t error = detail::DeleteDriverRecord(name);
    return error ? Fail(error, "The driver " + name + " cannot be deleted") : kSuccess;
}

uint32_t OpenSpooler(std::unique_ptr<Spooler>& spooler, std::string& why)
{
    std::string setting;
    detail::ReadHostFile(RootDirectory() / "spooler", setting);  // missing: local
    std::istringstream words(setting);
    std::string kind, server;
    words >> kind >> server;
    // A missing or blank setting means the local spooler. "cups" counts only with a server as
    // second word, and further words are ignored; anything else leaves spooler unset and explains
    // itself in why.
    if (kind.empty() || kind == "local") {
        spooler = detail::MakeLocalSpooler();
        return kSuccess;
    }
    if (kind == "cups" && !server.empty()) {
        spooler = detail::MakeCupsSpooler(server);
        return kSuccess;
    }
    why = "The spooler setting of the machine root names no known spooler: \"" + setting + "\"";
    return kInvalidData;
}

std::string SpoolerSetting()
{
    std::string setting;
    detail::ReadHostFile(RootDirectory() / "spooler", setting);
    std::istringstream words(setting);
    std::string kind, server;
    words >> kind >> server;
    // Unlike OpenSpooler this does not judge the setting: an unknown kind is returned as it was
    // read.
    return kind.empty() ? "local" : server.empty() ? kind : kind + " " + server;
}

uint32_t WriteSpoolerSetting(const std::string& kind, const std::string& server)
{
    // The readers split the setting at white space, so a server containing a blank would come back
    // cut short.
    const bool cups = kind == "cups" && !server.empty() &&
                      std::none_of(server.begin(), server.end(), [](char c) {
                          return std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
                      });
    if (!cups && !(kind == "local" && server.empty()))
        return kInvalidParameter;
    const detail::UniqueFd root(open(RootDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return detail::LastError();
    return detail::ReplaceContentAt(root.get(), "spooler", cups ? "cups " + server + "\n" : "local\n",
                                    0600);  // the root's own: owner only
}

}  // namespace machine

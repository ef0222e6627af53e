/*
 * Keeps printer drivers and ports as registry records below MKEY_LOCAL_MACHINE. A driver is a key
 * under its environment, a local port is a value name in one shared key, and a TCP/IP port is a
 * key of its own holding address and port number. Lookups and deletions search the lists from
 * DriverRecords and PortRecords, ignoring case, and go on with the stored spelling. Adding a
 * driver or TCP/IP port runs in a RegistryTransaction, so an early return leaves no half-written
 * record.
 */
#include "spooler_records.h"

#include "machine/errors.h"
#include "machine/ipv4_address.h"
#include "machine/registry_transaction.h"
#include "machine/text.h"

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace machine::detail {
namespace {

constexpr const char* kEnvironmentsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments";
constexpr const char* kDefaultEnvironment = "Windows x64";
constexpr const char* kLocalPortsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
constexpr const char* kTcpIpPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
// The URIs built and parsed in spooler.cpp spell out the same number as ":9100", so the two must
// change together.
constexpr uint32_t kRawPrintPort = 9100;
// Used twice: OpenLocalPorts writes these names into a new key, and PortRecords reports them while
// that key does not exist.
constexpr const char* kStandardLocalPorts[] = {"LPT1:", "LPT2:", "LPT3:", "COM1:",
                                               "COM2:", "COM3:", "COM4:", "FILE:"};

// The environment becomes one key level here, which is why AddDriverRecord refuses a backslash in
// it.
std::string DriversKey(const std::string& environment)
{
    return std::string(kEnvironmentsKey) + "\\" + environment + "\\Drivers\\Version-3";
}

bool IsTcpIpPort(const std::string& name)
{
    return name.size() > 3 && text::EqualNoCase(name.substr(0, 3), "IP_");
}

std::vector<std::string> ValueNames(const RegKey& key)
{
    std::vector<std::string> names;
    for (uint32_t index = 0;; ++index) {
        char name[1024] = {};
        // The call takes the buffer's capacity in size and returns the name's length there, so it
        // must be set again for each index.
        uint32_t size = sizeof name;
        if (MachineRegEnumValue(key.get(), index, name, &size, nullptr, nullptr, nullptr) != kSuccess)
            return names;
        names.emplace_back(name, size);
    }
}

// The system starts with its standard local ports.
uint32_t OpenLocalPorts(RegKey& ports)
{
    // Only a key that cannot be opened is filled with the standard ports. Once it exists, a
    // standard port deleted from it does not return.
    if (ports.Open(MKEY_LOCAL_MACHINE, kLocalPortsKey) == kSuccess)
        return kSuccess;
    if (const uint32_t error = ports.Create(MKEY_LOCAL_MACHINE, kLocalPortsKey))
        return error;
    for (const char* name : kStandardLocalPorts)
        if (const uint32_t error = SetText(ports, name, ""))
            return error;
    return kSuccess;
}

}  // namespace

uint32_t SetText(const RegKey& key, const char* name, const std::string& value)
{
    // The size leaves out the terminating zero; GetText accepts data stored with or without one.
    return MachineRegSetValue(key.get(), name, MREG_SZ, value.data(), static_cast<uint32_t>(value.size()));
}

std::string GetText(const RegKey& key, const char* name)
{
    uint32_t type = 0, size = 0;
    // The first query passes no buffer and learns only type and size; the second fetches the data.
    // A missing value, another type and a failed read all give the same empty string.
    if (MachineRegQueryValue(key.get(), name, &type, nullptr, &size) != kSuccess || type != MREG_SZ)
        return {};
    std::string value(size + 1, '\0');
    size = static_cast<uint32_t>(value.size());
    if (MachineRegQueryValue(key.get(), name, &type, value.data(), &size) != kSuccess)
        return {};
    value.resize(size);
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    return value;
}

uint32_t SetNumber(const RegKey& key, const char* name, uint32_t value)
{
    return MachineRegSetValue(key.get(), name, MREG_DWORD, &value, sizeof value);
}

// Zero also stands for a missing value or one of another type. NamedTcpIpPortUri builds on that to
// apply its default port.
uint32_t GetNumber(const RegKey& key, const char* name)
{
    uint32_t type = 0, value = 0, size = sizeof value;
    if (MachineRegQueryValue(key.get(), name, &type, &value, &size) != kSuccess || type != MREG_DWORD)
        return 0;
    return value;
}

uint32_t DeleteKeyTree(MKEY parent, const std::string& path)
{
    RegKey key;
    if (const uint32_t error = key.Open(parent, path.c_str()))
        return error;
    // Children go first, so the key has no subkeys left when its own turn comes. The first error
    // ends the walk, and without a surrounding transaction the branches already deleted stay
    // deleted.
    for (const std::string& child : key.SubkeyNames())
        if (const uint32_t error = DeleteKeyTree(key.get(), child))
            return error;
    key.Close();
    return MachineRegDeleteKey(parent, path.c_str());
}

// Climbs from path towards root and removes each key that has neither subkeys nor values, stopping
// at the first one still in use. After the last driver of an environment, "Version-3" goes first,
// then "Drivers", then the environment, as long as each is empty.
void DeleteEmptyKeys(MKEY root, std::string path)
{
    while (!path.empty()) {
        RegKey key;
        uint32_t subkeys = 0;
        uint32_t values = 0;
        if (key.Open(root, path.c_str()) != kSuccess ||
            MachineRegQueryInfoKey(key.get(), &subkeys, &values, nullptr, nullptr, nullptr) != kSuccess ||
            subkeys != 0 || values != 0)
            return;
        key.Close();
        if (MachineRegDeleteKey(root, path.c_str()) != kSuccess)
            return;
        const size_t slash = path.find_last_of('\\');
        // When no backslash is left the path becomes empty and the loop ends, so root itself is
        // not deleted.
        path.resize(slash == std::string::npos ? 0 : slash);
    }
}

uint32_t AddDriverRecord(const DriverInfo& driver)
{
    if (!IsValidPrinterName(driver.name) ||
        driver.environment.find('\\') != std::string::npos)
        return kInvalidParameter;
    const std::string environment = driver.environment.empty() ? kDefaultEnvironment : driver.environment;
    // Declared before the key, so on an early return the key is closed first and the rollback
    // follows.
    RegistryTransaction transaction;
    RegKey key;
    if (const uint32_t error = key.Create(MKEY_LOCAL_MACHINE, (DriversKey(environment) + "\\" + driver.name).c_str()))
        return error;
    // The braced list runs all three writes in order before the loop looks at the first result. A
    // failure among them returns without Commit, which undoes the others too.
    for (uint32_t error : {SetText(key, "Driver", driver.driverPath), SetText(key, "Data File", driver.dataFile),
                           SetText(key, "Configuration File", driver.configFile)})
        if (error != kSuccess)
            return error;
    return transaction.Commit();
}

uint32_t FindDriverRecord(const std::string& name, DriverInfo& driver)
{
    // The list is a temporary that lives until the loop ends, so the match can be moved out of it.
    // With the same name in several environments, the first one listed wins.
    for (DriverInfo& candidate : DriverRecords())
        if (text::EqualNoCase(candidate.name, name)) {
            driver = std::move(candidate);
            return kSuccess;
        }
    return kUnknownPrinterDriver;
}

uint32_t DeleteDriverRecord(const std::string& name)
{
    DriverInfo driver;
    // The lookup supplies the environment, which the caller does not give, and the spelling under
    // which the driver is stored.
    if (const uint32_t error = FindDriverRecord(name, driver))
        return error;
    RegKey drivers;
    if (const uint32_t error = drivers.Open(MKEY_LOCAL_MACHINE, DriversKey(driver.environment).c_str()))
        return error;
    if (const uint32_t error = DeleteKeyTree(drivers.get(), driver.name))
        return error;
    // DeleteEmptyKeys may remove this very key, so its handle is released first. The tidying
    // reports nothing, because the driver is already gone by then.
    drivers.Close();
    DeleteEmptyKeys(MKEY_LOCAL_MACHINE, DriversKey(driver.environment));
    return kSuccess;
}

std::vector<DriverInfo> DriverRecords()
{
    std::vector<DriverInfo> drivers;
    RegKey environments;
    if (environments.Open(MKEY_LOCAL_MACHINE, kEnvironmentsKey) != kSuccess)
        return drivers;
    for (const std::string& environment : environments.SubkeyNames()) {
        RegKey driversKey;
        // An environment without a drivers key is passed over and does not end the list.
        if (driversKey.Open(MKEY_LOCAL_MACHINE, DriversKey(environment).c_str()) != kSuccess)
            continue;
        for (const std::string& name : driversKey.SubkeyNames()) {
            RegKey key;
            key.Open(driversKey.get(), name.c_str());
            drivers.push_back({name, environment, GetText(key, "Driver"), GetText(key, "Data File"),
                               GetText(key, "Configuration File")});
        }
    }
    return drivers;
}

uint32_t AddPortRecord(const std::string& name)
{
    std::string uri;
    // A TCP/IP port with a name of its own has a URI only once it is recorded, so it gets past
    // this test just to meet kAlreadyExists below.
    if (!DeviceUriForPort(name, uri))
        return kUnknownPort;
    if (PortRecordExists(name))
        return kAlreadyExists;
    // Every form except IP_ is stored as a value name among the local ports, UNC paths included.
    if (!IsTcpIpPort(name)) {
        RegKey ports;
        if (const uint32_t error = OpenLocalPorts(ports))
            return error;
        return SetText(ports, name.c_str(), "");
    }
    RegistryTransaction transaction;
    RegKey key;
    if (const uint32_t error = key.Create(MKEY_LOCAL_MACHINE, (std::string(kTcpIpPortsKey) + "\\" + name).c_str()))
        return error;
    const std::string address = uri.substr(9, uri.size() - 14);  // socket://<address>:9100
    for (uint32_t error : {SetText(key, "IPAddress", address), SetNumber(key, "PortNumber", kRawPrintPort),
                           SetNumber(key, "Protocol", 1)})
        if (error != kSuccess)
            return error;
    return transaction.Commit();
}

// "IP_" is kept for names that carry their address, and a backslash would split the record's key
// into two levels.
bool IsOwnTcpIpPortName(const std::string& name)
{
    return !name.empty() && name.size() <= 63 && !text::EqualNoCase(name.substr(0, 3), "IP_") &&
           name.find_first_of("\\,") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7f;
           });
}

// Expects a checked, normalised address and a name that is no built-in form such as "LPT1:".
// Neither is tested here; Spooler::AddTcpIpPort does so through IsValidTcpIpPortName.
uint32_t AddTcpIpPortRecord(const std::string& name, const std::string& address)
{
    if (!IsOwnTcpIpPortName(name))
        return kInvalidParameter;
    if (PortRecordExists(name))
        return kAlreadyExists;
    RegistryTransaction transaction;
    RegKey key;
    if (const uint32_t error = key.Create(MKEY_LOCAL_MACHINE, (std::string(kTcpIpPortsKey) + "\\" + name).c_str()))
        return error;
    for (uint32_t error : {SetText(key, "HostName", address), SetText(key, "IPAddress", address),
                           SetNumber(key, "PortNumber", kRawPrintPort), SetNumber(key, "Protocol", 1)})
        if (error != kSuccess)
            return error;
    return transaction.Commit();
}

bool NamedTcpIpPortUri(const std::string& name, std::string& uri)
{
    RegKey key;
    if (!IsOwnTcpIpPortName(name) || key.Open(MKEY_LOCAL_MACHINE, (std::string(kTcpIpPortsKey) + "\\" + name).c_str()))
        return false;
    std::string address;
    const uint32_t port = GetNumber(key, "PortNumber");
    if (!NormalIpv4Address(GetText(key, "IPAddress"), address) || port > 65535)
        return false;
    uri = "socket://" + address + ":" + std::to_string(port ? port : kRawPrintPort);
    return true;
}

uint32_t DeletePortRecord(const std::string& name)
{
    for (const PortInfo& port : PortRecords()) {
        if (!text::EqualNoCase(port.name, name))
            continue;
        if (port.monitor == kTcpIpPortMonitor)
            return DeleteKeyTree(MKEY_LOCAL_MACHINE, std::string(kTcpIpPortsKey) + "\\" + port.name);
        RegKey ports;
        // On a machine without local port records this writes the standard list first, so deleting
        // "COM4:" leaves the other seven recorded.
        if (const uint32_t error = OpenLocalPorts(ports))
            return error;
        return MachineRegDeleteValue(ports.get(), port.name.c_str());
    }
    return kUnknownPort;
}

// Local and TCP/IP ports share one set of names, so a name taken by either kind blocks the other.
bool PortRecordExists(const std::string& name)
{
    for (const PortInfo& port : PortRecords())
        if (text::EqualNoCase(port.name, name))
            return true;
    return false;
}

std::vector<PortInfo> PortRecords()
{
    std::vector<PortInfo> ports;
    // Reading writes nothing: until a port is added or deleted, the
    // machine has its standard local ports without a record of them.
    RegKey local;
    // An existing key without values means no local ports at all; the standard names stand in only
    // when the key cannot be opened.
    if (local.Open(MKEY_LOCAL_MACHINE, kLocalPortsKey) == kSuccess)
        for (std::string& name : ValueNames(local))
            ports.push_back({std::move(name), kLocalPortMonitor});
    else
        for (const char* name : kStandardLocalPorts)
            ports.push_back({name, kLocalPortMonitor});
    RegKey tcpIp;
    if (tcpIp.Open(MKEY_LOCAL_MACHINE, kTcpIpPortsKey) == kSuccess)
        for (const std::string& name : tcpIp.SubkeyNames())
            ports.push_back({name, kTcpIpPortMonitor});
    return ports;
}

std::string ThisComputerName()
{
    char name[256] = {};
    // One byte is held back so the zeroed array still ends in a zero if a long host name is cut
    // off.
    if (gethostname(name, sizeof name - 1) != 0 || !*name)
        return "localhost";
    return name;
}

void AddSharedPrinter(std::vector<SharedPrinter>& printers, const std::string& server, const std::string& share,
                      const std::string& comment)
{
    const std::string path = "\\\\" + server + "\\" + share;
    std::string uri;
    // A printer is listed only if its path also works as a port name. Of paths differing only in
    // case, the first stays, with its comment.
    if (!DeviceUriForPort(path, uri))
        return;
    const bool known = std::any_of(printers.begin(), printers.end(),
                                   [&](const SharedPrinter& printer) { return text::EqualNoCase(printer.path, path); });
    if (!known)
        printers.push_back({path, comment});
}

std::string TestPageText(const PrinterInfo& printer)
{
    char printed[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC makes the line independent of the machine's time zone. The formatted time takes 20
    // characters and the terminator, well within the buffer.
    gmtime_r(&now, &utc);
    std::strftime(printed, sizeof printed, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return "TEST PAGE\n"
           "Printer: " + printer.printerName + "\n"
           "Driver: " + printer.driverName + "\n"
           "Port: " + printer.portName + "\n"
           "Printed: " + printed + "\n";
}

}  // namespace machine::detail

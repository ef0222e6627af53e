// What both spooler back ends keep in the registry store, where Windows
// keeps it: drivers, ports, and the text of a test page.
#pragma once

#include "machine/reg_key.h"
#include "machine/spooler.h"

#include <memory>
#include <string>
#include <vector>

namespace machine::detail {

inline constexpr const char* kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr const char* kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
inline constexpr const char* kDevicesKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
inline constexpr const char* kLocalPortMonitor = "Local Port";
inline constexpr const char* kTcpIpPortMonitor = "Standard TCP/IP Port";

// Registry values as text and numbers; a missing value reads as empty or 0.
uint32_t SetText(const RegKey& key, const char* name, const std::string& value);
std::string GetText(const RegKey& key, const char* name);
uint32_t SetNumber(const RegKey& key, const char* name, uint32_t value);
uint32_t GetNumber(const RegKey& key, const char* name);

// Deletes `path` below HKEY_LOCAL_MACHINE with everything under it.
uint32_t DeleteKeyTree(MKEY parent, const std::string& path);
// Deletes `path` of `root` and then each key above it while it holds
// neither subkey nor value, so that removing the last printer or driver
// leaves the store as it was before the first.
void DeleteEmptyKeys(MKEY root, std::string path);

uint32_t AddDriverRecord(const DriverInfo& driver);
// 1797 when no driver of that name was added.
uint32_t FindDriverRecord(const std::string& name, DriverInfo& driver);
std::vector<DriverInfo> DriverRecords();
// 1797 when no driver of that name was added.
uint32_t DeleteDriverRecord(const std::string& name);

// Ports: the local ones as values of the system's port list, TCP/IP ones
// as keys of their monitor. The standard local ports are listed once the
// first port is asked for.
uint32_t AddPortRecord(const std::string& name);
// A TCP/IP port with a name of its own, which only its record ties to its
// address: the name is one key of the monitor (1 to 63 bytes, no control
// character, no "\\" or ",") and does not start with "IP_", which is the
// form whose name is its address; the address a plain IPv4 address.
bool IsOwnTcpIpPortName(const std::string& name);
uint32_t AddTcpIpPortRecord(const std::string& name, const std::string& address);
// socket://<address>:<port number> of such a record; false when there is
// none or it holds no valid address.
bool NamedTcpIpPortUri(const std::string& name, std::string& uri);
uint32_t DeletePortRecord(const std::string& name);
bool PortRecordExists(const std::string& name);
std::vector<PortInfo> PortRecords();

// The name other machines know this one by (its host name); the server
// part of the UNC path of a printer it shares.
std::string ThisComputerName();
// Adds "\\<server>\<share>" to `printers` unless it is there already or
// is no UNC port (DeviceUriForPort).
void AddSharedPrinter(std::vector<SharedPrinter>& printers, const std::string& server, const std::string& share,
                      const std::string& comment);

// The document a test page prints (see docs/architecture.md).
std::string TestPageText(const PrinterInfo& printer);

std::unique_ptr<Spooler> MakeLocalSpooler();
std::unique_ptr<Spooler> MakeCupsSpooler(const std::string& server);

}  // namespace machine::detail

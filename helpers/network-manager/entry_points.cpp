// The entry points of the network-management library.
#include "common/export.h"
#include "common/registry_record.h"
#include "helpers/helper_api.h"
#include "machine/errors.h"
#include "machine/registry.h"
#include "machine/spooler.h"
#include "network-manager/device_requests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
constexpr uint32_t kRawPrinting = 1;
constexpr uint32_t kRawPort = 9100;

// A port name that is one key name.
bool IsPortName(const char* port)
{
    return port && *port && !std::strchr(port, '\\');
}

// The port's record: the printer's address, printed to raw on port 9100.
int32_t SetPort(const char* port, const char* ipAddress)
{
    if (!IsPortName(port) || !ipAddress || !*ipAddress)
        return 0;
    return helper::Guarded(0, [&] {
        const std::string key = std::string(kPortsKey) + "\\" + port;
        return helper::WriteText(key, "HostName", ipAddress) &&
                       helper::WriteText(key, "IPAddress", ipAddress) &&
                       helper::WriteNumber(key, "PortNumber", kRawPort) &&
                       helper::WriteNumber(key, "Protocol", kRawPrinting)
                   ? 1
                   : 0;
    });
}

// Whether a printer of the machine prints to `port`; also when the
// spooler cannot say, so that a port is never taken from under a printer.
bool PortInUse(const char* port)
{
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    std::vector<machine::PrinterInfo> printers;
    if (machine::OpenSpooler(spooler, why) != machine::kSuccess || spooler->EnumPrinters(printers) != machine::kSuccess)
        return true;
    return std::any_of(printers.begin(), printers.end(), [port](const machine::PrinterInfo& printer) {
        return machine::IsSamePort(printer.portName, port);
    });
}

}  // namespace

HELPER_EXPORT int32_t MySetNetworkPort(const char* port, const char* ipAddress, const char*,
                                       const char*, const char*, int32_t)
{
    return SetPort(port, ipAddress);
}

// IPX is not carried by this machine's network: the IPX address is unused.
HELPER_EXPORT int32_t MySetNetworkPortEx(const char* port, const char* ipAddress, const char*,
                                         const char*, const char*, const char*, const char*,
                                         int32_t)
{
    return SetPort(port, ipAddress);
}

// Deletes the port unless a printer prints to it (or the printers cannot be
// listed): 1 when it was deleted.
HELPER_EXPORT int32_t MyDelNetworkPort(const char* port, const char*, int32_t)
{
    if (!IsPortName(port))
        return 0;
    return helper::Guarded(0, [&] {
        if (PortInUse(port))
            return 0;
        const std::string key = std::string(kPortsKey) + "\\" + port;
        return MachineRegDeleteKey(MKEY_LOCAL_MACHINE, key.c_str()) == 0 ? 1 : 0;
    });
}

// The device id the printer at `address` reports on its information port
// (the public-OID flag has no meaning for that protocol). 0 with the text in
// `description` (cut to its 16 KB buffer), 1 when nothing answered, 2 when
// the answer was no device id, 4096 for an address that is not IPv4.
HELPER_EXPORT int32_t MyGetPrinterDesc(const char* address, char* description, int32_t)
{
    if (!address || !description)
        return netsearch::kBadAddress;
    return helper::Guarded(netsearch::kDeviceNotUnderstood, [&] {
        std::string text;
        const int32_t result = netsearch::DescribeDevice(netsearch::ReadRootSearchSettings(), address, text);
        const size_t size = std::min(text.size(), size_t(HELPER_PRINTER_DESC_SIZE - 1));
        std::memcpy(description, text.data(), size);
        description[size] = '\0';
        return result;
    });
}

HELPER_EXPORT int32_t MyGetIPX(const char*, char*) { return 0; }
HELPER_EXPORT int32_t GetNetworkPrinter(void) { return 0; }
HELPER_EXPORT int32_t MyDelNetworkMonitor(void) { return 0; }
HELPER_EXPORT int32_t MyVerifyPrinter(void) { return 0; }

// The entry points of the network-management library.
#include "common/export.h"
#include "common/registry_record.h"
#include "helpers/helper_api.h"
#include "machine/registry.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kPortsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
constexpr uint32_t kRawPrinting = 1;
constexpr uint32_t kRawPort = 9100;
constexpr int32_t kNoAnswer = -1;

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

HELPER_EXPORT int32_t MyDelNetworkPort(const char* port, const char*, int32_t)
{
    if (!IsPortName(port))
        return 0;
    return helper::Guarded(0, [&] {
        const std::string key = std::string(kPortsKey) + "\\" + port;
        return MachineRegDeleteKey(MKEY_LOCAL_MACHINE, key.c_str()) == 0 ? 1 : 0;
    });
}

// No printer on the network answers this library.
HELPER_EXPORT int32_t MyGetPrinterDesc(const char*, char*, int32_t) { return kNoAnswer; }
HELPER_EXPORT int32_t MyGetIPX(const char*, char*) { return 0; }
HELPER_EXPORT int32_t GetNetworkPrinter(void) { return 0; }
HELPER_EXPORT int32_t MyDelNetworkMonitor(void) { return 0; }
HELPER_EXPORT int32_t MyVerifyPrinter(void) { return 0; }

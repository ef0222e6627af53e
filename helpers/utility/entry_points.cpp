// The entry points of the utility library.
#include "common/export.h"
#include "common/sysfs_printers.h"
#include "helpers/helper_api.h"
#include "machine/disk_space.h"
#include "registry/registry.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <limits>

namespace {

constexpr int32_t kSearchFailed = -1;

// Copies `text` and its NUL to `out` when it fits before `end`.
bool Append(char*& out, const char* end, const std::string& text)
{
    if (static_cast<size_t>(end - out) < text.size() + 1)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    out += text.size() + 1;
    return true;
}

// Free megabytes of the file system that holds `directory` or, when it does
// not exist yet, its nearest existing parent, as the machine layer measures
// it (with the root's cap); 0 when there is no figure.
uint32_t FreeMegabytes(const std::string& directory)
{
    const auto bytes = machine::FreeDiskSpace(directory);
    if (!bytes)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(*bytes >> 20, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

HELPER_EXPORT HelperBool GetDevicePort(const char* manufacturer, const char* model,
                                       const char* vidPid, char* ports, uint32_t* portCount)
{
    if (!manufacturer || !model || !vidPid || !ports || !portCount)
        return 0;
    return helper::Guarded(0, [&] {
        *portCount = static_cast<uint32_t>(kSearchFailed);
        const auto printers = helper::ListUsbPrinters();
        if (!printers)
            return 0;
        char* out = ports;
        const char* end = ports + HELPER_PORT_BUFFER_SIZE;
        uint32_t count = 0;
        for (const helper::UsbPrinter& printer : *printers)
            if (helper::IsPrinterOf(printer, manufacturer, model, vidPid) &&
                Append(out, end, printer.port))
                ++count;
        *portCount = count;
        return 1;
    });
}

HELPER_EXPORT int32_t MyGetDeviceIDFromPort(const char* port, char* deviceId)
{
    if (!port || !deviceId)
        return 0;
    return helper::Guarded(0, [&] {
        const auto printers = helper::ListUsbPrinters();
        if (!printers)
            return 0;
        for (const helper::UsbPrinter& printer : *printers) {
            if (strcasecmp(printer.port.c_str(), port) != 0 || printer.deviceId.empty())
                continue;
            char* out = deviceId;
            return Append(out, deviceId + HELPER_DEVICE_ID_SIZE, printer.deviceId) ? 1 : 0;
        }
        return 0;
    });
}

HELPER_EXPORT int32_t SaveFile(const char* file, const char* machineKey, int32_t /*reserved*/)
{
    if (!file || !machineKey)
        return 0;
    return helper::Guarded(0, [&] {
        return CRegistry::SaveToFile(machineKey, file, HKEY_LOCAL_MACHINE) == 0 ? 1 : 0;
    });
}

HELPER_EXPORT uint32_t GetDiskFreeSpaceZN(const char* directory)
{
    if (!directory || !*directory)
        return 0;
    return helper::Guarded(0u, [&] { return FreeMegabytes(directory); });
}

// The kernel installs a connected printer by itself: there is no hardware
// wizard to hold off, close or bring forward, and no device list to
// refresh or clean, so these succeed without work.
HELPER_EXPORT HelperBool StartPreventPnP(const char*) { return 1; }
HELPER_EXPORT HelperBool EndPreventPnP(const char*) { return 1; }
HELPER_EXPORT HelperBool RemoveHardwareWizardDialog(void) { return 1; }
HELPER_EXPORT HelperBool MySetForegroundNHWdDialog(void) { return 1; }
HELPER_EXPORT HelperBool SystemRefresh(const char*, const char*) { return 1; }
HELPER_EXPORT HelperBool SystemRefreshOnly(void) { return 1; }
HELPER_EXPORT HelperBool RemoveUnknownDev(const char*, const char*) { return 1; }

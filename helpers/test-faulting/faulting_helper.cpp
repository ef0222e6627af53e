// Test helper whose entry points throw, fault, abort or hang when asked to.
#include "helpers/helper_api.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode chosen for `entry` in KORVANE_HELPER_FAULT; "*" names them all.
std::string FaultMode(std::string_view entry)
{
    // The setting holds entry:mode pairs separated by commas, and the first pair that fits wins:
    // with "SaveFile:abort,*:hang" SaveFile gets "abort" and the others "hang". Pairs after a "*"
    // are never reached. It is read on each call, so a change counts from the next call on.
    const char* setting = std::getenv("KORVANE_HELPER_FAULT");
    if (!setting)
        return {};
    std::string_view rest = setting;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t colon = item.find(':');
        // An item without a colon names no mode and is passed over.
        if (colon != std::string_view::npos) {
            const std::string_view name = item.substr(0, colon);
            if (name == entry || name == "*")
                return std::string(item.substr(colon + 1));
        }
        // The last item has no comma after it. Without this stop npos + 1 would wrap to 0, nothing
        // would be removed, and the same item would be read for ever.
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return {};
}

// Returns normally for an empty or unknown mode, and the entry then gives its ordinary result.
void MaybeFault(std::string_view entry)
{
    const std::string mode = FaultMode(entry);
    if (mode == "throw")
        throw std::runtime_error("helper failure in " + std::string(entry));
    if (mode == "segv") {
        // Both volatiles make the compiler carry out the store instead of reasoning about a
        // constant bad pointer.
        volatile uintptr_t bad = 16;
        *reinterpret_cast<volatile int*>(bad) = 1;
    }
    if (mode == "abort")
        std::abort();
    if (mode == "hang") {
        // Until the file that KORVANE_HELPER_RELEASE names exists.
        const char* release = std::getenv("KORVANE_HELPER_RELEASE");
        // Looks about once a millisecond. Without KORVANE_HELPER_RELEASE the loop ends at once and
        // the entry returns; if the named file never appears, the entry never does.
        struct stat info {};
        while (release && stat(release, &info) != 0)
            usleep(1000);
    }
}

}  // namespace

// The name of the entry is also, through #name, the text looked up in KORVANE_HELPER_FAULT, so the
// two cannot differ. Parameters are given as types only: no entry reads its arguments or fills an
// output buffer.
#define FAULTING_ENTRY(result, name, success, ...) \
    result name(__VA_ARGS__)                        \
    {                                               \
        MaybeFault(#name);                          \
        return success;                             \
    }

extern "C" {

// The third argument is what the entry returns when no fault strikes. GetDevicePort then answers 1
// with its port count unwritten, so a caller has to set the count beforehand.
FAULTING_ENTRY(HelperBool, GetDevicePort, 1, const char*, const char*, const char*, char*,
               uint32_t*)
FAULTING_ENTRY(HelperBool, StartPreventPnP, 1, const char*)
FAULTING_ENTRY(HelperBool, EndPreventPnP, 1, const char*)
FAULTING_ENTRY(HelperBool, RemoveHardwareWizardDialog, 1, void)
FAULTING_ENTRY(HelperBool, MySetForegroundNHWdDialog, 1, void)
FAULTING_ENTRY(HelperBool, SystemRefresh, 1, const char*, const char*)
FAULTING_ENTRY(int32_t, SystemRefreshOnly, 1, void)
FAULTING_ENTRY(HelperBool, RemoveUnknownDev, 1, const char*, const char*)
FAULTING_ENTRY(int32_t, SaveFile, 1, const char*, const char*, int32_t)
FAULTING_ENTRY(uint32_t, GetDiskFreeSpaceZN, 1000, const char*)
FAULTING_ENTRY(int32_t, MyGetDeviceIDFromPort, 1, const char*, char*)
FAULTING_ENTRY(int32_t, MyInstall, 1, int32_t, const char*, const char*, int32_t)
FAULTING_ENTRY(int32_t, MyCreateShortCut, 1, int32_t, const char*, const char*)
FAULTING_ENTRY(int32_t, Diagnosis, 1, const char*, const char*, const char*, const char*)
FAULTING_ENTRY(int32_t, DiagnosisEx, 1, const char*, const char*, const char*, const char*,
               int32_t)
FAULTING_ENTRY(int32_t, PrintTestPage, 0, const char*, const char*, const char*, const char*,
               const char*)
FAULTING_ENTRY(int32_t, MetaTestPage, 0, const char*, const char*)
FAULTING_ENTRY(int32_t, PrintPrnFile, 0, const char*, const char*)
FAULTING_ENTRY(int32_t, MyGetPrinterDesc, 0, const char*, char*, int32_t)
FAULTING_ENTRY(int32_t, MyGetIPX, 1, const char*, char*)
FAULTING_ENTRY(int32_t, MySetNetworkPort, 1, const char*, const char*, const char*, const char*,
               const char*, int32_t)
FAULTING_ENTRY(int32_t, MySetNetworkPortEx, 1, const char*, const char*, const char*,
               const char*, const char*, const char*, const char*, int32_t)
FAULTING_ENTRY(int32_t, MyDelNetworkPort, 1, const char*, const char*, int32_t)
FAULTING_ENTRY(int32_t, GetNetworkPrinter, 0, void)
FAULTING_ENTRY(int32_t, MyDelNetworkMonitor, 1, void)
FAULTING_ENTRY(int32_t, MyVerifyPrinter, 1, void)
FAULTING_ENTRY(int32_t, Preinstall, 1, const char*, void*)
FAULTING_ENTRY(int32_t, DoRemoteInstall, 1, char*, char*)
FAULTING_ENTRY(int32_t, CheckRemoteAdmin, 1, void)
FAULTING_ENTRY(int32_t, CheckLogonUser, 1, void)
FAULTING_ENTRY(uint32_t, SetIP, 0, const char*, const char*, const char*, const char*)
FAULTING_ENTRY(int32_t, GetNetPrinter, 0, void*, uint32_t*, uint32_t*)
FAULTING_ENTRY(int32_t, VerifyNetworkPrinter, 1, void)

}  // extern "C"

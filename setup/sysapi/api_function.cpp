/*
 * Binds two machine-layer functions in the constructor and leaves the disk and file pointers null.
 * Each wrapper tests its pointer before calling through it, so an unbound function yields false or
 * kWaitFailed instead of a crash.
 */
#include "sysapi/api_function.h"

#include "machine/device_installs.h"
#include "machine/windows_version.h"

namespace {

constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

}  // namespace

CAPIFunction::CAPIFunction()
    : isWow64Process_(machine::QueryWow64Process),
      waitNoPendingInstallEvents_(machine::WaitNoPendingDeviceInstalls)
{
}

bool CAPIFunction::IsWow64Process(bool* wow64) const
{
    // A null wow64 is refused here because the bound function takes a reference, which needs an
    // object behind the pointer.
    if (!isWow64Process_ || !wow64)
        return false;
    return isWow64Process_(*wow64);
}

bool CAPIFunction::GetDiskFreeSpaceExA(const char* directory, uint64_t* freeForCaller,
                                       uint64_t* total, uint64_t* totalFree) const
{
    if (!getDiskFreeSpaceEx_)
        return false;
    return getDiskFreeSpaceEx_(directory, freeForCaller, total, totalFree);
}

bool CAPIFunction::MoveFileExA(const char* existing, const char* replacement, uint32_t flags) const
{
    if (!moveFileEx_)
        return false;
    return moveFileEx_(existing, replacement, flags);
}

uint32_t CAPIFunction::CMP_WaitNoPendingInstallEvents(uint32_t timeout) const
{
    if (!waitNoPendingInstallEvents_)
        return kWaitFailed;
    return waitNoPendingInstallEvents_(timeout);
}

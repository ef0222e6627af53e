// System functions the installer binds at start-up instead of importing
// them, so that it runs on systems that lack some of them. Each wrapper
// calls the function when the system has it and otherwise returns that
// function's failure value, without any message.
//
// This machine layer offers the 64-bit emulation question and the wait for
// pending device installations; the disk and file functions are absent and
// fail as the system would when they are missing.
#pragma once

#include <cstdint>

class CAPIFunction {
public:
    CAPIFunction();
    CAPIFunction(const CAPIFunction&) = default;
    CAPIFunction& operator=(const CAPIFunction&) = default;

    // Kernel32: whether this process runs under 64-bit emulation. False
    // (failure) when the system cannot be asked.
    bool IsWow64Process(bool* wow64) const;
    bool HasIsWow64Process() const { return isWow64Process_ != nullptr; }

    // Kernel32: free space of the disk holding `directory`; false when
    // unknown.
    bool GetDiskFreeSpaceExA(const char* directory, uint64_t* freeForCaller, uint64_t* total,
                             uint64_t* totalFree) const;
    // Kernel32: moves or renames a file, or schedules it for the next start.
    bool MoveFileExA(const char* existing, const char* replacement, uint32_t flags) const;
    // SetupAPI: waits up to `timeout` ms for pending device installations:
    // 0 when none is pending, WAIT_TIMEOUT (0x102), WAIT_FAILED when absent.
    uint32_t CMP_WaitNoPendingInstallEvents(uint32_t timeout) const;
    bool HasWaitNoPendingInstallEvents() const { return waitNoPendingInstallEvents_ != nullptr; }

private:
    using IsWow64ProcessFn = bool (*)(bool&);
    using GetDiskFreeSpaceExFn = bool (*)(const char*, uint64_t*, uint64_t*, uint64_t*);
    using MoveFileExFn = bool (*)(const char*, const char*, uint32_t);
    using WaitNoPendingFn = uint32_t (*)(uint32_t);

    IsWow64ProcessFn isWow64Process_ = nullptr;
    GetDiskFreeSpaceExFn getDiskFreeSpaceEx_ = nullptr;
    MoveFileExFn moveFileEx_ = nullptr;
    WaitNoPendingFn waitNoPendingInstallEvents_ = nullptr;
};

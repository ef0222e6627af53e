// The per-job record behind the job handle that the spooler holds.
#pragma once

#include "jobhook/jobhook.h"

#include <cstddef>
#include <cstdint>

namespace jobhook {

// Marks the start of a state in memory dumps; handles are checked against the
// table of live jobs (job_table.h), never against memory they point to.
inline constexpr uint32_t kJobSignature = 0x44525347;  // "GSRD" in memory
inline constexpr size_t kStreamBufferSize = 1024 * 1024;
inline constexpr size_t kWorkBlockSize = 4232;

// Entry points of the filter library; any of them may be missing.
struct FilterEntries {
    DrvFBEntry* startDoc;
    DrvFBEntry* endDoc;
    DrvFBEntry* startPage;
    DrvFBEntry* endPage;
    DrvFBEntry* writePrinter;
    DrvFBEntry* abort;
    DrvFBEntry* updatePInfo;
};

struct SplJobState {
    uint32_t signature;
    void* printer;
    uint32_t jobId;
    uint32_t status;  // JOBHOOK_STATUS_* bits
    uint32_t writeCount;
    uint32_t startPageCount;
    uint32_t endPageCount;
    uint32_t passThrough;  // hands writes to the port unparsed; never set so far
    void* library;
    uintptr_t filterJob;  // 0 while no filter job is open
    FilterEntries filter;
    // A data record may end a unit of the filter's in the middle; the rest of
    // the unit then waits for the following records.
    uint32_t unitFlag;
    uint32_t unitRemainder;
    void* workBlock;  // kept for the filter side's layout; the hook itself does not use it
    uint32_t reserved[3];
    uint8_t buffer[kStreamBufferSize];
    uint32_t buffered;     // bytes not yet parsed, from `unparsed` on
    uint32_t unparsed;     // where they start in `buffer`
    // Outcome counters, reported to the host through JobHookGetJobInfo.
    uint32_t failedCommands;
    uint32_t failedDataBlocks;
    uint32_t discardedBytes;
    // Command 1 opened a filter job and no command 4 or 6 has ended the
    // document since. The filter job handle itself may outlive the document.
    uint32_t documentOpen;
};

// Zero-filled memory of `size` bytes, or null.
void* AllocSplMem(size_t size);
void FreeSplMem(void* block);

// Puts a freshly allocated (zero-filled) state into its started form.
void InitJobState(SplJobState& state, void* printer, uint32_t jobId);

}  // namespace jobhook

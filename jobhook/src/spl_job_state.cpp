/*
 * Hands out zero-filled job records; InitJobState sets four fields and leaves the rest, counters
 * and buffer positions included, to that zeroing.
 */
#include "spl_job_state.h"

#include <cstdlib>

namespace jobhook {

void* AllocSplMem(size_t size)
{
    return std::calloc(1, size);
}

void FreeSplMem(void* block)
{
    std::free(block);
}

void InitJobState(SplJobState& state, void* printer, uint32_t jobId)
{
    state.signature = kJobSignature;
    state.printer = printer;
    state.jobId = jobId;
    state.status = JOBHOOK_STATUS_STARTED;
}

}  // namespace jobhook

// The module's exports: the spooler entry points and the host's services.
#include "filter_library.h"
#include "port_writer.h"
#include "spl_job_state.h"
#include "stream_parser.h"

using namespace jobhook;

namespace {

// The job behind a handle, or null for a handle that is not a live job.
SplJobState* LiveJob(void* handle)
{
    auto* state = static_cast<SplJobState*>(handle);
    return state != nullptr && state->signature == kJobSignature ? state : nullptr;
}

// The values are read at every start, as the spooler expects of a driver;
// nothing depends on them yet.
void ReadFilePrintingValues(void* printer)
{
    uint32_t value = 0;
    ReadPrinterValue(printer, "FilePrinting", value);
    ReadPrinterValue(printer, "FilePrinting2", value);
}

void FreeJob(SplJobState* state)
{
    CloseFilterLibrary(*state);
    FreeSplMem(state->workBlock);
    state->signature = 0;
    FreeSplMem(state);
}

}  // namespace

extern "C" {

void* DrvSplStartDoc(void* printer, uint32_t jobId)
{
    auto* state = static_cast<SplJobState*>(AllocSplMem(sizeof(SplJobState)));
    ReadFilePrintingValues(printer);
    if (state == nullptr)
        return nullptr;
    InitJobState(*state, printer, jobId);
    if (OpenFilterLibrary(*state))
        state->workBlock = AllocSplMem(kWorkBlockSize);
    if (state->workBlock == nullptr) {
        FreeJob(state);
        return nullptr;
    }
    return state;
}

int32_t DrvSplWritePrinter(void* job, const void* buffer, uint32_t count, uint32_t* written)
{
    SplJobState* state = LiveJob(job);
    if (state == nullptr)
        return 0;
    ++state->writeCount;
    if (state->passThrough != 0)
        return WritePrinter(state->printer, buffer, count, written);
    return ParsingLF(state, buffer, count, written);
}

int32_t DrvSplStartPage(void* job)
{
    SplJobState* state = LiveJob(job);
    if (state == nullptr)
        return 0;
    ++state->startPageCount;
    return 1;
}

int32_t DrvSplEndPage(void* job)
{
    SplJobState* state = LiveJob(job);
    if (state == nullptr)
        return 0;
    ++state->endPageCount;
    return 1;
}

void DrvSplEndDoc(void* job)
{
    if (SplJobState* state = LiveJob(job)) {
        state->status |= JOBHOOK_STATUS_ENDED;
        CloseFilterLibrary(*state);
    }
}

void DrvSplAbort(void* job)
{
    if (SplJobState* state = LiveJob(job)) {
        state->status |= JOBHOOK_STATUS_ABORTED;
        CloseFilterLibrary(*state);
    }
}

void DrvSplClose(void* job)
{
    if (SplJobState* state = LiveJob(job))
        FreeJob(state);
}

void JobHookSetSpooler(const JobHookSpooler* spooler)
{
    SetSpooler(spooler);
}

int32_t JobHookGetJobInfo(void* job, JobHookJobInfo* info)
{
    const SplJobState* state = LiveJob(job);
    if (state == nullptr || info == nullptr)
        return 0;
    *info = JobHookJobInfo{
        .status = state->status,
        .bufferedBytes = state->buffered,
        .filterJobOpen = state->filterJob != 0,
        .failedCommands = state->failedCommands,
        .failedDataBlocks = state->failedDataBlocks,
        .discardedBytes = state->discardedBytes,
    };
    return 1;
}

}  // extern "C"

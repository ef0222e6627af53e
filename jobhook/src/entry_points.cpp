// The module's exports: the spooler entry points and the host's services.
#include "filter_library.h"
#include "job_table.h"
#include "port_writer.h"
#include "spl_job_state.h"
#include "stream_parser.h"

#include <cerrno>

using namespace jobhook;

namespace {

// The job behind a handle; for a handle that is not a live job, null with
// errno set to EBADF (the spooler's "invalid handle").
JobRef LiveJob(void* handle)
{
    JobRef job = FindJob(handle);
    if (job == nullptr)
        errno = EBADF;
    return job;
}

// No exception leaves the module: a failure inside (memory, or a filter
// library that throws) becomes the entry point's failure result.
template <typename Result, typename Call>
Result Contained(Result failure, Call call) noexcept
{
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

template <typename Call>
void Contained(Call call) noexcept
{
    try {
        call();
    } catch (...) {
    }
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
    FreeSplMem(state);
}

}  // namespace

extern "C" {

void* DrvSplStartDoc(void* printer, uint32_t jobId)
{
    return Contained<void*>(nullptr, [&]() -> void* {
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
        return AddJob(state, &FreeJob);
    });
}

int32_t DrvSplWritePrinter(void* job, const void* buffer, uint32_t count, uint32_t* written)
{
    return Contained<int32_t>(0, [&]() -> int32_t {
        const JobRef state = LiveJob(job);
        if (state == nullptr)
            return 0;
        ++state->writeCount;
        if (state->passThrough != 0)
            return WritePrinter(state->printer, buffer, count, written);
        return ParsingLF(state.get(), buffer, count, written);
    });
}

int32_t DrvSplStartPage(void* job)
{
    return Contained<int32_t>(0, [&]() -> int32_t {
        const JobRef state = LiveJob(job);
        if (state == nullptr)
            return 0;
        ++state->startPageCount;
        return 1;
    });
}

int32_t DrvSplEndPage(void* job)
{
    return Contained<int32_t>(0, [&]() -> int32_t {
        const JobRef state = LiveJob(job);
        if (state == nullptr)
            return 0;
        ++state->endPageCount;
        return 1;
    });
}

void DrvSplEndDoc(void* job)
{
    Contained([&] {
        if (const JobRef state = LiveJob(job)) {
            state->status |= JOBHOOK_STATUS_ENDED;
            CloseFilterLibrary(*state);
        }
    });
}

void DrvSplAbort(void* job)
{
    Contained([&] {
        if (const JobRef state = LiveJob(job)) {
            state->status |= JOBHOOK_STATUS_ABORTED;
            CloseFilterLibrary(*state);
        }
    });
}

void DrvSplClose(void* job)
{
    Contained([&] {
        if (RemoveJob(job) == nullptr)
            errno = EBADF;
    });
}

void JobHookSetSpooler(const JobHookSpooler* spooler)
{
    SetSpooler(spooler);
}

int32_t JobHookGetJobInfo(void* job, JobHookJobInfo* info)
{
    return Contained<int32_t>(0, [&]() -> int32_t {
        const JobRef state = LiveJob(job);
        if (state == nullptr || info == nullptr)
            return 0;
        *info = JobHookJobInfo{
            .status = state->status,
            .bufferedBytes = state->buffered,
            .filterJobOpen = state->filterJob != 0,
            .failedCommands = state->failedCommands,
            .failedDataBlocks = state->failedDataBlocks,
            .discardedBytes = state->discardedBytes,
            .documentOpen = state->documentOpen,
        };
        return 1;
    });
}

}  // extern "C"

// libjobhook-um.so — a sample filter library for the job hook.
//
// It renders nothing; it turns what the hook hands it into a page-framed
// byte stream on the printer port, one text line per call and the data bytes
// as they stand:
//
//   %JOBHOOK-SAMPLE 1\n            document start
//   PAGE <n>\n                      page n starts (counted from 1)
//   DATA <count> <unit>\n<bytes>\n  a data record (unit length 0 = none)
//   PINFO\n                         print information updated
//   ENDPAGE <n> <low24> <high8>\n   page n ends, with the end-page word
//   END <pages>\n                   document end
//   ABORT <word>\n                  document aborted
//
// Every entry point returns 0 when the port write fails or its job handle is
// not a live job. Job handles are numbers in a table of live jobs; the end or
// abort of a document ends its job, so later calls with that handle fail.
#include "jobhook/jobhook.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

struct SampleJob {
    JobHookWritePort* writePort;
    void* printer;
    uint32_t pages;
};

// Jobs of several threads may be open at once, one call of each at a time.
std::mutex g_mutex;
std::map<uintptr_t, std::unique_ptr<SampleJob>> g_jobs;
uintptr_t g_lastHandle = 0;

uintptr_t AddJob(std::unique_ptr<SampleJob> job)
{
    std::lock_guard lock(g_mutex);
    g_jobs.emplace(++g_lastHandle, std::move(job));
    return g_lastHandle;
}

// The live job behind a handle, or null.
SampleJob* Job(uintptr_t handle)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_jobs.find(handle);
    return it == g_jobs.end() ? nullptr : it->second.get();
}

void RemoveJob(uintptr_t handle)
{
    std::lock_guard lock(g_mutex);
    g_jobs.erase(handle);
}

bool Emit(SampleJob& job, const void* bytes, size_t size)
{
    return job.writePort(job.printer, bytes, uint32_t(size)) != 0;
}

__attribute__((format(printf, 2, 3))) bool EmitLine(SampleJob& job, const char* format, ...)
{
    char line[96];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return length > 0 && Emit(job, line, size_t(length));
}

}  // namespace

#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default"))) uintptr_t

SAMPLE_EXPORT DrvFBStartDoc(uintptr_t printer, uintptr_t writePort, uintptr_t context, uintptr_t,
                            uintptr_t, uintptr_t)
{
    if (printer == 0 || writePort == 0)
        return 0;
    try {
        auto job = std::make_unique<SampleJob>(
            SampleJob{reinterpret_cast<JobHookWritePort*>(writePort), reinterpret_cast<void*>(context), 0});
        if (!EmitLine(*job, "%%JOBHOOK-SAMPLE 1\n"))
            return 0;
        return AddJob(std::move(job));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

SAMPLE_EXPORT DrvFBStartPage(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    SampleJob* job = Job(handle);
    return job != nullptr && EmitLine(*job, "PAGE %u\n", ++job->pages);
}

SAMPLE_EXPORT DrvFBWritePrinter(uintptr_t handle, uintptr_t count, uintptr_t unit, uintptr_t,
                                uintptr_t, uintptr_t data)
{
    SampleJob* job = Job(handle);
    return job != nullptr &&
           EmitLine(*job, "DATA %lu %lu\n", static_cast<unsigned long>(count),
                    static_cast<unsigned long>(unit)) &&
           Emit(*job, reinterpret_cast<const void*>(data), count) && Emit(*job, "\n", 1);
}

SAMPLE_EXPORT DrvFBUpdatePInfo(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    SampleJob* job = Job(handle);
    return job != nullptr && EmitLine(*job, "PINFO\n");
}

SAMPLE_EXPORT DrvFBEndPage(uintptr_t handle, uintptr_t low24, uintptr_t high8, uintptr_t, uintptr_t,
                           uintptr_t)
{
    SampleJob* job = Job(handle);
    return job != nullptr && EmitLine(*job, "ENDPAGE %u %lu %lu\n", job->pages,
                                      static_cast<unsigned long>(low24),
                                      static_cast<unsigned long>(high8));
}

SAMPLE_EXPORT DrvFBEndDoc(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    SampleJob* job = Job(handle);
    const bool ok = job != nullptr && EmitLine(*job, "END %u\n", job->pages);
    RemoveJob(handle);
    return ok;
}

SAMPLE_EXPORT DrvFBAbort(uintptr_t handle, uintptr_t word, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    SampleJob* job = Job(handle);
    const bool ok = job != nullptr && EmitLine(*job, "ABORT %lu\n", static_cast<unsigned long>(word));
    RemoveJob(handle);
    return ok;
}

/*
 * Exports the DrvFB entry points as thin wrappers that append their name, raw arguments and, for
 * some, payload bytes to one global list, then return a value the test can set. StartDoc also
 * saves the port callback and its context, which WritePrinter uses later to pass data on. This
 * state belongs to the loaded library and carries over from job to job. Two macros leave out
 * StartDoc or EndDoc to build incomplete libraries.
 */
#include "recording_filter.h"

#include "jobhook/jobhook.h"

namespace {

constexpr size_t kPayloadBytesKept = 4;

std::vector<RecordedCall> g_calls;
uintptr_t g_filterJob = 0x5EC0;
uintptr_t g_result = 1;
JobHookWritePort* g_writePort = nullptr;
uintptr_t g_portContext = 0;

// Copies by count, so zero bytes inside the data are kept. Address 0 gives an empty string; any
// other address must have `count` readable bytes behind it.
std::string Bytes(uintptr_t address, size_t count)
{
    return address == 0 ? std::string() : std::string(reinterpret_cast<const char*>(address), count);
}

uintptr_t Record(const char* entry, std::array<uintptr_t, 6> args, std::string bytes = {})
{
    g_calls.push_back({entry, args, std::move(bytes)});
    return g_result;
}

}  // namespace

extern "C" {

std::vector<RecordedCall>* RecorderCalls()
{
    // Points at the live list, so calls made later show up through the same pointer.
    return &g_calls;
}

void RecorderSetResults(uintptr_t filterJob, uintptr_t result)
{
    g_filterJob = filterJob;
    g_result = result;
}

#ifndef RECORDER_WITHOUT_START_DOC
__attribute__((visibility("default"))) uintptr_t DrvFBStartDoc(uintptr_t a1, uintptr_t a2,
                                                               uintptr_t a3, uintptr_t a4,
                                                               uintptr_t a5, uintptr_t a6)
{
    g_writePort = reinterpret_cast<JobHookWritePort*>(a2);
    g_portContext = a3;
    // The result of Record is dropped here, because StartDoc answers with the filter job. Its
    // default, 0x5EC0, comes back as the first argument of later calls, as in StartPage(5ec0,...).
    Record("StartDoc", {a1, a2, a3, a4, a5, a6}, Bytes(a6, kPayloadBytesKept));
    return g_filterJob;
}
#endif

__attribute__((visibility("default"))) uintptr_t DrvFBStartPage(uintptr_t a1, uintptr_t a2,
                                                                uintptr_t a3, uintptr_t a4,
                                                                uintptr_t a5, uintptr_t a6)
{
    return Record("StartPage", {a1, a2, a3, a4, a5, a6}, Bytes(a6, kPayloadBytesKept));
}

__attribute__((visibility("default"))) uintptr_t DrvFBEndPage(uintptr_t a1, uintptr_t a2,
                                                              uintptr_t a3, uintptr_t a4,
                                                              uintptr_t a5, uintptr_t a6)
{
    return Record("EndPage", {a1, a2, a3, a4, a5, a6});
}

#ifndef RECORDER_WITHOUT_END_DOC
__attribute__((visibility("default"))) uintptr_t DrvFBEndDoc(uintptr_t a1, uintptr_t a2,
                                                             uintptr_t a3, uintptr_t a4,
                                                             uintptr_t a5, uintptr_t a6)
{
    return Record("EndDoc", {a1, a2, a3, a4, a5, a6});
}
#endif

__attribute__((visibility("default"))) uintptr_t DrvFBUpdatePInfo(uintptr_t a1, uintptr_t a2,
                                                                  uintptr_t a3, uintptr_t a4,
                                                                  uintptr_t a5, uintptr_t a6)
{
    return Record("UpdatePInfo", {a1, a2, a3, a4, a5, a6}, Bytes(a6, kPayloadBytesKept));
}

__attribute__((visibility("default"))) uintptr_t DrvFBAbort(uintptr_t a1, uintptr_t a2,
                                                            uintptr_t a3, uintptr_t a4,
                                                            uintptr_t a5, uintptr_t a6)
{
    return Record("Abort", {a1, a2, a3, a4, a5, a6});
}

// Echoes the data to the port, as a filter with nothing to render would.
__attribute__((visibility("default"))) uintptr_t DrvFBWritePrinter(uintptr_t a1, uintptr_t a2,
                                                                   uintptr_t a3, uintptr_t a4,
                                                                   uintptr_t a5, uintptr_t a6)
{
    // For this call a6 is the data and a2 its length, so the block is kept whole, not cut to 4
    // bytes.
    const uintptr_t result = Record("WritePrinter", {a1, a2, a3, a4, a5, a6}, Bytes(a6, a2));
    // Without an earlier StartDoc there is no port, and the call is only recorded.
    if (g_writePort != nullptr)
        g_writePort(reinterpret_cast<void*>(g_portContext), reinterpret_cast<const void*>(a6),
                    uint32_t(a2));
    return result;
}

}  // extern "C"

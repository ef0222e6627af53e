// libjobhook-um.so — a sample filter library for the job hook.
//
// It turns what the hook hands it into a page-framed byte stream on the
// printer port, one text line per call. Data records pass as they stand,
// except on a raster page: a record that is exactly a raster header
//
//   "KRASTER1" u32 width  u32 height            (16 bytes, little-endian)
//
// makes the rest of the page's data width x height RGB pixels (u32
// 0x00RRGGBB each, little-endian, split across records anywhere), which go
// to the printer as inks, converted through libcolorxf.so (ink_converter.h):
//
//   %JOBHOOK-SAMPLE 1\n            document start
//   PAGE <n>\n                      page n starts (counted from 1)
//   DATA <count> <unit>\n<bytes>\n  a data record (unit length 0 = none)
//   RASTER <width> <height> CMYK\n  a raster header
//   INK <pixels>\n<bytes>\n         converted pixels, bytes C M Y K each
//   PINFO\n                         print information updated
//   ENDPAGE <n> <low24> <high8>\n   page n ends, with the end-page word
//   END <pages>\n                   document end
//   ABORT <word>\n                  document aborted
//
// Every entry point returns 0 when the port write fails or its job handle is
// not a live job. Job handles are numbers in a table of live jobs; the end or
// abort of a document ends its job, so later calls with that handle fail.
// A raster header fails (0) when the colour module or its tables are not
// there, a page that ends before its last pixel fails its end (nothing is
// written), and pixels beyond the last fail their record.
#include "ink_converter.h"
#include "jobhook/jobhook.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kRasterMagic[8] = {'K', 'R', 'A', 'S', 'T', 'E', 'R', '1'};
constexpr size_t kRasterHeaderSize = 16;
constexpr uint64_t kMaxRasterPixels = uint64_t(1) << 28;

struct RasterPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t pixelsLeft = 0;
    std::string carry;  // the bytes of a pixel split between records
};

struct SampleJob {
    JobHookWritePort* writePort;
    void* printer;
    uint32_t pages;
    std::optional<RasterPage> raster;
    std::unique_ptr<sample_filter::InkConverter> inks;  // built at the job's first raster page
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

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool IsRasterHeader(const uint8_t* data, size_t count)
{
    return count == kRasterHeaderSize && std::memcmp(data, kRasterMagic, sizeof kRasterMagic) == 0;
}

bool StartRaster(SampleJob& job, const uint8_t* header)
{
    RasterPage page;
    page.width = ReadLe32(header + 8);
    page.height = ReadLe32(header + 12);
    page.pixelsLeft = uint64_t(page.width) * page.height;
    if (page.pixelsLeft == 0 || page.pixelsLeft > kMaxRasterPixels)
        return false;
    if (!job.inks)
        job.inks = std::make_unique<sample_filter::InkConverter>();
    if (!job.inks->ready())
        return false;
    job.raster = std::move(page);
    return EmitLine(job, "RASTER %u %u CMYK\n", job.raster->width, job.raster->height);
}

// The record's whole pixels (with the bytes left over from the record
// before) go out as inks; a partial pixel waits for the next record.
bool WriteRaster(SampleJob& job, const uint8_t* data, size_t count)
{
    RasterPage& page = *job.raster;
    std::string bytes = std::move(page.carry);
    bytes.append(reinterpret_cast<const char*>(data), count);
    const size_t pixels = bytes.size() / 4;
    page.carry = bytes.substr(pixels * 4);
    if (pixels > page.pixelsLeft)
        return false;
    page.pixelsLeft -= pixels;
    if (pixels == 0)
        return true;
    std::vector<uint32_t> rgb(pixels);
    for (size_t i = 0; i < pixels; ++i)
        rgb[i] = ReadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * i);
    std::vector<uint8_t> inks(4 * pixels);
    job.inks->Convert(rgb.data(), pixels, inks.data());
    return EmitLine(job, "INK %zu\n", pixels) && Emit(job, inks.data(), inks.size()) && Emit(job, "\n", 1);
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
            SampleJob{reinterpret_cast<JobHookWritePort*>(writePort), reinterpret_cast<void*>(context), 0, std::nullopt, nullptr});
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
    if (job == nullptr)
        return 0;
    job->raster.reset();
    return EmitLine(*job, "PAGE %u\n", ++job->pages);
}

SAMPLE_EXPORT DrvFBWritePrinter(uintptr_t handle, uintptr_t count, uintptr_t unit, uintptr_t,
                                uintptr_t, uintptr_t data)
{
    SampleJob* job = Job(handle);
    if (job == nullptr)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    try {
        if (job->raster)
            return WriteRaster(*job, bytes, count);
        if (IsRasterHeader(bytes, count))
            return StartRaster(*job, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return EmitLine(*job, "DATA %lu %lu\n", static_cast<unsigned long>(count), static_cast<unsigned long>(unit)) &&
           Emit(*job, bytes, count) && Emit(*job, "\n", 1);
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
    if (job == nullptr)
        return 0;
    const bool rasterComplete = !job->raster || (job->raster->pixelsLeft == 0 && job->raster->carry.empty());
    job->raster.reset();
    return rasterComplete && EmitLine(*job, "ENDPAGE %u %lu %lu\n", job->pages,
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

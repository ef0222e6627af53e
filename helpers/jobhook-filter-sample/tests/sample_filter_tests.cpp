// The sample filter library called as the hook calls it, with a port that
// records what it is given: raster pages become inks however the pixels
// are split, and a raster that is cut short, too long, or cannot be
// converted fails its call instead of reaching the printer half made.
#include "jobhook/jobhook.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Low byte first, so 0xFF0000 becomes 00 00 FF 00. The braces build a string of exactly four
// chars, zero bytes included.
std::string Le32(uint32_t v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}

std::string RasterHeader(uint32_t width, uint32_t height)
{
    return "KRASTER1" + Le32(width) + Le32(height);
}

// The port argument is the context given to startDoc, here the filter's port string. The non-zero
// return tells the library that the write succeeded.
int32_t RecordPort(void* port, const void* bytes, uint32_t size)
{
    static_cast<std::string*>(port)->append(static_cast<const char*>(bytes), size);
    return 1;
}

// The filter library loaded from a directory of the test's own, with or
// without the colour module beside it.
class SampleFilter {
public:
    // The library looks for the colour module in the directory it was loaded from, so copying it
    // to a fresh directory lets a test decide whether the module is found.
    SampleFilter(const fs::path& dir, bool withColour)
    {
        fs::copy_file(SAMPLE_FILTER, dir / "libjobhook-um.so");
        if (withColour)
            for (const char* file : {"libcolorxf.so", "libcolorxf.CTD"})
                fs::copy_file(fs::path(SAMPLE_FILTER).parent_path() / file, dir / file);
        handle_ = dlopen((dir / "libjobhook-um.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // The order of these names fixes the indexes used by the wrappers below: 0 starts a
        // document, 4 ends it. A new name belongs at the end, or the indexes must change with it.
        for (const char* name : {"DrvFBStartDoc", "DrvFBStartPage", "DrvFBWritePrinter", "DrvFBEndPage", "DrvFBEndDoc"})
            entries_.push_back(handle_ ? reinterpret_cast<DrvFBEntry*>(dlsym(handle_, name)) : nullptr);
    }
    ~SampleFilter()
    {
        if (handle_)
            dlclose(handle_);
    }

    bool loaded() const { return handle_ && entries_[0] && entries_[4]; }
    uintptr_t startDoc()
    {
        // The first argument only has to be non-zero. The third comes back as RecordPort's first
        // argument with each write.
        return entries_[0](1, reinterpret_cast<uintptr_t>(&RecordPort), reinterpret_cast<uintptr_t>(&port), 0, 0, 0);
    }
    uintptr_t startPage(uintptr_t job) { return entries_[1](job, 0, 0, 0, 0, 0); }
    uintptr_t write(uintptr_t job, const std::string& bytes)
    {
        return entries_[2](job, bytes.size(), 0, 0, 0, reinterpret_cast<uintptr_t>(bytes.data()));
    }
    uintptr_t endPage(uintptr_t job) { return entries_[3](job, 0, 0, 0, 0, 0); }
    uintptr_t endDoc(uintptr_t job) { return entries_[4](job, 0, 0, 0, 0, 0); }

    // Everything the library has written so far. A job keeps this member's address, so the object
    // must not move while a job is open.
    std::string port;

private:
    void* handle_ = nullptr;
    std::vector<DrvFBEntry*> entries_;
};

// Red, white and black, as the pixels of a 3 x 1 page.
const std::string kPixels = Le32(0xFF0000) + Le32(0xFFFFFF) + Le32(0x000000);

TEST(SampleFilterRaster, PixelsSplitAnywhereGiveTheSameInks)
{
    std::vector<std::string> outputs;
    // Record sizes in bytes, 12 in total each time. {5, 7} carries one byte over and completes two
    // pixels with the second record; {1, 1, 1, 9} completes nothing until the last; {3, 0, 9} puts
    // an empty record in the middle of a pixel.
    for (const std::vector<size_t>& cuts : {std::vector<size_t>{12}, {5, 7}, {1, 1, 1, 9}, {3, 0, 9}}) {
        TempDir dir;
        SampleFilter filter(dir.dir(), true);
        ASSERT_TRUE(filter.loaded());
        const uintptr_t job = filter.startDoc();
        ASSERT_NE(filter.startPage(job), 0u);
        ASSERT_NE(filter.write(job, RasterHeader(3, 1)), 0u);
        size_t at = 0;
        std::string inks;
        for (size_t cut : cuts) {
            // A write that completes no pixel must succeed yet add nothing to the port, so the
            // output of each write is looked at separately.
            const size_t before = filter.port.size();
            EXPECT_NE(filter.write(job, kPixels.substr(at, cut)), 0u);
            at += cut;
            const std::string added = filter.port.substr(before);
            // Whole pixels only: "INK <n>\n", 4n bytes, "\n".
            if (!added.empty())
                inks += added.substr(added.find('\n') + 1, added.size() - added.find('\n') - 2);
        }
        EXPECT_NE(filter.endPage(job), 0u);
        EXPECT_NE(filter.endDoc(job), 0u);
        EXPECT_EQ(filter.port.rfind("%JOBHOOK-SAMPLE 1\nPAGE 1\nRASTER 3 1 CMYK\nINK ", 0), 0u) << filter.port;
        // These are the last 21 characters. The first newline is the one that closes the ink
        // bytes.
        EXPECT_EQ(filter.port.substr(filter.port.size() - 21), "\nENDPAGE 1 0 0\nEND 1\n");
        outputs.push_back(inks);
    }
    // Three pixels of four inks. The uncut run comes first and is the reference for the others.
    ASSERT_EQ(outputs[0].size(), 12u);
    EXPECT_EQ(outputs[0].substr(4), std::string("\0\0\0\0\0\0\0\xFF", 8));  // white: none; black: K only
    EXPECT_GT(static_cast<unsigned char>(outputs[0][1]), 200);             // red: magenta
    for (const std::string& output : outputs)
        EXPECT_EQ(output, outputs[0]);
}

TEST(SampleFilterRaster, ABrokenRasterFailsItsCall)
{
    // With half a pixel left, all three pixels are written but one byte stays in the carry, which
    // fails the page end. With too many pixels, the record is refused before the remaining count
    // goes down, so the page end fails as well. 65536 x 65536 is 2^32 pixels, over the limit of
    // 2^28.
    const struct {
        const char* what;
        std::string header;
        std::string pixels;
        bool headerTaken, pixelsTaken, pageEnds;
    } cases[] = {
        {"cut short", RasterHeader(3, 1), kPixels.substr(0, 8), true, true, false},
        {"half a pixel left", RasterHeader(3, 1), kPixels + "\x01", true, true, false},
        {"too many pixels", RasterHeader(2, 1), kPixels, true, false, false},
        {"no pixels", RasterHeader(0, 5), "", false, true, true},
        {"too large", RasterHeader(65536, 65536), "", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SampleFilter filter(dir.dir(), true);
        ASSERT_TRUE(filter.loaded());
        const uintptr_t job = filter.startDoc();
        filter.startPage(job);
        EXPECT_EQ(filter.write(job, c.header) != 0, c.headerTaken);
        // After a refused header no raster is open, so the empty record passes as an ordinary data
        // record of length 0 and is taken.
        EXPECT_EQ(filter.write(job, c.pixels) != 0, c.pixelsTaken || c.pixels.empty());
        const size_t before = filter.port.size();
        EXPECT_EQ(filter.endPage(job) != 0, c.pageEnds);
        if (!c.pageEnds) {
            EXPECT_EQ(filter.port.size(), before) << "a broken page is not ended on the port";
        }
        filter.endDoc(job);
    }
}

TEST(SampleFilterRaster, WithoutTheColourModuleRasterFailsAndTextStillPasses)
{
    TempDir dir;
    SampleFilter filter(dir.dir(), false);
    ASSERT_TRUE(filter.loaded());
    const uintptr_t job = filter.startDoc();
    filter.startPage(job);
    // The refusal comes before the raster page is stored and before its line is written, so the
    // next record is plain data and the page can still end.
    EXPECT_EQ(filter.write(job, RasterHeader(3, 1)), 0u);
    EXPECT_NE(filter.write(job, "hello"), 0u);
    EXPECT_NE(filter.endPage(job), 0u);
    EXPECT_NE(filter.endDoc(job), 0u);
    // The whole stream is compared to show that the refused header left no trace on the port.
    EXPECT_EQ(filter.port, "%JOBHOOK-SAMPLE 1\nPAGE 1\nDATA 5 0\nhello\nENDPAGE 1 0 0\nEND 1\n");
}

}  // namespace

// Allocation failures inside the exports: this test program replaces the
// global operator new (exported, so the loaded module uses it too) and,
// while an export runs, makes every allocation from the n-th on fail, for
// n = 0, 1, 2, ... until the calls run through. Each call must end with a
// result, never a crash; a call that ran out of memory reports it.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> g_armed{false};          // only while an export runs
std::atomic<long> g_allocations_left{0};
std::atomic<bool> g_failed{false};

void* allocate(std::size_t n)
{
    if (g_armed && g_allocations_left.fetch_sub(1) <= 0) {
        g_failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace cxt;

namespace {

std::atomic<int> g_out_of_memory{0};

// Allocates nothing: it runs while allocations fail.
void count_reports(void*, const char*, const char* text, uint32_t)
{
    if (std::strstr(text, "out of memory"))
        ++g_out_of_memory;
}

struct AllocationFailure : ::testing::Test {
    Module m;
    const Api& a = m.api();
    fs::path work = temp_dir("alloc");
    void SetUp() override { a.SetMessageHandler(count_reports, nullptr); }
    void TearDown() override { fs::remove_all(work); }

    // Runs one export with the allocation failures armed.
    template <class F>
    static auto armed(F f)
    {
        g_armed = true;
        auto r = f();
        g_armed = false;
        return r;
    }

    // Runs call with allocation failures from the n-th allocation on, for
    // growing n, until the call needs no more; returns how many runs
    // reported running out of memory.
    template <class F>
    int exhaust(F call)
    {
        g_out_of_memory = 0;
        for (long n = 0;; n = n < 64 ? n + 1 : n * 2) {
            g_failed = false;
            g_allocations_left = n;
            call();
            if (!g_failed)
                break;
        }
        return g_out_of_memory;
    }
};

KtAdjustments adjustments()
{
    KtAdjustments adj{};
    adj.brightness = adj.contrast = adj.saturation = adj.red = adj.green = adj.blue = 50;
    adj.cyan = adj.magenta = adj.yellow = adj.midtone = 50;
    adj.outputSettings.finalKind = 3;
    return adj;
}

} // namespace

TEST_F(AllocationFailure, TransformsTablesAndProfileInfo)
{
    const KtAdjustments adj = adjustments();
    const KtProfileSource srgb = file_source(fixtures().srgb), cmyk = file_source(fixtures().cmyk);
    EXPECT_GT(exhaust([&] {
                  KtTransformContext c{};
                  c.input = srgb;
                  c.output = cmyk;
                  c.outputSettings.finalKind = 3;
                  a.ReleaseTransformTable(armed([&] { return a.CreateTransformTable(&c, &adj); }));
                  EXPECT_EQ(field(c.transform), nullptr);
                  EXPECT_EQ(field(c.inputProfile), nullptr);
              }),
              0);
    EXPECT_GT(exhaust([&] {
                  KtProfileSource src = srgb;
                  KtProfileInfo info{};
                  armed([&] { return a.GetProfileInfo(&src, &info); });
              }),
              0);
    exhaust([&] {
        KtTransformContext c{};
        c.input = srgb;
        c.output = cmyk;
        if (armed([&] { return a.CreateICCTransform(&c); }) == 1) {
            uint16_t in[3] = {1000, 2000, 3000}, out[6];
            armed([&] { return a.DoICCTransform(&c, in, out), 0; });
            uint8_t rgb[3] = {10, 20, 30};
            double gen[6];
            armed([&] { return a.DoGenTransform(&c, &adj, rgb, gen), 0; });
        }
        a.ReleaseICCTransform(&c);
    });
    exhaust([&] { armed([&] { return a.EnableCache(0), 0; }); });
    a.EnableCache(1);
}

TEST_F(AllocationFailure, ArchiveAndBulkSetUps)
{
    KtArchive arc{};
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    std::string lut;
    for (int i = 0; i < 256; ++i)
        lut += std::to_string(255 - i) + "\n";
    write_file(work / "inv.256", lut);
    ASSERT_EQ(a.MoveEntry(&arc, -1, 0, (void*)fixtures().srgb.c_str()), 1);
    const std::string before = read_file(m.archive());
    const std::string lut_file = (work / "inv.256").string(), out_file = (work / "out.256").string();
    void* lut_path = const_cast<char*>(lut_file.c_str());
    void* out_path = const_cast<char*>(out_file.c_str());
    // an insert that runs out of memory leaves the archive as it was
    EXPECT_GT(exhaust([&] {
                  if (armed([&] { return a.MoveEntry(&arc, -1, 0, lut_path); }) == 1)
                      return;
                  EXPECT_EQ(read_file(m.archive()), before);
              }),
              0);
    ASSERT_EQ(arc.header.count, 2);
    exhaust([&] { armed([&] { return a.MoveEntry(&arc, 1, 3, out_path); }); });
    exhaust([&] {
        void* block = nullptr;
        armed([&] { return a.ExtractEntry(0, -1, nullptr, &block); });
        std::free(block);
    });
    exhaust([&] { armed([&] { return a.InitArcHeader(&arc, 1); }); });
    const KtProfileSource srgb = file_source(fixtures().srgb), cmyk = file_source(fixtures().cmyk);
    exhaust([&] {
        KtBulkSetup2 s{};
        s.mode = 1;
        s.brightness = s.contrast = s.saturation = s.red = s.green = s.blue = s.midtone = 50;
        s.input = srgb;
        s.output = cmyk;
        if (armed([&] { return a.KTBB2_Create(&s); }) == 1 && s.table0 && s.table1) {
            uint32_t px[4] = {0x00102030u, 0x01FFFFFFu, 0x00808080u, 0xFF000000u};
            armed([&] { return a.KTBB2_Convert(&s, px, 4), 0; });
        }
        a.KTBB2_Release(&s);
    });
    exhaust([&] {
        KtBulkSetup s{};
        s.mode = 3;
        s.brightness = s.contrast = s.saturation = s.red = s.green = s.blue = s.midtone = 50;
        armed([&] { return a.KTBB_Create(&s); });
        a.KTBB_Release(&s);
    });
}

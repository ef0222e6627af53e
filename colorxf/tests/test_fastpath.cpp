// The fast bulk paths (portable branch-free, AVX2) against the exact scalar
// reference: the whole RGB cube on tables with the full int16 range, every
// channel count, tails, runs, and the set-up conversion modes.
#include "internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace colorxf;

namespace {

// Compares fast bulk conversion with the scalar reference and demands identical bits, not close
// ones. Random tables come from allocate_table and are released with std::free; interleave_table
// rearranges them into the form that the portable and AVX2 converters read. The tests go from
// direct calls to those converters, through KT_DoTransformTableBulk with a selected
// implementation, to the conversion modes driven by a BulkView. Fixed seeds make a failure
// repeatable, but each draw depends on those before it, so adding or reordering draws changes the
// later data.
KtTable* random_table(int channels, std::mt19937& rng, bool full_range)
{
    KtTable* t = allocate_table(channels);
    for (int c = 0; c < channels; ++c) {
        int16_t* p = table_plane(t, c);
        // Full range takes any 16-bit pattern, negative values included; otherwise nodes stay
        // within 0 to 16383.
        for (int n = 0; n < KT_TABLE_NODES; ++n)
            p[n] = full_range ? int16_t(rng() & 0xFFFF) : int16_t(rng() % 16384);
    }
    return t;
}

std::vector<uint32_t> cube()
{
    std::vector<uint32_t> v(1u << 24);
    // The low 24 bits of i are the colour, so each colour occurs exactly once. The product
    // supplies only the top byte: i = 1 gives 0x9E3779B1, hence the pixel 0x9E000001. The vector
    // takes 64 MiB.
    for (uint32_t i = 0; i < v.size(); ++i)
        v[i] = i | ((i * 2654435761u) & 0xFF000000u);   // tags vary and are ignored
    return v;
}

} // namespace

TEST(ColorxfFastPath, IdentityOfTheWeightedForm)
{
    // every fraction triple and a table of distinct values
    std::mt19937 rng(1);
    KtTable* t = random_table(4, rng, true);
    InterleavedTable it;
    interleave_table(t, it);
    // The bases 0x70, 0xA0 and 0x30 end in a zero digit, so adding 0 to 15 changes only the low
    // four bits of each byte. That makes 16 * 16 * 16 = 4096 pixels with the high digits fixed.
    std::vector<uint32_t> in, a, b;
    for (int fx = 0; fx < 16; ++fx)
        for (int fy = 0; fy < 16; ++fy)
            for (int fz = 0; fz < 16; ++fz)
                in.push_back(uint32_t(0x70 + fx) << 16 | uint32_t(0xA0 + fy) << 8 | uint32_t(0x30 + fz));
    a.resize(in.size());
    b.resize(in.size());
    bulk_reference(t, in.data(), reinterpret_cast<uint8_t*>(a.data()), in.size());
    bulk_portable(it, in.data(), b.data(), in.size());
    EXPECT_EQ(a, b);
    std::free(t);
}

TEST(ColorxfFastPath, WholeCubeAllChannelCounts)
{
    std::mt19937 rng(2);
    const std::vector<uint32_t> in = cube();
    std::vector<uint32_t> ref(in.size()), fast(in.size());
    for (int channels : {1, 3, 4, 6}) {
        for (bool full : {false, true}) {
            KtTable* t = random_table(channels, rng, full);
            bulk_reference(t, in.data(), reinterpret_cast<uint8_t*>(ref.data()), in.size());
            InterleavedTable it;
            interleave_table(t, it);
            // Cleared before each converter runs, so pixels left from the previous pass cannot
            // stand in for ones it failed to write.
            std::fill(fast.begin(), fast.end(), 0);
            bulk_portable(it, in.data(), fast.data(), in.size());
            ASSERT_EQ(ref, fast) << "portable, channels " << channels << " full " << full;
            // Skipped on processors without AVX2; the portable form is compared on all of them.
            if (have_avx2()) {
                std::fill(fast.begin(), fast.end(), 0);
                bulk_avx2(it, in.data(), fast.data(), in.size());
                ASSERT_EQ(ref, fast) << "avx2, channels " << channels << " full " << full;
            }
            std::free(t);
        }
    }
}

TEST(ColorxfFastPath, TailsAndUnalignedBuffers)
{
    std::mt19937 rng(3);
    KtTable* t = random_table(4, rng, false);
    // Lengths just below, at and above 8 and 256 pixels; a 256-bit vector holds 8 of them.
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(255), size_t(256), size_t(257), size_t(1001)}) {
        std::vector<uint32_t> in(n);
        for (auto& v : in)
            v = rng();
        // Output starts one byte in, with a guard byte on each side. For n = 1 the buffer has 7
        // bytes: the pixel fills 1 to 4, and the guards checked are 0 and 5.
        std::vector<uint8_t> ref(4 * n), buf(4 * n + 3);
        bulk_reference(t, in.data(), ref.data(), n);
        for (int impl : {0, 2, 3}) {
            set_bulk_implementation(impl);
            std::fill(buf.begin(), buf.end(), 0xAA);
            KT_DoTransformTableBulk(t, in.data(), buf.data() + 1, int32_t(n));   // unaligned output
            ASSERT_EQ(0, std::memcmp(ref.data(), buf.data() + 1, 4 * n)) << n << " impl " << impl;
            ASSERT_EQ(buf[0], 0xAA);
            ASSERT_EQ(buf[4 * n + 1], 0xAA);
        }
        // The selection stays in force after the call, so the default goes back before anything
        // else converts.
        set_bulk_implementation(0);
    }
    std::free(t);
}

// Images made of runs of equal pixels take the path that converts each run
// once; runs of every length, across vector and chunk borders, with tails
// shorter than a vector and unaligned buffers.
TEST(ColorxfFastPath, RunsOfEqualPixels)
{
    std::mt19937 rng(6);
    KtTable* t = random_table(4, rng, true);
    // Asks for a length once per run and cuts the last run off at n, so the result has exactly n
    // pixels whatever the shape returns.
    auto runs = [&](size_t n, auto run_length) {
        std::vector<uint32_t> v;
        while (v.size() < n) {
            const uint32_t px = rng();
            for (size_t k = run_length(); k > 0 && v.size() < n; --k)
                v.push_back(px);
        }
        return v;
    };
    const struct {
        const char* name;
        std::function<size_t()> run_length;
    } shapes[] = {
        {"one colour", [] { return size_t(1) << 20; }},
        {"runs of 1 to 20", [&] { return size_t(1 + rng() % 20); }},
        {"runs of 8", [] { return size_t(8); }},
        {"pairs", [] { return size_t(2); }},
        {"mostly repeats, now and then a single pixel", [&] { return rng() % 4 == 0 ? size_t(1) : size_t(30); }},
    };
    for (const auto& shape : shapes) {
        for (size_t n : {size_t(1), size_t(2), size_t(7), size_t(8), size_t(9), size_t(65), size_t(66),
                         size_t(2047), size_t(2049), size_t(2 * 2048 + 1001)}) {
            // One pixel extra, because conversion starts at the second. This also shifts the runs:
            // pairs A A B B C C are seen as A, B B, C C, so they straddle even positions.
            std::vector<uint32_t> in = runs(n + 1, shape.run_length);
            std::vector<uint8_t> ref(4 * n), buf(4 * n + 3);
            bulk_reference(t, in.data() + 1, ref.data(), n);   // unaligned input
            for (int impl : {0, 2, 3}) {
                set_bulk_implementation(impl);
                std::fill(buf.begin(), buf.end(), 0xAA);
                KT_DoTransformTableBulk(t, in.data() + 1, buf.data() + 1, int32_t(n));   // unaligned output
                ASSERT_EQ(0, std::memcmp(ref.data(), buf.data() + 1, 4 * n)) << shape.name << ", " << n << " impl " << impl;
                ASSERT_EQ(buf[0], 0xAA);
                ASSERT_EQ(buf[4 * n + 1], 0xAA);
            }
            set_bulk_implementation(0);
        }
    }
    std::free(t);
}

TEST(ColorxfFastPath, SetupModesFastEqualsReference)
{
    std::mt19937 rng(4);
    KtTable* t0 = random_table(4, rng, false);
    KtTable* t1 = random_table(4, rng, false);
    uint8_t luts[6][256];
    for (auto& l : luts)
        for (auto& v : l)
            v = uint8_t(rng());
    std::vector<uint32_t> px(20000);
    const uint32_t tags[] = {0, 1, 2, 3, 100, 254, 255};
    for (auto& p : px) {
        uint32_t rgb = rng() & 0xFFFFFF;
        // Black, white and gray each get about a sixth of the pixels, since random colours would
        // rarely hit these special cases; the other half stays random.
        switch (rng() % 6) {
        case 0: rgb = 0; break;
        case 1: rgb = 0xFFFFFF; break;
        case 2: { uint32_t g = rng() & 255; rgb = g * 0x010101u; break; }
        default: break;
        }
        p = rgb | (tags[rng() % 7] << 24);
    }
    // Together with px[499] this makes a run of 101 equal pixels, tag included.
    for (size_t i = 500; i < 600; ++i)
        px[i] = px[499];
    for (int mode : {1, 2, 3, 4, 7}) {
        for (bool with_luts : {false, true}) {
            BulkView v{};
            v.mode = mode;
            v.t0 = t0;
            v.t1 = t1;
            v.gray = with_luts ? luts[0] : nullptr;
            for (int i = 0; i < 4; ++i)
                v.ink[i] = with_luts ? luts[1 + i] : nullptr;
            // The modes convert in place, so each side needs its own copy of the input.
            std::vector<uint32_t> a = px, b = px;
            bulk_modes_reference(v, a.data(), a.size());
            bulk_modes_fast(v, b.data(), b.size());
            ASSERT_EQ(a, b) << "mode " << mode << " luts " << with_luts;
        }
    }
    std::free(t0);
    std::free(t1);
}

TEST(ColorxfFastPath, SetupModeRules)
{
    std::mt19937 rng(5);
    KtTable* t0 = random_table(4, rng, false);
    KtTable* t1 = random_table(4, rng, false);
    uint8_t gray[256];
    for (int i = 0; i < 256; ++i)
        gray[i] = uint8_t(i / 2);
    BulkView v{};
    v.t0 = t0;
    v.t1 = t1;
    v.gray = gray;
    // p is passed by value: the conversion overwrites the copy, which is then returned.
    auto conv = [&](int mode, uint32_t p) {
        v.mode = mode;
        bulk_modes_fast(v, &p, 1);
        return p;
    };
    auto inverted = [&](const KtTable* t, uint32_t p) { return ~convert_pixel_reference(t, p); };
    EXPECT_EQ(conv(1, 0x00FFFFFF), 0xFFFFFFFFu);
    // In mode 1 the tag picks the route: 0 goes through t1, 2 through t0, 1 yields black ink only,
    // and 5 leaves the pixel as it was. White and black are settled before the tables, as the
    // lines around show.
    EXPECT_EQ(conv(1, 0x00123456), inverted(t1, 0x00123456));
    // 255 - 0x80 = 127, gray[127] = 63 and 255 - 63 = 192, so the result is 0xC0FFFFFF.
    EXPECT_EQ(conv(1, 0x01808080), 0x00FFFFFFu | uint32_t(255 - gray[255 - 0x80]) << 24);
    EXPECT_EQ(conv(1, 0x02123456), inverted(t0, 0x02123456));
    EXPECT_EQ(conv(1, 0x05123456), 0x05123456u);
    EXPECT_EQ(conv(1, 0xFF000000), 0xFFFFFFFFu);
    EXPECT_EQ(conv(2, 0x00000000), 0x00FFFFFFu);
    EXPECT_EQ(conv(4, 0x00000000), 0x00FFFFFFu);
    EXPECT_EQ(conv(2, 0x37FFFFFF), 0xFFFFFFFFu);
    // Mode 3 has no shortcut for black; it takes the table like other colours.
    EXPECT_EQ(conv(3, 0x00000000), inverted(t0, 0));
    EXPECT_EQ(conv(3, 0xFF123456), inverted(t0, 0xFF123456));
    v.gray = nullptr;
    EXPECT_EQ(conv(1, 0x01808080), 0x00FFFFFFu | uint32_t(0x80) << 24);   // K = 255 - v
    std::free(t0);
    std::free(t1);
}

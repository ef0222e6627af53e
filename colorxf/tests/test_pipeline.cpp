// The pipeline (KT_DoGenTransform), table building and the
// interpolation exports, against the independent model.
#include "model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

using namespace cxt;

namespace {

// Checks the adjustment pipeline, the tables built from it and the table lookups by comparing them
// exactly with a separate model or with hand-computed values. The helpers supply a neutral or a
// seeded random adjustment set, and the fixture's run() turns one colour's output into integers in
// units of 1/256. The tests go from single colours, with and without an ICC context, to whole
// tables, whose planes planes_of() copies out, and then to the interpolation calls on tables. A
// context must be opened with CreateICCTransform before run() uses it, whereas
// CreateTransformTable opens and closes it by itself.
KtAdjustments neutral()
{
    KtAdjustments a{};
    a.brightness = a.contrast = a.saturation = a.red = a.green = a.blue = 50;
    a.cyan = a.magenta = a.yellow = a.midtone = 50;
    a.outputSettings.finalKind = 3;
    return a;
}

// Draws one adjustment set from the caller's generator, starting from neutral(). The draws are
// separate statements, so a fixed seed gives the same sets again; adding or reordering a draw
// changes the cases that follow. Several ranges run past 0..100 so that out-of-range settings
// reach the pipeline too.
KtAdjustments random_adjustments(std::mt19937& rng)
{
    KtAdjustments a = neutral();
    auto pick = [&](int lo, int hi) { return int(rng() % (hi - lo + 1)) + lo; };
    // 0x7E keeps bits 1 to 6; bit 0 and the bits above 6 stay clear in random sets.
    a.flags = rng() & 0x7E;
    a.brightness = pick(-20, 120);
    a.contrast = pick(-20, 120);
    a.saturation = pick(-20, 120);
    a.red = pick(0, 100);
    a.green = pick(0, 100);
    a.blue = pick(0, 100);
    a.cyan = pick(-5, 105);
    a.magenta = pick(0, 100);
    a.yellow = pick(0, 100);
    a.midtone = pick(-5, 105);
    a.curveFlags = rng() & 1;
    a.curveInLow = pick(0, 120);
    a.curveOutLow = pick(0, 120);
    a.curveInHigh = pick(0, 120);
    a.curveOutHigh = pick(0, 120);
    // About one set in four gets equal in and out values at both ends of the curve. Independent
    // draws from 121 values would hit that case about once in 14641 sets.
    if (rng() % 4 == 0) {
        a.curveInLow = a.curveOutLow;
        a.curveInHigh = a.curveOutHigh;
    }
    // These kinds can be turned into a table without a context; kind 6 is refused there.
    const int kinds[] = {2, 3, 4, 5};
    a.outputSettings.finalKind = kinds[rng() % 4];
    return a;
}

struct Pipeline : ::testing::Test {
    Module m;
    const Api& a = m.api();
    // Sends one RGB colour through DoGenTransform and returns its six outputs as integers. c and
    // adj may be null, for no ICC step and no adjustments. An ink of 65520, for example, arrives
    // as the double 255.9375.
    std::array<int64_t, 6> run(KtTransformContext* c, const KtAdjustments* adj, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t in[3] = {r, g, b};
        double out[6];
        a.DoGenTransform(c, adj, in, out);
        std::array<int64_t, 6> v{};
        for (int i = 0; i < 6; ++i) {
            v[i] = int64_t(out[i] * 256);
            // 0.00390625 is 1/256. Multiplying back must give the same double, which shows that
            // the cast above dropped no finer fraction.
            EXPECT_EQ(double(v[i]) * 0.00390625, out[i]);
        }
        return v;
    }
};

} // namespace

TEST_F(Pipeline, WithoutAdjustmentsIsInversion)
{
    auto v = run(nullptr, nullptr, 0, 128, 255);
    EXPECT_EQ(v[0], 65520);
    // A byte is widened by the factor 257: 128 becomes 32896, and the ink is 65520 - 32896 =
    // 32624.
    EXPECT_EQ(v[1], 65520 - 128 * 257);
    // 255 * 257 = 65535 lies above 65520, so the difference of -15 is clamped to 0.
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 0);
}

TEST_F(Pipeline, NeutralAdjustmentsLeaveRgb)
{
    KtAdjustments n = neutral();
    n.flags = KT_ADJ_NO_BLACK;
    for (int v = 0; v < 256; v += 5) {
        auto o = run(nullptr, &n, uint8_t(v), uint8_t(255 - v), uint8_t(v / 2));
        // The max() matters at byte value 255 alone, since 254 * 257 = 65278 is still below 65520.
        EXPECT_EQ(o[0], std::max(0, 65520 - v * 257));
        EXPECT_EQ(o[1], std::max(0, 65520 - (255 - v) * 257));
    }
}

TEST_F(Pipeline, BlackGenerationKinds)
{
    KtAdjustments n = neutral();
    n.outputSettings.finalKind = 3;
    auto o = run(nullptr, &n, 100, 100, 100);   // gray: all black
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 0);
    EXPECT_EQ(o[2], 0);
    // Each ink starts as 65520 - 25700 = 39820. As the three are equal, the whole amount moves to
    // black and nothing is left in C, M and Y.
    EXPECT_EQ(o[3], 65520 - 100 * 257);
    n.outputSettings.finalKind = 4;
    o = run(nullptr, &n, 10, 20, 30);
    // Kind 4 yields black alone, as the mean of the three inks: (62950 + 60380 + 57810) / 3 =
    // 60380.
    EXPECT_EQ(o[3], ((65520 - 2570) + (65520 - 5140) + (65520 - 7710)) / 3);
    EXPECT_EQ(o[0] + o[1] + o[2], 0);
    n.outputSettings.finalKind = 5;
    o = run(nullptr, &n, 0, 0, 0);   // 65520 = 0xFFF0 -> pure black
    EXPECT_EQ(o[3], 0xFFFF);
    EXPECT_EQ(o[0], 0);
}

TEST_F(Pipeline, SaturationZeroMakesGray)
{
    KtAdjustments n = neutral();
    n.flags = KT_ADJ_NO_BLACK | KT_ADJ_SKIP_CMY;
    n.saturation = -400;   // rescaled (-450/8)+50 = -6 -> gray
    auto o = run(nullptr, &n, 200, 100, 50);
    EXPECT_EQ(o[0], o[1]);
    EXPECT_EQ(o[1], o[2]);
    // The gray lies halfway between the largest and the smallest component, 200 and 50; the middle
    // one, 100, plays no part. (51400 + 12850) >> 1 = 32125, so the inks come to 33395.
    EXPECT_EQ(o[0], 65520 - ((200 * 257 + 50 * 257) >> 1));
}

TEST_F(Pipeline, RandomAdjustmentsMatchModel)
{
    // The fixed seed makes a failure repeatable. 400 sets with 40 colours apiece give 16000
    // comparisons, and ASSERT stops at the first mismatch, naming the set and the colour.
    std::mt19937 rng(42);
    for (int t = 0; t < 400; ++t) {
        KtAdjustments adj = random_adjustments(rng);
        for (int k = 0; k < 40; ++k) {
            uint8_t r = rng(), g = rng(), b = rng();
            auto got = run(nullptr, &adj, r, g, b);
            auto want = model::pipeline(&adj, nullptr, r, g, b);
            ASSERT_EQ(got, want) << "case " << t << " rgb " << int(r) << "," << int(g) << "," << int(b);
        }
    }
}

TEST_F(Pipeline, ThreadsWithDifferentCurvesDoNotMix)
{
    KtAdjustments a1 = neutral(), a2 = neutral();
    // The two sets differ in both curve ends and in midtone, so if the threads shared curve data,
    // one would soon get values belonging to the other.
    a1.curveInLow = 40, a1.curveOutLow = 80, a1.curveInHigh = 30, a1.curveOutHigh = 10, a1.midtone = 20;
    a2.curveInLow = 90, a2.curveOutLow = 20, a2.curveInHigh = 10, a2.curveOutHigh = 60, a2.midtone = 80;
    a1.curveFlags = 1;
    bool ok1 = true, ok2 = true;
    // The worker compares by itself and clears its own flag, which also ends its loop. The main
    // thread reads the flags after join(), so no lock is needed.
    auto worker = [&](const KtAdjustments& adj, bool& ok) {
        for (int i = 0; i < 20000 && ok; ++i) {
            // 7 and 13 are odd, so each channel passes through all 256 byte values, and the
            // colours repeat after 256 steps. The many rounds give the two threads time to
            // overlap.
            uint8_t in[3] = {uint8_t(i), uint8_t(i * 7), uint8_t(i * 13)};
            double out[6];
            a.DoGenTransform(nullptr, &adj, in, out);
            auto want = model::pipeline(&adj, nullptr, in[0], in[1], in[2]);
            for (int c = 0; c < 6; ++c)
                if (int64_t(out[c] * 256) != want[c])
                    ok = false;
        }
    };
    // std::thread copies its arguments; the wrappers make the workers use the sets and flags of
    // this function instead of copies.
    std::thread t1(worker, std::cref(a1), std::ref(ok1)), t2(worker, std::cref(a2), std::ref(ok2));
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST_F(Pipeline, WithContextMatchesModel)
{
    KtTransformContext c{};
    c.input = file_source(fixtures().srgb);
    c.output = file_source(fixtures().cmy);
    c.outputSettings.finalKind = 3;
    ASSERT_EQ(a.CreateICCTransform(&c), 1);
    model::IccModel mm;
    ASSERT_TRUE(model::make_icc(mm, fixtures().srgb, fixtures().cmy, 0, 3));
    // The lambda refers to mm, so mm must outlive icc. The model calls it where the pipeline runs
    // the ICC transform.
    model::Icc icc = [&](uint16_t r, uint16_t g, uint16_t b) { return mm(r, g, b); };
    std::mt19937 rng(7);
    for (int t = 0; t < 30; ++t) {
        KtAdjustments adj = random_adjustments(rng);
        for (int k = 0; k < 20; ++k) {
            uint8_t r = rng(), g = rng(), b = rng();
            ASSERT_EQ(run(&c, &adj, r, g, b), model::pipeline(&adj, &icc, r, g, b));
        }
    }
    a.ReleaseICCTransform(&c);
}

// ---- tables ----

namespace {
// Copies the planes out of a table, so the result stays valid after the table is released. The
// layout is a 4-byte channel count followed directly by one plane per channel, each of 17 * 17 *
// 17 = 4913 int16_t values.
std::vector<std::vector<int16_t>> planes_of(const KtTable* t)
{
    std::vector<std::vector<int16_t>> p(t->channels, std::vector<int16_t>(4913));
    const int16_t* base = reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(t) + 4);
    for (int c = 0; c < t->channels; ++c)
        std::memcpy(p[c].data(), base + c * 4913, 4913 * 2);
    return p;
}
} // namespace

TEST_F(Pipeline, TableWithoutAnythingHasThreeChannels)
{
    a.EnableCache(0);
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->channels, 3);
    EXPECT_EQ(planes_of(t), model::table(nullptr, nullptr, 3));
    // out is filled with 9 beforehand so that a write to the fourth byte would show.
    uint8_t in[3] = {0, 0, 0}, out[4] = {9, 9, 9, 9};
    a.DoTransformTable(t, in, out);
    // Input 0 gives 65520 in the pipeline, 65520 >> 2 = 16380 in the table and 16380 >> 6 = 255 as
    // a byte.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 9);   // three channels: byte 3 untouched
    // spare bytes (256 - 4 after the planes, the block being 3 * 9826 + 256) are zero
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(t);
    for (int i = 0; i < 252; ++i)
        ASSERT_EQ(raw[4 + 3 * 9826 + i], 0);
    a.ReleaseTransformTable(t);
}

TEST_F(Pipeline, TablesFromAdjustmentsMatchModel)
{
    a.EnableCache(0);
    std::mt19937 rng(99);
    for (int t = 0; t < 12; ++t) {
        KtAdjustments adj = random_adjustments(rng);
        const int kind = adj.outputSettings.finalKind;
        const bool three = adj.flags & 0x40;
        // Flag 0x40 gives three channels whatever the kind. Otherwise kinds 3 and 5 need C, M, Y
        // and K, kind 4 stores black alone, and kind 2 stays at three.
        int channels = three ? 3 : (kind == 3 || kind == 5) ? 4 : kind == 4 ? 1 : 3;
        KtTable* tab = a.CreateTransformTable(nullptr, &adj);
        ASSERT_NE(tab, nullptr);
        ASSERT_EQ(tab->channels, channels);
        ASSERT_EQ(planes_of(tab), model::table(&adj, nullptr, channels));
        a.ReleaseTransformTable(tab);
    }
}

TEST_F(Pipeline, IncorrectOutputFormatWithoutContext)
{
    KtAdjustments adj = neutral();
    // Without a context kind 6 is refused; with a six-colour output profile it is accepted, as
    // ChannelCountsFromContext shows.
    adj.outputSettings.finalKind = 6;
    EXPECT_EQ(a.CreateTransformTable(nullptr, &adj), nullptr);
    EXPECT_TRUE(m.has_report("Color Conversion Initializtion Error", "incorrect output format for color separation"));
    adj.flags = KT_ADJ_NO_BLACK;   // three channels: accepted
    KtTable* t = a.CreateTransformTable(nullptr, &adj);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->channels, 3);
    a.ReleaseTransformTable(t);
}

TEST_F(Pipeline, TableWithContextMatchesModelAndReleasesContext)
{
    a.EnableCache(0);
    KtTransformContext c{};
    c.input = file_source(fixtures().srgb);
    c.output = file_source(fixtures().cmyk);
    c.outputSettings.finalKind = 3;
    KtAdjustments adj = neutral();
    adj.brightness = 70;
    adj.midtone = 40;
    KtTable* t = a.CreateTransformTable(&c, &adj);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->channels, 4);
    // The table holds what it needs, so the context is closed again by the time the call returns
    // and needs no ReleaseICCTransform here.
    EXPECT_EQ(field(c.transform), nullptr);
    EXPECT_EQ(field(c.inputProfile), nullptr);
    model::IccModel mm;
    ASSERT_TRUE(model::make_icc(mm, fixtures().srgb, fixtures().cmyk, 0, 3));
    model::Icc icc = [&](uint16_t r, uint16_t g, uint16_t b) { return mm(r, g, b); };
    EXPECT_EQ(planes_of(t), model::table(&adj, &icc, 4));
    a.ReleaseTransformTable(t);
    // both sources of kind -1: null at once, no message
    m.clear_reports();
    c.input = none_source();
    c.output = none_source();
    EXPECT_EQ(a.CreateTransformTable(&c, &adj), nullptr);
    EXPECT_TRUE(m.reports.empty());
    // a failing context: null (which shows its message)
    c.input = file_source(fixtures().cmyk);
    c.output = file_source(fixtures().cmyk);
    EXPECT_EQ(a.CreateTransformTable(&c, &adj), nullptr);
    EXPECT_TRUE(m.has_report("Color Matching Module Error", "Input profile color space must be RGB"));
}

// The grid goes through the ICC transform in one call; every node must be
// what the pipeline gives for that colour alone, for each kind of output
// profile (RGB output turned into CMY and black-generated, CMY, CMYK, six
// colours, a device link) with and without adjustments.
TEST_F(Pipeline, TableFromContextEqualsThePipelineNodeByNode)
{
    a.EnableCache(0);
    std::mt19937 rng(18);
    // Drawn once, so the cases with adjustments share one set; a null pointer in a case means
    // none.
    const KtAdjustments adjusted = random_adjustments(rng);
    struct Case {
        fs::path in, out;
        int requested;
        const KtAdjustments* adjustments;
    } cases[] = {{fixtures().srgb, fixtures().adobe, 3, nullptr},   {fixtures().srgb, fixtures().srgb, 5, &adjusted},
                 {fixtures().srgb, fixtures().cmy, 4, &adjusted},   {fixtures().adobe, fixtures().cmyk, 3, &adjusted},
                 {fixtures().srgb, fixtures().six, 6, nullptr},     {fixtures().srgb, fixtures().link, 3, &adjusted}};
    for (const Case& k : cases) {
        KtTransformContext c{};
        c.input = file_source(k.in);
        c.output = file_source(k.out);
        c.outputSettings.finalKind = k.requested;
        KtTable* t = a.CreateTransformTable(&c, k.adjustments);
        ASSERT_NE(t, nullptr) << k.out;
        // Building the table closed the context, so it is opened a second time for the run() calls
        // below.
        ASSERT_EQ(a.CreateICCTransform(&c), 1) << k.out;
        const auto planes = planes_of(t);
        for (int node = 0; node < 4913; ++node) {
            // Red varies fastest, then green, then blue. Node 1000 is x = 14, y = 7, z = 3,
            // because 14 + 7 * 17 + 3 * 289 = 1000.
            const int x = node % 17, y = node / 17 % 17, z = node / 289;
            // Nodes lie 16 apart. The last one, 16 * 16 = 256, does not fit a byte and is taken as
            // 255.
            auto level = [](int i) { return uint8_t(i * 16 < 255 ? i * 16 : 255); };
            const std::array<int64_t, 6> v = run(&c, k.adjustments, level(x), level(y), level(z));
            for (int ch = 0; ch < t->channels; ++ch) {
                // The table stores a pipeline value divided by 4, so 65535 becomes 16383. A
                // one-channel table holds black, which the pipeline returns at index 3; the others
                // are capped at the int16_t maximum.
                const int64_t expected = t->channels == 1 ? v[3] >> 2 : std::min<int64_t>(v[size_t(ch)] >> 2, 0x7FFF);
                ASSERT_EQ(planes[size_t(ch)][size_t(node)], expected) << k.out << " node " << node << " channel " << ch;
            }
        }
        a.ReleaseICCTransform(&c);
        a.ReleaseTransformTable(t);
    }
}

TEST_F(Pipeline, ChannelCountsFromContext)
{
    a.EnableCache(0);
    struct Case {
        fs::path out;
        int requested;
        uint32_t flags;
        int channels;
    } cases[] = {{fixtures().cmyk, 0, 0, 3}, {fixtures().cmyk, 3, 0, 4}, {fixtures().cmy, 4, 0, 1},
                 {fixtures().cmy, 5, 0, 4},  {fixtures().six, 6, 0, 6},  {fixtures().cmy, 3, KT_CTX_NO_FINAL, 3}};
    for (const Case& k : cases) {
        KtTransformContext c{};
        c.input = file_source(fixtures().srgb);
        c.output = file_source(k.out);
        c.outputSettings.finalKind = k.requested;
        c.flags = k.flags;
        KtTable* t = a.CreateTransformTable(&c, nullptr);
        ASSERT_NE(t, nullptr) << k.out;
        EXPECT_EQ(t->channels, k.channels) << k.out << " " << k.requested;
        model::IccModel mm;
        ASSERT_TRUE(model::make_icc(mm, fixtures().srgb, k.out, k.flags, k.requested));
        model::Icc icc = [&](uint16_t r, uint16_t g, uint16_t b) { return mm(r, g, b); };
        EXPECT_EQ(planes_of(t), model::table(nullptr, &icc, k.channels));
        uint8_t in[3] = {30, 60, 90}, out[6] = {};
        a.DoTransformTable(t, in, out);
        if (k.channels == 1) {
            EXPECT_EQ(out[0] + out[1] + out[2], 0);
            // The single plane is black, so its value must land in byte 3 and not in byte 0.
            EXPECT_EQ(out[3], model::interp(planes_of(t)[0].data(), 30, 60, 90));
        }
        a.ReleaseTransformTable(t);
    }
}

TEST_F(Pipeline, InterpolationAndBulkMatchModel)
{
    a.EnableCache(0);
    std::mt19937 rng(5);
    // a table with the full int16 range to exercise the clamps
    for (int channels : {1, 3, 4, 6}) {
        // This table is built by hand with malloc, so it goes back through free() and not
        // ReleaseTransformTable.
        KtTable* t = static_cast<KtTable*>(std::malloc(KT_TABLE_BYTES(channels)));
        t->channels = channels;
        int16_t* p = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(t) + 4);
        // Four channels get -2000 to 17999, just past both ends of the byte range, as 17999 >> 6 =
        // 281. The subtraction may wrap in unsigned arithmetic, and the cast to int16_t brings the
        // negative value back.
        for (int i = 0; i < channels * 4913; ++i)
            p[i] = int16_t(channels == 4 ? (rng() % 20000) - 2000 : int(rng() & 0xFFFF) - 32768);
        auto planes = planes_of(t);
        std::vector<uint32_t> px(5000);
        // The top byte of a pixel is random as well and must not influence the result.
        for (auto& v : px)
            v = rng();
        for (size_t i = 100; i < 200; ++i)
            px[i] = px[99];   // a run
        std::vector<uint8_t> out(px.size() * 4);
        a.DoTransformTableBulk(t, px.data(), out.data(), int32_t(px.size()));
        for (size_t i = 0; i < px.size(); ++i) {
            uint8_t r = px[i] >> 16, g = px[i] >> 8, b = px[i];
            // Bulk output is ordered Y, M, C, K, the reverse of the plane order for the first
            // three. With one channel, plane 0 is K and the rest is 0; with six, planes 4 and 5 do
            // not appear.
            int y = channels == 1 ? 0 : model::interp(planes[2].data(), r, g, b);
            int mm = channels == 1 ? 0 : model::interp(planes[1].data(), r, g, b);
            int c = channels == 1 ? 0 : model::interp(planes[0].data(), r, g, b);
            int k = channels == 1 ? model::interp(planes[0].data(), r, g, b)
                    : channels >= 4 ? model::interp(planes[3].data(), r, g, b) : 0;
            ASSERT_EQ(out[4 * i + 0], y) << channels << " px " << i;
            ASSERT_EQ(out[4 * i + 1], mm);
            ASSERT_EQ(out[4 * i + 2], c);
            ASSERT_EQ(out[4 * i + 3], k);
            uint8_t in3[3] = {r, g, b}, o6[6] = {};
            a.DoTransformTable(t, in3, o6);
            if (channels > 1) {
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_EQ(o6[ch], model::interp(planes[ch].data(), r, g, b));
            }
        }
        std::free(t);
    }
}

TEST_F(Pipeline, NodeAndEdgeInterpolation)
{
    a.EnableCache(0);
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    const int16_t* p = reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(t) + 4);
    // 32, 64 and 160 are multiples of 16, giving node 2, 4, 10 at index 2 + 68 + 2890 = 2960, so
    // no neighbour contributes.
    uint8_t in[3] = {32, 64, 160}, out[4];
    a.DoTransformTable(t, in, out);
    EXPECT_EQ(out[0], p[2 + 17 * 4 + 289 * 10] >> 6);   // at a node: value >> 6
    a.ReleaseTransformTable(t);
}

TEST_F(Pipeline, NoTableConversions)
{
    uint8_t in[3] = {0x10, 0x20, 0x30}, out[4];
    // A null table means plain inversion, 255 - 0x10 = 0xEF, with black at 0.
    a.DoTransformTable(nullptr, in, out);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xDF);
    EXPECT_EQ(out[2], 0xCF);
    EXPECT_EQ(out[3], 0);
    // Red is in bits 16 to 23, so its inverse 0xEF comes out third, in the C position of the Y, M,
    // C, K order.
    uint32_t px = 0x00102030;
    uint8_t o4[4];
    a.DoTransformTableBulk(nullptr, &px, o4, 1);
    EXPECT_EQ(o4[0], 0xCF);
    EXPECT_EQ(o4[1], 0xDF);
    EXPECT_EQ(o4[2], 0xEF);
    EXPECT_EQ(o4[3], 0x00);
    a.DoTransformTableBulk(nullptr, &px, o4, 0);   // nothing
    a.DoTransformTableBulk(nullptr, nullptr, o4, 4);   // reported, no crash
}

// The bulk set-up families KTBB_ and KTBB2_, against the model.
#include "model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace cxt;

namespace {

// LUT entry n: a distinct, not-identity table.
std::array<uint8_t, 256> lut_of(int n)
{
    std::array<uint8_t, 256> l{};
    // The slope grows with n and n % 5 shifts the start. For n = 21 and v = 100 this gives 100 *
    // 81 / 80 = 101, plus 1, so 102; the min caps the upper end at 255.
    for (int v = 0; v < 256; ++v)
        l[v] = uint8_t(std::min(255, v * (60 + n) / 80 + n % 5));
    return l;
}

// Written in the .256 text format, so the archive parses it back into the same 256 bytes.
std::string lut_text(const std::array<uint8_t, 256>& l)
{
    std::string s = "# generated\n";
    for (int v : l)
        s += std::to_string(v) + "\n";
    return s;
}

// Entries 0 sRGB, 1 and 2 CMYK, 3..20 filler, 21..47 LUTs.
void build_archive(Module& m, const fs::path& work)
{
    KtArchive arc{};
    ASSERT_EQ(m.api().InitArcHeader(&arc, 0), 1);
    auto add = [&](const fs::path& f) { ASSERT_EQ(m.api().MoveEntry(&arc, -1, 0, (void*)f.c_str()), 1); };
    add(fixtures().srgb);
    add(fixtures().cmyk);
    add(fixtures().cmyk);
    // The first family finds its tables by entry number, so the fillers matter only for their
    // count: they push the first LUT to index 21. The archive ends up full at 48 entries.
    for (int i = 3; i <= 20; ++i) {
        write_file(work / ("filler" + std::to_string(i)), "f");
        add(work / ("filler" + std::to_string(i)));
    }
    for (int i = 21; i <= 47; ++i) {
        fs::path f = work / ("lut" + std::to_string(i) + ".256");
        write_file(f, lut_text(lut_of(i)));
        add(f);
    }
    ASSERT_EQ(arc.header.count, 48);
}

// Serves both set-up records, which share these field names. The values all differ from each
// other, so two fields swapped on the way into the library change the input to the tables.
template <class R>
void fill_adjustments(R& s)
{
    s.brightness = 60;
    s.contrast = 45;
    s.saturation = 70;
    s.red = 40;
    s.green = 55;
    s.blue = 50;
    s.midtone = 35;
    s.curveInLow = 20;
    s.curveOutLow = 30;
    s.curveInHigh = 10;
    s.curveOutHigh = 5;
    s.curveSmooth = 1;
}

// Repeats for the model the translation the library makes from a set-up record. The two must
// agree: a field missing here makes the model's table differ from the library's.
template <class R>
KtAdjustments adjustments_of(const R& s)
{
    KtAdjustments a{};
    a.flags = 0x08;
    a.brightness = s.brightness;
    a.contrast = s.contrast;
    a.saturation = s.saturation;
    a.red = s.red;
    a.green = s.green;
    a.blue = s.blue;
    a.midtone = s.midtone;
    a.curveFlags = s.curveSmooth ? 1 : 0;
    a.curveInLow = s.curveInLow;
    a.curveOutLow = s.curveOutLow;
    a.curveInHigh = s.curveInHigh;
    a.curveOutHigh = s.curveOutHigh;
    a.outputSettings.finalKind = 3;
    return a;
}

// Computes the expected output pixel apart from the library. The gray and ink pointers are
// borrowed and must outlive their use; null means that the value passes unchanged.
struct Expect {
    std::vector<std::vector<int16_t>> t0, t1;
    const uint8_t* gray = nullptr;
    const uint8_t* ink[4] = {};
    // The order counts: interpolate, apply the ink table, then complement. Channel 3 goes to the
    // top byte, followed by 0, 1 and 2. Values 10, 20, 30, 40 become 245, 235, 225, 215 and pack
    // to 0xD7F5EBE1.
    uint32_t conv(const std::vector<std::vector<int16_t>>& t, uint32_t p) const
    {
        uint8_t r = p >> 16, g = p >> 8, b = p;
        int v[4];
        for (int c = 0; c < 4; ++c) {
            v[c] = model::interp(t[c].data(), r, g, b);
            if (ink[c])
                v[c] = ink[c][v[c]];
        }
        return uint32_t(255 - v[3]) << 24 | uint32_t(255 - v[0]) << 16 | uint32_t(255 - v[1]) << 8 | uint32_t(255 - v[2]);
    }
    // The top byte of a pixel is a tag whose meaning depends on the mode. Mode 1 chooses the table
    // by it, mode 3 ignores it, and modes 2 and 4 look only for 255.
    uint32_t pixel(int mode, uint32_t p) const
    {
        uint32_t tag = p >> 24, rgb = p & 0xFFFFFF;
        if (mode == 1) {
            if (tag == 0)
                return rgb == 0xFFFFFF ? 0xFFFFFFFF : conv(t1, p);
            if (tag == 1 || tag == 2) {
                uint8_t r = p >> 16, g = p >> 8, b = p;
                // Equal components use channel 3 alone. 0x01808080 gives k = 255 - 128 = 127
                // without a gray table, and so 0x80FFFFFF.
                if (r == g && g == b) {
                    int k = gray ? gray[255 - b] : 255 - b;
                    return 0x00FFFFFFu | uint32_t(255 - k) << 24;
                }
                return conv(t0, p);
            }
            // Other tags, such as 5 and 254 in the test pixels, leave the pixel as it was.
            return tag == 255 ? 0xFFFFFFFF : p;
        }
        if (mode == 3)
            return conv(t0, p);
        // Has to come before the test for black: 0xFF000000 has black components, but its tag
        // makes it white.
        if (tag == 255 || rgb == 0xFFFFFF)
            return 0xFFFFFFFF;
        if (rgb == 0)
            return 0x00FFFFFF;
        return conv(t0, p);
    }
};

std::vector<uint32_t> test_pixels()
{
    std::mt19937 rng(11);
    std::vector<uint32_t> px;
    const uint32_t tags[] = {0, 1, 2, 5, 254, 255};
    // 30 fixed pixels pair each tag with black, white, a gray and two colours. The random ones
    // below would hardly ever hit pure black or white.
    for (uint32_t tag : tags)
        for (uint32_t rgb : {0u, 0xFFFFFFu, 0x808080u, 0x123456u, 0x00FF00u})
            px.push_back(tag << 24 | rgb);
    for (int i = 0; i < 3000; ++i)
        px.push_back((tags[rng() % 6] << 24) | (rng() & 0xFFFFFF));
    return px;
}

struct Bulk : ::testing::Test {
    Module m;
    const Api& a = m.api();
    fs::path work = temp_dir("bulk");
    void SetUp() override { build_archive(m, work); }
    void TearDown() override { fs::remove_all(work); }
    // A member and not a local, because the function stored in icc calls it through this after
    // model_table has returned.
    model::IccModel icc_model;
    model::Icc icc;
    std::vector<std::vector<int16_t>> model_table(const KtAdjustments& adj, const fs::path& out)
    {
        EXPECT_TRUE(model::make_icc(icc_model, fixtures().srgb, out, 0, 3));
        icc = [&](uint16_t r, uint16_t g, uint16_t b) { return icc_model(r, g, b); };
        return model::table(&adj, &icc, 4);
    }
};

} // namespace

TEST_F(Bulk, FirstFamilyModeZeroGrayLut)
{
    KtBulkSetup s{};
    fill_adjustments(s);
    s.mode = 0;
    s.paperType = 64;
    ASSERT_EQ(a.KTBB_Create(&s), 1);
    // Mode 0 builds no colour table; table0 holds a 256-byte gray table instead, which is why the
    // count stays 0 with the pointer set.
    EXPECT_EQ(s.tableCount, 0);
    ASSERT_NE(field(s.table0), nullptr);
    auto pos = model::tone_pos(adjustments_of(s));
    auto src = lut_of(21);
    const uint8_t* lut = reinterpret_cast<const uint8_t*>(s.table0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(lut[v], 255 - src[pos[v]]) << v;
    uint8_t gray[9] = {0, 1, 2, 100, 128, 200, 254, 255, 77};
    uint8_t want[9];
    for (int i = 0; i < 9; ++i)
        want[i] = lut[gray[i]];
    // In this mode the buffer holds single gray bytes and the count is in bytes. Nine is no
    // multiple of four, so handling it as whole pixels would show.
    a.KTBB_Convert(&s, reinterpret_cast<uint32_t*>(gray), 9);
    EXPECT_EQ(0, std::memcmp(gray, want, 9));
    a.KTBB_Release(&s);
    EXPECT_EQ(field(s.table0), nullptr);
}

TEST_F(Bulk, FirstFamilyModesOneToFour)
{
    KtBulkSetup s{};
    fill_adjustments(s);
    s.paperType = 64;
    s.resolution = 600;
    KtAdjustments adj = adjustments_of(s);
    Expect e;
    // Archive entries 1 and 2 hold the same CMYK profile, so one model table stands for both.
    e.t0 = e.t1 = model_table(adj, fixtures().cmyk);
    auto g = lut_of(23);
    std::array<uint8_t, 256> ink[4] = {lut_of(25), lut_of(26), lut_of(27), lut_of(28)};
    e.gray = g.data();
    for (int i = 0; i < 4; ++i)
        e.ink[i] = ink[i].data();
    // The same record serves all four modes, so Release has to leave it fit for the next Create;
    // the checks after it cover the counts and the first LUT pointer.
    for (int mode = 1; mode <= 4; ++mode) {
        s.mode = mode;
        ASSERT_EQ(a.KTBB_Create(&s), 1) << mode;
        EXPECT_EQ(s.tableCount, mode == 1 ? 2 : 1);
        EXPECT_EQ(s.lutCount, 5);
        ASSERT_NE(field(s.luts[0]), nullptr);
        // Slot 0 holds the gray table, archive entry 23, and slots 1 to 4 the ink tables, entries
        // 25 to 28.
        EXPECT_EQ(0, std::memcmp(field(s.luts[0]), g.data(), 256));
        EXPECT_EQ(0, std::memcmp(field(s.luts[4]), ink[3].data(), 256));
        EXPECT_EQ(field(s.luts[5]), nullptr);
        std::vector<uint32_t> px = test_pixels(), orig = px;
        a.KTBB_Convert(&s, px.data(), int32_t(px.size()));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], e.pixel(mode, orig[i])) << "mode " << mode << " pixel " << std::hex << orig[i];
        a.KTBB_Release(&s);
        EXPECT_EQ(s.tableCount, 0);
        EXPECT_EQ(s.lutCount, 0);
        EXPECT_EQ(field(s.luts[0]), nullptr);
    }
    s.mode = 9;
    EXPECT_EQ(a.KTBB_Create(&s), 0);
}

TEST_F(Bulk, FirstFamilyFailureMessage)
{
    KtBulkSetup s{};
    fill_adjustments(s);
    s.mode = 2;
    s.paperType = 7;
    s.ditherMode = 3;
    s.resolution = 1200;
    // make entry 2 (the 1200 output profile) a gray profile: the table fails
    KtArchive arc{};
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    ASSERT_EQ(a.MoveEntry(&arc, 2, 2, (void*)fixtures().gray.c_str()), 1);
    // Drops earlier reports, so the one found below must come from KTBB_Create.
    m.clear_reports();
    EXPECT_EQ(a.KTBB_Create(&s), 0);
    EXPECT_TRUE(m.has_report("Can't create Color Matching Tables\n%s",
                             "Color Mode:2\nPaper Type:7\nDither Mode:3\nResolution:1200"));
    // A failed Create leaves no half-built record behind: the pointer is null and both counts are
    // 0.
    EXPECT_EQ(field(s.table0), nullptr);
    EXPECT_EQ(s.tableCount, 0);
    EXPECT_EQ(s.lutCount, 0);
}

TEST_F(Bulk, SecondFamily)
{
    KtBulkSetup2 s{};
    fill_adjustments(s);
    s.input = file_source(fixtures().srgb);
    s.output = file_source(fixtures().cmyk);
    auto tone = lut_of(3), graysrc = lut_of(4), c = lut_of(5), y = lut_of(7);
    s.toneLut = tone.data();
    s.grayLutSource = graysrc.data();
    // Slots 1 and 3 stay null on purpose, to cover the identity table that takes the place of an
    // absent one.
    s.channelLuts[0] = c.data();
    s.channelLuts[2] = y.data();
    KtAdjustments adj = adjustments_of(s);
    auto pos = model::tone_pos(adj);

    s.mode = 0;
    ASSERT_EQ(a.KTBB2_Create(&s), 1);
    const uint8_t* l0 = reinterpret_cast<const uint8_t*>(s.table0);
    // Index 255 is a special case that reads element 0 of the source and not pos[255]. As tone[0]
    // is 3, l0[255] must be 252.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(l0[v], 255 - tone[v == 255 ? 0 : pos[v]]);
    a.KTBB2_Release(&s);

    s.mode = 1;
    ASSERT_EQ(a.KTBB2_Create(&s), 1);
    EXPECT_EQ(s.tableCount, 2);
    ASSERT_EQ(s.lutCount, 6);
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(field(s.luts[0])[v], 255 - graysrc[v == 255 ? 0 : pos[v]]);
        ASSERT_EQ(field(s.luts[1])[v], c[v]);
        ASSERT_EQ(field(s.luts[2])[v], v);   // absent: identity
        ASSERT_EQ(field(s.luts[3])[v], y[v]);
        // The mirrored complement of slot 0: luts[5][v] equals 255 - luts[0][255 - v]. The special
        // case moves with it to v = 0, where the value is graysrc[0] = 4.
        ASSERT_EQ(field(s.luts[5])[v], graysrc[v == 0 ? 0 : pos[255 - v]]);
    }
    Expect e;
    e.t0 = e.t1 = model_table(adj, fixtures().cmyk);
    // These pointers lead into the library's own tables, so the comparison has to finish before
    // KTBB2_Release. Their content was checked just above.
    e.gray = s.luts[5];
    for (int i = 0; i < 4; ++i)
        e.ink[i] = s.luts[1 + i];
    std::vector<uint32_t> px = test_pixels(), orig = px;
    a.KTBB2_Convert(&s, px.data(), int32_t(px.size()));
    for (size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(px[i], e.pixel(1, orig[i])) << std::hex << orig[i];
    a.KTBB2_Release(&s);

    // modes 2, 3, 4 convert with table 0 alone (table 1 serves mode 1 only)
    Expect e2;
    // Gray and ink stay null, because these modes build no LUTs and the interpolated values are
    // only complemented.
    e2.t0 = e.t0;
    for (int mode = 2; mode <= 4; ++mode) {
        s.mode = mode;
        ASSERT_EQ(a.KTBB2_Create(&s), 1);
        EXPECT_EQ(s.tableCount, 1);
        EXPECT_EQ(field(s.table1), nullptr);
        EXPECT_EQ(s.lutCount, 0);
        // Convert works in place, so each mode needs the untouched pixels again.
        px = orig;
        a.KTBB2_Convert(&s, px.data(), int32_t(px.size()));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], e2.pixel(mode, orig[i])) << "mode " << mode;
        a.KTBB2_Release(&s);
    }
    s.mode = 5;
    EXPECT_EQ(a.KTBB2_Create(&s), 0);
}

TEST_F(Bulk, SecondFamilyWithoutTablesOnlyReports)
{
    KtBulkSetup2 s{};
    s.mode = 1;
    uint32_t px[4] = {1, 2, 3, 4};
    // No Create came before, so there are no tables: the pixels must stay as they are and a report
    // takes the place of an error result.
    a.KTBB2_Convert(&s, px, 4);
    EXPECT_EQ(px[0], 1u);
    EXPECT_EQ(px[3], 4u);
    EXPECT_TRUE(m.has_report("", "[CM] Tables are not prepared..."));
    a.KTBB2_Convert(nullptr, px, 4);
    a.KTBB2_Convert(&s, px, 0);
    // a failing profile still returns 1 in this family; conversion then reports
    s.input = file_source(fixtures().not_icc);
    s.output = file_source(fixtures().cmyk);
    s.mode = 3;
    // The result does not tell whether a table exists; a caller learns that from table0.
    EXPECT_EQ(a.KTBB2_Create(&s), 1);
    EXPECT_EQ(field(s.table0), nullptr);
    a.KTBB2_Convert(&s, px, 4);
    EXPECT_EQ(px[2], 3u);
    // Release must also accept a record whose table was not built.
    a.KTBB2_Release(&s);
    // the first family's conversion without tables does not crash either
    KtBulkSetup s1{};
    s1.mode = 3;
    a.KTBB_Convert(&s1, px, 4);
    EXPECT_EQ(px[1], 2u);
}

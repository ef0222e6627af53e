// ICC transforms, descriptions, profile information, messages.
#include "model.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace cxt;

namespace {

// Runs ICC transforms through the module and checks them channel by channel against an independent
// model built from the same profiles. A test fills ctx with set, creates the transform, then
// compares kinds, values or reported messages. The single ctx owns whatever a successful create
// put in it, so it has to be released before set clears it for another round. Other tests cover
// profile information, profiles held in archive entries and the handling of null arguments.
struct Icc : ::testing::Test {
    Module m;
    const Api& a = m.api();
    KtTransformContext ctx{};
    void set(const fs::path& in, const fs::path& out, int requested = 0, uint32_t flags = 0)
    {
        // Wipes the pointers without releasing them, so a transform still held here would be lost.
        std::memset(&ctx, 0, sizeof ctx);
        ctx.input = file_source(in);
        // An empty path means no output profile, in which case the input profile serves as output
        // too.
        ctx.output = out.empty() ? none_source() : file_source(out);
        ctx.outputSettings.finalKind = requested;
        ctx.flags = flags;
    }
    // Runs even after a failed ASSERT. It is harmless where the test has already released ctx or
    // never created a transform, because the fields are then null.
    void TearDown() override { a.ReleaseICCTransform(&ctx); }

    // Every 7th level of the cube against the model.
    void expect_matches_model(const fs::path& in, const fs::path& out, int requested, uint32_t flags = 0)
    {
        model::IccModel mm;
        // ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(model::make_icc(mm, in, out.empty() ? "" : out.string(), flags, requested));
        EXPECT_EQ(ctx.profileKind, mm.profileKind);
        EXPECT_EQ(ctx.finalKind, mm.finalKind);
        // 4369 is 65535 / 15. Red steps by 8738 and takes 8 values up to 61166, green takes 16 and
        // blue 6, both up to 65535, which makes 768 colours.
        for (int r = 0; r < 65536; r += 4369 * 2)
            for (int g = 0; g < 65536; g += 4369)
                for (int b = 0; b < 65536; b += 4369 * 3) {
                    uint16_t in16[3] = {uint16_t(r), uint16_t(g), uint16_t(b)};
                    // Cleared for each colour because all six channels are compared, also those
                    // the output kind does not use.
                    uint16_t o[6] = {0, 0, 0, 0, 0, 0};
                    a.DoICCTransform(&ctx, in16, o);
                    auto want = mm(in16[0], in16[1], in16[2]);
                    for (int i = 0; i < 6; ++i)
                        ASSERT_EQ(o[i], want[i]) << "channel " << i << " rgb " << r << "," << g << "," << b;
                }
    }
};

} // namespace

TEST_F(Icc, NullContextFailsWithoutMessage)
{
    EXPECT_EQ(a.CreateICCTransform(nullptr), 0);
    EXPECT_TRUE(m.reports.empty());
    a.ReleaseICCTransform(nullptr);
}

TEST_F(Icc, RgbToCmykMatchesModel)
{
    set(fixtures().srgb, fixtures().cmyk, 0);
    // Requesting kind 0 leaves the choice to the profile: a CMYK profile, kind 3, gives final kind
    // 3.
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    EXPECT_NE(field(ctx.transform), nullptr);
    EXPECT_EQ(ctx.profileKind, 3);
    EXPECT_EQ(ctx.finalKind, 3);
    expect_matches_model(fixtures().srgb, fixtures().cmyk, 0);
}

TEST_F(Icc, SameProfileAsOutputGivesInvertedRgb)
{
    set(fixtures().srgb, {}, 0);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    EXPECT_EQ(ctx.profileKind, 1);
    EXPECT_EQ(ctx.finalKind, 2);
    // Both fields hold the same handle, so a release must not treat them as two separate profiles.
    EXPECT_EQ(field(ctx.inputProfile), field(ctx.outputProfile));
    expect_matches_model(fixtures().srgb, {}, 0);
    // 0xFFF0 - v (values at or above 0xFFF0 give 0)
    uint16_t white[3] = {65535, 65535, 65535}, o[6] = {};
    // By the rule above, 65535 is over the limit and gives 0, while 0x8000 would give 0x7FF0.
    a.DoICCTransform(&ctx, white, o);
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 0);
    EXPECT_EQ(o[2], 0);
}

TEST_F(Icc, RgbOutputWithBlackGeneration)
{
    for (int requested : {3, 4, 5}) {
        set(fixtures().srgb, fixtures().adobe, requested);
        ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
        EXPECT_EQ(ctx.finalKind, requested);
        expect_matches_model(fixtures().srgb, fixtures().adobe, requested);
        // Needed inside the loop, since TearDown would release only the last transform.
        a.ReleaseICCTransform(&ctx);
    }
}

TEST_F(Icc, CmyProfileWithCmykFinal)
{
    set(fixtures().srgb, fixtures().cmy, 3);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    EXPECT_EQ(ctx.profileKind, 2);
    EXPECT_EQ(ctx.finalKind, 3);
    expect_matches_model(fixtures().srgb, fixtures().cmy, 3);
}

TEST_F(Icc, CmyProfileNoFinalFlag)
{
    set(fixtures().srgb, fixtures().cmy, 4, KT_CTX_NO_FINAL);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    // The flag overrides the requested 4, and the final kind follows the CMY profile instead.
    EXPECT_EQ(ctx.finalKind, 2);
    expect_matches_model(fixtures().srgb, fixtures().cmy, 4, KT_CTX_NO_FINAL);
}

TEST_F(Icc, SixColourProfile)
{
    for (int requested : {0, 6}) {
        set(fixtures().srgb, fixtures().six, requested);
        ASSERT_EQ(a.CreateICCTransform(&ctx), 1) << requested;
        EXPECT_EQ(ctx.profileKind, 6);
        EXPECT_EQ(ctx.finalKind, 6);
        expect_matches_model(fixtures().srgb, fixtures().six, requested);
        a.ReleaseICCTransform(&ctx);
    }
}

TEST_F(Icc, DeviceLinkIsUsedAlone)
{
    set(fixtures().srgb, fixtures().link, 0);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    EXPECT_EQ(ctx.profileKind, 3);
    expect_matches_model(fixtures().srgb, fixtures().link, 0);
    // the input profile must still open and be RGB
    a.ReleaseICCTransform(&ctx);
    set(fixtures().cmyk, fixtures().link, 0);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
    EXPECT_TRUE(m.has_report("Color Matching Module Error", "Input profile color space must be RGB"));
}

TEST_F(Icc, PerceptualOnlyProfileFallsBack)
{
    // ps_cmyk.icc has perceptual tables only: relative colorimetric is not
    // "supported", yet the transform is built by falling back
    set(fixtures().srgb, fixtures().ps_cmyk, 0);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    expect_matches_model(fixtures().srgb, fixtures().ps_cmyk, 0);
}

TEST_F(Icc, ArgyllRgbAsInput)
{
    set(fixtures().argyll_srgb, fixtures().cmy, 5);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    expect_matches_model(fixtures().argyll_srgb, fixtures().cmy, 5);
}

TEST_F(Icc, CmykWithBlackOnlyIsInvalidFinal)
{
    set(fixtures().srgb, fixtures().cmyk, 4);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
    EXPECT_TRUE(m.has_report("Color Matching Module Error", "invalid final output data format"));
    // A failed create leaves nothing behind to release, so the context can be filled again at
    // once.
    EXPECT_EQ(field(ctx.transform), nullptr);
    EXPECT_EQ(field(ctx.inputProfile), nullptr);
    EXPECT_EQ(field(ctx.outputProfile), nullptr);
}

TEST_F(Icc, SixColourWithCmyFinalIsInvalidProfile)
{
    set(fixtures().srgb, fixtures().six, 2);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
    // The message differs from that for CMYK with kind 4: there the final format is rejected, here
    // the profile's.
    EXPECT_TRUE(m.has_report("Color Matching Module Error", "invalid profile output format"));
}

TEST_F(Icc, GrayOutputRefused)
{
    set(fixtures().srgb, fixtures().gray, 0);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
    EXPECT_EQ(ctx.profileKind, 0);
    EXPECT_EQ(ctx.finalKind, 0);
    EXPECT_TRUE(m.has_report("Color Matching Module Error", "Output profile color space must be CMY, CMYK or 6CLR"));
}

TEST_F(Icc, NonIccProfileFailsWithEngineAndEmptyMessage)
{
    set(fixtures().not_icc, fixtures().cmyk, 0);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
    EXPECT_TRUE(m.has_report("Color Matching Module Error", ""));
    bool engine = false;
    // Looks for the engine's report anywhere in the list and checks only the start of its text, so
    // neither the order of reports nor the error number is fixed.
    for (const Report& r : m.reports)
        if (r.caption == "ICC Conversion Engine" && r.text.rfind("Error #", 0) == 0 &&
            r.kind == (KT_MSG_ERROR | KT_MSG_TASKMODAL))
            engine = true;
    EXPECT_TRUE(engine);
    set("/nonexistent/profile.icc", fixtures().cmyk, 0);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
}

TEST_F(Icc, ReleaseTwiceIsHarmless)
{
    set(fixtures().srgb, fixtures().cmyk, 0);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    a.ReleaseICCTransform(&ctx);
    a.ReleaseICCTransform(&ctx);
    EXPECT_EQ(field(ctx.transform), nullptr);
    EXPECT_EQ(ctx.profileKind, 3);   // kinds and descriptions stay
    EXPECT_NE(ctx.inputDescription[0], '\0');
}

TEST_F(Icc, DescriptionsFollowTheOneXRules)
{
    set(fixtures().named, fixtures().cmyk, 0);
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    // name: "Model 7 - Korvane"; info: "A\r\n\r\n\r\nB", copyright, white point, path
    std::string d = ctx.inputDescription;
    // Line breaks in a row collapse into one: the info text "A\r\n\r\n\r\nB" comes out as
    // "A\r\nB".
    EXPECT_EQ(d.rfind("Model 7 - Korvane\r\nA\r\nB\r\nNo copyright\r\n", 0), 0u) << d;
    EXPECT_EQ(d.find("\r\n\r\n"), std::string::npos);
    EXPECT_NE(d.find(fixtures().named.string()), std::string::npos);
    EXPECT_NE(d.back(), '\n');
    EXPECT_LE(std::strlen(ctx.outputDescription), 255u);
}

TEST_F(Icc, ProfileInfoOfFiles)
{
    KtProfileInfo info{};
    KtProfileSource s = file_source(fixtures().ps_cmyk);
    ASSERT_EQ(a.GetProfileInfo(&s, &info), 1);
    EXPECT_EQ(info.colorSpace, 3);
    // Size stays 0 for a profile named by path; one read from an archive entry reports its length
    // in bytes.
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.perceptualSupported, 1);
    EXPECT_EQ(info.relativeSupported, 0);   // ps_cmyk.icc has perceptual tables only
    s = file_source(fixtures().srgb);
    ASSERT_EQ(a.GetProfileInfo(&s, &info), 1);
    EXPECT_EQ(info.colorSpace, 1);
    EXPECT_EQ(info.headerIntent, 2);   // perceptual
    s = file_source(fixtures().gray);
    ASSERT_EQ(a.GetProfileInfo(&s, &info), 1);
    // Gray can be described here although CreateICCTransform refuses it as output.
    EXPECT_EQ(info.colorSpace, 7);
    s = file_source(fixtures().cmy);
    ASSERT_EQ(a.GetProfileInfo(&s, &info), 1);
    EXPECT_EQ(info.colorSpace, 2);
    EXPECT_EQ(std::string(info.description).rfind("Generated CMY printer\r\nGenerated CMY printer\r\nWhite", 0), 0u)
        << info.description;
    s = file_source(fixtures().six);
    ASSERT_EQ(a.GetProfileInfo(&s, &info), 1);
    EXPECT_EQ(info.colorSpace, 6);
    s = file_source(fixtures().not_icc);
    m.clear_reports();
    EXPECT_EQ(a.GetProfileInfo(&s, &info), 0);
    EXPECT_EQ(a.GetProfileInfo(nullptr, &info), 0);
}

TEST_F(Icc, ProfileFromArchiveEntry)
{
    KtArchive arc{};
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    ASSERT_EQ(a.MoveEntry(&arc, 0, 0, (void*)fixtures().srgb.c_str()), 1);
    // Position 9 lies past the end of an archive with one entry, so the profile is appended and
    // becomes entry 1, as the size check below confirms.
    ASSERT_EQ(a.MoveEntry(&arc, 9, 0, (void*)fixtures().cmyk.c_str()), 1);
    KtProfileInfo info{};
    KtProfileSource s = entry_source(1);
    ASSERT_EQ(a.GetProfileInfo(&s, &info), 1);
    EXPECT_EQ(info.size, int32_t(fs::file_size(fixtures().cmyk)));
    EXPECT_EQ(info.colorSpace, 3);
    // mapped source through the archive's map
    arc.header.map[5][1] = 1;
    // The second call, with 1, follows the edit of the map and keeps the entries, which the
    // transform below still reads. Id 5 with subIndex 1 now leads to entry 1.
    ASSERT_EQ(a.InitArcHeader(&arc, 1), 1);
    KtProfileSource mapped{};
    mapped.kind = 2;
    mapped.u.entry.id = 5;
    mapped.u.entry.subIndex = 1;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.input = entry_source(0);
    ctx.output = mapped;
    ASSERT_EQ(a.CreateICCTransform(&ctx), 1);
    EXPECT_EQ(ctx.inputSize, int32_t(fs::file_size(fixtures().srgb)));
    EXPECT_EQ(ctx.outputSize, int32_t(fs::file_size(fixtures().cmyk)));
    // A profile from an entry is held in memory owned by the context until the release.
    EXPECT_NE(field(ctx.inputMemory), nullptr);
    a.ReleaseICCTransform(&ctx);
    EXPECT_EQ(field(ctx.inputMemory), nullptr);
    // a missing entry: no profile, failure
    ctx.input = entry_source(7);
    EXPECT_EQ(a.CreateICCTransform(&ctx), 0);
}

TEST_F(Icc, NullArgumentsAreReportedNotCrashing)
{
    uint16_t in[3] = {1, 2, 3}, out[6] = {};
    a.DoICCTransform(nullptr, in, out);
    KtTransformContext idle{};
    // A context without a transform is reported as an argument error, just like a null one.
    a.DoICCTransform(&idle, in, out);
    EXPECT_GE(m.reports.size(), 2u);
    for (const Report& r : m.reports)
        EXPECT_EQ(r.kind, KT_MSG_ARGUMENT);
}

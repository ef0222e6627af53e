// The AVI reader and the animation control: the clips of the fuzz corpus
// read and decode, and files that lie about their sizes are refused with a
// reason instead of being read past their end.
#include "wizard_fixture.h"

#include "wizard/controls/animation_control.h"
#include "wizard/controls/avi_reader.h"

#include <cstring>
#include <iterator>

namespace {

std::string CorpusClip(const char* name)
{
    std::ifstream in(std::string(AVI_CORPUS) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void PutLe32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Offset of the payload of the first chunk with this id.
size_t PayloadOf(const std::string& bytes, const char* id)
{
    const size_t at = bytes.find(id);
    EXPECT_NE(at, std::string::npos) << id;
    return at + 8;
}

TEST(AviClip, CorpusClipsReadAndDecode)
{
    const struct {
        const char* file;
        int width, height;
        size_t frames;
    } cases[] = {
        {"rle8.avi", 8, 8, 3},
        {"uncompressed8.avi", 7, 8, 3},  // rows padded to four bytes
        {"truecolour24.avi", 2, 2, 1},
        {"rle8_escapes.avi", 8, 8, 2},  // skips, literal runs, a dropped frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CAviClip clip;
        ASSERT_TRUE(clip.Read(CorpusClip(c.file))) << clip.Error();
        EXPECT_EQ(clip.Width(), c.width);
        EXPECT_EQ(clip.Height(), c.height);
        EXPECT_EQ(clip.FrameCount(), c.frames);
        EXPECT_EQ(clip.IntervalMs(), 100);  // 10 frames a second
        QImage canvas = clip.NewCanvas();
        for (size_t i = 0; i < clip.FrameCount(); ++i)
            EXPECT_TRUE(clip.DecodeFrame(i, canvas)) << clip.Error();
    }
}

TEST(AviClip, PixelsLandWhereTheFormatPutsThem)
{
    CAviClip colour;
    ASSERT_TRUE(colour.Read(CorpusClip("truecolour24.avi")));
    QImage canvas = colour.NewCanvas();
    ASSERT_TRUE(colour.DecodeFrame(0, canvas));
    // The first stored row is the bottom one, each pixel blue, green, red.
    EXPECT_EQ(canvas.pixel(0, 1), qRgb(2, 1, 0));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(11, 10, 9));

    // rle8_escapes: a skip to (3, 2), a run of five 1s, the end of the line,
    // a literal 1 2 3 4, the end of the picture; rows count from the bottom
    // and the pixels skipped keep index 0.
    CAviClip escapes;
    ASSERT_TRUE(escapes.Read(CorpusClip("rle8_escapes.avi")));
    QImage indexed = escapes.NewCanvas();
    ASSERT_TRUE(escapes.DecodeFrame(0, indexed));
    const int row = 8 - 1 - 2;
    EXPECT_EQ(indexed.pixelIndex(2, row), 0);
    for (int x = 3; x < 8; ++x)
        EXPECT_EQ(indexed.pixelIndex(x, row), 1) << x;
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(indexed.pixelIndex(x, row - 1), x + 1) << x;
    EXPECT_EQ(indexed.pixelIndex(4, row - 1), 0);
}

struct Patch {
    const char* id;  // the chunk whose payload is patched
    int delta;       // from the payload's start; -4 is the chunk's size
    uint32_t value;
};

std::string Patched(std::string bytes, std::initializer_list<Patch> patches)
{
    for (const Patch& patch : patches)
        PutLe32(bytes, PayloadOf(bytes, patch.id) + patch.delta, patch.value);
    return bytes;
}

TEST(AviClip, BadClipsAreRefusedWithAReason)
{
    const std::string good = CorpusClip("rle8.avi");
    // Everything up to the movie list, with the RIFF size fitted to it.
    std::string noFrames = good.substr(0, good.find("LIST", PayloadOf(good, "strf")));
    PutLe32(noFrames, 4, static_cast<uint32_t>(noFrames.size() - 8));
    // A RIFF size too small for its own form type: the file ends, by its
    // own word, before the first chunk.
    std::string tinyRiff = good;
    PutLe32(tinyRiff, 4, 2);
    std::string zeroRiff = good;
    PutLe32(zeroRiff, 4, 0);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"truncated", CorpusClip("truncated.avi")},
        {"RIFF size below its form type", tinyRiff},
        {"RIFF size of zero", zeroRiff},
        {"frame chunk larger than the file", Patched(good, {{"00dc", -4, 0xFFFFFFF0u}})},
        {"list larger than its parent", Patched(good, {{"LIST", -4, 0x7FFFFFF0u}})},
        {"huge width", Patched(good, {{"strf", 4, 100000}})},
        {"huge picture", Patched(good, {{"strf", 4, 4096}, {"strf", 8, 4096}})},
        {"zero height", Patched(good, {{"strf", 8, 0}})},
        {"palette longer than its chunk", Patched(good, {{"strf", 32, 200}})},
        {"unsupported bit count", Patched(good, {{"strf", 12, 16u << 16 | 1}})},
        {"no frames", noFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAviClip clip;
        EXPECT_FALSE(clip.Read(c.bytes));
        EXPECT_FALSE(clip.Error().empty());
    }
}

TEST(AviClip, FramesShorterThanTheirPictureFailToDecode)
{
    // An uncompressed clip that claims twice its height.
    std::string tall = CorpusClip("uncompressed8.avi");
    PutLe32(tall, PayloadOf(tall, "strf") + 8, 16);
    CAviClip clip;
    ASSERT_TRUE(clip.Read(tall)) << clip.Error();
    QImage canvas = clip.NewCanvas();
    EXPECT_FALSE(clip.DecodeFrame(0, canvas));
    EXPECT_EQ(clip.Error(), "frame 0: its data is shorter than its picture");

    // An RLE8 literal run that promises more bytes than the frame holds.
    std::string rle = CorpusClip("rle8_escapes.avi");
    const size_t frame = PayloadOf(rle, "00dc");
    rle[frame + 9] = static_cast<char>(200);
    ASSERT_TRUE(clip.Read(rle));
    canvas = clip.NewCanvas();
    EXPECT_FALSE(clip.DecodeFrame(0, canvas));
    EXPECT_EQ(clip.Error(), "frame 0: its data ends inside a literal run");
}

class AnimationTest : public WizardTest {};

TEST_F(AnimationTest, PlaysTheDemoClipWithItsBackgroundLeftOut)
{
    Start("[NORMAL.A]\n");
    std::ifstream in(std::string(DEMO_PACKAGE) + "/data/Animation/Search.avi", std::ios::binary);
    WriteFile("C:\\pkg\\data\\Search.avi", std::string((std::istreambuf_iterator<char>(in)), {}));
    QWidget page;
    CAnimationControl animation(*log_, &page);
    ASSERT_TRUE(animation.Open("C:\\pkg\\data\\Search.avi"));
    animation.Play();
    EXPECT_TRUE(animation.IsPlaying());
    EXPECT_EQ(animation.Clip().FrameCount(), 12u);
    EXPECT_EQ(animation.Clip().IntervalMs(), 100);
    EXPECT_EQ(animation.Frame().size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(animation.Frame().pixel(0, 0)), 0);   // background
    EXPECT_EQ(qAlpha(animation.Frame().pixel(24 + 16, 24)), 255);  // a dot
}

TEST_F(AnimationTest, ABadClipIsLoggedAndShowsNothing)
{
    Start("[NORMAL.A]\n");
    std::string lying = CorpusClip("rle8.avi");
    PutLe32(lying, PayloadOf(lying, "strf") + 4, 100000);
    WriteFile("C:\\pkg\\data\\Bad.avi", lying);
    QWidget page;
    CAnimationControl animation(*log_, &page);
    EXPECT_FALSE(animation.Open("C:\\pkg\\data\\Bad.avi"));
    animation.Play();
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_TRUE(animation.Frame().isNull());
    EXPECT_TRUE(Logged("Animation [C:\\pkg\\data\\Bad.avi]: picture size 100000 x 8 is out of bounds"));
    EXPECT_FALSE(animation.Open("C:\\pkg\\data\\Missing.avi"));
    EXPECT_TRUE(Logged("Animation [C:\\pkg\\data\\Missing.avi]: the clip cannot be read"));
}

}  // namespace

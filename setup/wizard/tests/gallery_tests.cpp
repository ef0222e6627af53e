// The gallery of the demo package: every page drawn in English and in
// Arabic, text drawn on each, and the Arabic pages mirrored.
#include "machine/testing/temp_root.h"
#include "wizard/gallery/gallery.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstdlib>
#include <set>

namespace {

// The light pixels of the title text in the page's blue header band,
// counted in each half of the page.
struct HalfCounts {
    int left = 0;
    int right = 0;
};

HalfCounts TitleTextPixels(const QImage& page)
{
    HalfCounts counts;
    for (int y = 12; y < 40; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y).lightness() > 200)
                ++(x < page.width() / 2 ? counts.left : counts.right);
    return counts;
}

int ColourCount(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// The dark pixels of the first row of the network printer list.
int FirstListRowPixels(const QImage& page)
{
    int dark = 0;
    for (int y = 130; y < 145; ++y)
        for (int x = 24; x < page.width() - 24; ++x)
            if (page.pixelColor(x, y).lightness() < 100)
                ++dark;
    return dark;
}

// The header pixels, outside the text, whose colour differs from the band
// at the same column above the texts: a box drawn behind a text.
int BoxPixelsInTheHeader(const QImage& page)
{
    int boxed = 0;
    for (int y : {13, 45, 46})
        for (int x = 0; x < page.width(); ++x) {
            const QColor shown = page.pixelColor(x, y);
            const QColor band = page.pixelColor(x, 6);
            if (shown.lightness() < 150 && std::abs(shown.blue() - band.blue()) + std::abs(shown.green() - band.green()) > 12)
                ++boxed;
        }
    return boxed;
}

TEST(Gallery, EveryPageOfTheDemoIsDrawnInEnglishAndMirroredInArabic)
{
    TempDir output;
    const std::vector<GalleryPicture> pictures = RenderGallery(DEMO_PACKAGE, output.dir());
    std::set<std::string> languages;
    const QImage* welcome[2] = {nullptr, nullptr};  // English, Arabic
    for (const GalleryPicture& picture : pictures) {
        languages.insert(picture.language + (picture.rightToLeft ? "-rtl" : ""));
        EXPECT_TRUE(std::filesystem::exists(picture.file)) << picture.file;
        // More than a plain background: controls and text were drawn.
        EXPECT_GT(ColourCount(picture.image), 20) << picture.language << " " << picture.section;
        if (picture.section == "NORMAL.WELCOME")
            welcome[picture.rightToLeft ? 1 : 0] = &picture.image;
    }
    EXPECT_EQ(languages, (std::set<std::string>{"EN", "AB-rtl"}));
    EXPECT_FALSE(std::filesystem::exists(output.dir() / "GR"));
    EXPECT_EQ(pictures.size() % 2, 0u);
    ASSERT_TRUE(welcome[0] && welcome[1]);
    const HalfCounts english = TitleTextPixels(*welcome[0]);
    const HalfCounts arabic = TitleTextPixels(*welcome[1]);
    EXPECT_GT(english.left, 50);  // "Welcome" at the reading start
    EXPECT_GT(english.left, 4 * english.right);
    EXPECT_GT(arabic.right, 50);  // and its Arabic title at the right
    EXPECT_GT(arabic.right, 4 * arabic.left);
}

// The network list is entered as a user meets it: it shows the simulated
// printer the package's helpers find; and the header band runs on behind
// the title and the product name in both directions.
TEST(Gallery, TheNetworkListShowsTheFoundPrinterAndTheHeaderHasNoBoxes)
{
    TempDir output;
    const std::vector<GalleryPicture> pictures = RenderGallery(DEMO_PACKAGE, output.dir());
    int networkLists = 0;
    for (const GalleryPicture& picture : pictures) {
        SCOPED_TRACE(picture.language + " " + picture.section);
        if (picture.section == "SELECT_NET_PRINTER.LIST") {
            ++networkLists;
            EXPECT_GT(FirstListRowPixels(picture.image), 30);
        }
        if (picture.section != "INIT_WINDOW")
            EXPECT_LT(BoxPixelsInTheHeader(picture.image), 20);  // a glyph's edge, never a box
    }
    EXPECT_EQ(networkLists, 2);
}

}  // namespace

// What a page shows where: right-to-left pages mirrored, pictures with
// their transparent colour, and the wizard driven from a worker thread.
#include "wizard_fixture.h"

#include "wizard/controls/picture_control.h"
#include "wizard/progress_window.h"

#include <QImage>
#include <QLabel>

#include <thread>

namespace {

// The 400 x 300 white page and the explicit positions let the tests below work out expected places
// and pixel colours by hand. BITMAP.LOGO has no SIZE, so its size can only come from the picture
// itself, and NORMAL.TWO is an empty page for the worker thread to open.
const char* const kConfigure = R"([DLG_COMMON]
DLG_RECT       = 0, 0, 400, 300
DLG_BACK_COLOR = 0x00FFFFFF

[NORMAL.ONE]
NUM_OF_OBJ = 4
OBJ_0      = BUTTON.CANCEL
OBJ_1      = GRADIENTRECT.BAND
OBJ_2      = BITMAP.LOGO
OBJ_3      = STATIC.LABEL

[NORMAL.TWO]

[BUTTON.CANCEL]
NAME     = Cancel
POSITION = 200, 260
SIZE     = 90, 26
CMD_TYPE = CT_DLG_CANCEL

[GRADIENTRECT.BAND]
POSITION    = 0, 0
SIZE        = 400, 20
START_COLOR = 255, 0, 0
END_COLOR   = 0, 0, 255

[BITMAP.LOGO]
NAME        = LOGO
POSITION    = 20, 100
TRANS_COLOR = 255, 0, 255

[STATIC.LABEL]
NAME     = Label
POSITION = 20, 200
SIZE     = 200, 20
)";

class LayoutTest : public WizardTest {
protected:
    // A 40 x 40 red picture with a 20 x 20 square of the key colour inside.
    static void WriteLogo()
    {
        QImage logo(40, 40, QImage::Format_RGB32);
        logo.fill(Qt::red);
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 30; ++x)
                logo.setPixelColor(x, y, QColor(255, 0, 255));
        // The package path is turned into one on the host, and its folders are made first because
        // QImage::save does not create them.
        const std::filesystem::path path = machine::ToHostPath("C:\\pkg\\data\\Bitmaps\\LOGO.bmp");
        std::filesystem::create_directories(path.parent_path());
        // A failed ASSERT in a helper returns from the helper only, so the calling test still goes
        // on to its own checks.
        ASSERT_TRUE(logo.save(QString::fromStdString(path.string()), "BMP"));
    }
    QImage PageImage() const { return Current()->grab().toImage(); }
};

TEST_F(LayoutTest, PictureTakesItsBitmapsSizeAndLetsThePageShowThroughItsKeyColour)
{
    Start(kConfigure);
    WriteLogo();
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    auto* logo = Control<CPictureControl>("BITMAP.LOGO");
    ASSERT_NE(logo, nullptr);
    // Place from POSITION, 40 x 40 from the bitmap.
    EXPECT_EQ(logo->geometry(), QRect(20, 100, 40, 40));
    const QImage page = PageImage();
    // Page point (22, 102) is point (2, 2) of the picture, in its red border; (40, 120) is (20,
    // 20), inside the key-coloured square that spans 10 to 29.
    EXPECT_EQ(page.pixelColor(22, 102), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(40, 120), QColor(Qt::white));  // the key colour shows the page
}

TEST_F(LayoutTest, RightAlignMirrorsPositionsLabelsAndGradients)
{
    Start(kConfigure, "RIGHT_ALIGN = 1\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    EXPECT_EQ(Current()->layoutDirection(), Qt::RightToLeft);
    // The distance to the right edge becomes the distance to the left one: 400 - 200 - 90 = 110.
    EXPECT_EQ(Control("BUTTON.CANCEL")->geometry(), QRect(400 - 200 - 90, 260, 90, 26));
    EXPECT_TRUE(Control<QLabel>("STATIC.LABEL")->alignment().testFlag(Qt::AlignRight));
    const QImage page = PageImage();
    // The gradient starts at the reading start: the right edge.
    EXPECT_GT(page.pixelColor(398, 10).red(), 200);
    EXPECT_GT(page.pixelColor(1, 10).blue(), 200);
}

TEST_F(LayoutTest, LeftToRightPagesKeepTheirPositions)
{
    Start(kConfigure);
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    EXPECT_EQ(Control("BUTTON.CANCEL")->geometry(), QRect(200, 260, 90, 26));
    // The same point is blue on the mirrored page.
    EXPECT_GT(PageImage().pixelColor(1, 10).red(), 200);
}

TEST_F(LayoutTest, WorkerThreadsOpenPagesAndPostMessagesThroughThePort)
{
    Start(kConfigure);
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    // Atomic because this thread polls it while the worker runs; the plain bool beside it is read
    // only after the join.
    std::atomic<bool> done{false};
    bool opened = false;
    std::thread worker([&]() {
        opened = port_.OpenPage("NORMAL.TWO");  // a blocking call into the GUI thread
        port_.PostToPage(0x7F4, 0, "Working");  // the page's description
        done = true;
    });
    // The worker's OpenPage waits for this thread, so joining without handling events first would
    // block both for good.
    while (!done)
        ProcessEvents();
    worker.join();
    // The description was only posted, so it may still be queued when the worker ends.
    ProcessEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(CurrentSection(), "NORMAL.TWO");
    EXPECT_EQ(Control<QLabel>("description")->text(), "Working");
}

}  // namespace

namespace {

class ProgressWindowTest : public WizardTest {};

TEST_F(ProgressWindowTest, BarStandsWhereConfiguredAndAdvancesByTheSharePerStep)
{
    Start(R"([CHANGE_LANG_WIN]
CAPTION      = Please wait
DLG_RECT     = 0, 0, 360, 110
PROGRESS_BAR = FIXED.WAIT_PROGRESS

[FIXED.WAIT_PROGRESS]
POSITION = 20, 60
SIZE     = 320, 18
)");
    EXPECT_FALSE(port_.ShowProgressWindow("NO_SUCH_WINDOW"));
    ASSERT_TRUE(port_.ShowProgressWindow("CHANGE_LANG_WIN"));
    CProgressWindow* window = wizard_->ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Please wait");
    EXPECT_EQ(window->TemplateControl(CProgressWindow::kProgressBarId)->geometry(), QRect(20, 60, 320, 18));
    // A share of 90 spread over three steps: the three calls with zeros that follow bring the bar
    // to 90, 30 for each if shared evenly.
    window->Step(90, 3);
    for (int i = 0; i < 3; ++i)
        window->Step(0, 0);
    EXPECT_EQ(window->Value(), 90);
    // The window pointer must not be used after this call, since the wizard gives the window up.
    port_.CloseProgressWindow();
    EXPECT_EQ(wizard_->ProgressWindow(), nullptr);
}

}  // namespace

// Pages built from a small configure file: objects found by their section
// names at their configured places, BASE_ON for pages and objects, the
// template controls by id, and what the configuration leaves out.
#include "wizard_fixture.h"

#include "wizard/controls/link_control.h"
#include "wizard/page_config.h"
#include "wizard/pages/install_page.h"

#include <QLabel>
#include <QPushButton>

namespace {

const char* const kConfigure = R"([INSTALL_START_INFO]
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.ONE

[DLG_COMMON]
CAPTION        = KV Setup
DLG_RECT       = 0, 0, 400, 300
DLG_BACK_COLOR = 0x00C0FFEE

[PAGE.BASE]
NUM_OF_OBJ  = 4
OBJ_0       = STATIC.TITLE
OBJ_2       = BUTTON.CANCEL
NORMAL_DESC = FIXED.DESC

[NORMAL.ONE]
BASE_ON = PAGE.BASE
OBJ_3   = BUTTON.NEXT

[NORMAL.TWO]
BASE_ON      = PAGE.BASE
CAPTION      = Second page
DLG_RECT     = 0, 0, 500, 350
DLG_POS_TYPE = free
NUM_OF_OBJ   = 7
OBJ_3        = BUTTON.BACK
OBJ_4        = BUTTON.MISSING_PROGRAM
OBJ_5        = LINK.HELP
OBJ_6        = STATIC.FITTED

[FIXED.DESC]
NAME     = What this page is for
POSITION = 20, 40
SIZE     = 300, 18

[STATIC.TITLE]
NAME     = Welcome
POSITION = 20, 12
SIZE     = 300, 24

[STATIC.FITTED]
NAME     = Fits its text
POSITION = 20, 100

[BUTTON.BASE]
POSITION = 300, 260
SIZE     = 90, 26

[BUTTON.NEXT]
BASE_ON    = BUTTON.BASE
NAME       = Next
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.TWO

[BUTTON.CANCEL]
BASE_ON  = BUTTON.BASE
POSITION = 200, 260
NAME     = Cancel
CMD_TYPE = CT_DLG_CANCEL

[BUTTON.BACK]
NAME     = Back
POSITION = 100, 260
SIZE     = 90, 26
CMD_TYPE = CT_DLG_BACK

[BUTTON.MISSING_PROGRAM]
NAME       = Run
POSITION   = 20, 260
SIZE       = 60, 26
CMD_TYPE   = CT_EXE_FILE_WAIT
CMD_PARAM1 = .\data\missing.exe

[LINK.HELP]
NAME       = Help
POSITION   = 20, 200
SCRIPT     = Opens the help
TOOLTIP    = The help pages
CMD_TYPE   = CT_OPEN_URL
CMD_PARAM1 = mailto:help@kv.invalid
)";

class PageTest : public WizardTest {};

TEST_F(PageTest, ObjectsStandAtTheirConfiguredPlacesUnderTheirSectionNames)
{
    Start(kConfigure);
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    ASSERT_EQ(CurrentSection(), "NORMAL.ONE");
    EXPECT_EQ(Current()->objectName(), "NORMAL.ONE");

    struct Expected {
        const char* name;
        QRect where;
    };
    // From the base page: the title and Cancel (OBJ_1 is a gap); from the
    // page: Next, which takes its place from its base object.
    for (const Expected& expected : {Expected{"STATIC.TITLE", QRect(20, 12, 300, 24)},
                                     Expected{"BUTTON.CANCEL", QRect(200, 260, 90, 26)},
                                     Expected{"BUTTON.NEXT", QRect(300, 260, 90, 26)}}) {
        QWidget* control = Control(expected.name);
        ASSERT_NE(control, nullptr) << expected.name;
        EXPECT_EQ(control->geometry(), expected.where) << expected.name;
        EXPECT_TRUE(control->isVisible()) << expected.name;
    }
    // The button's text is checked through its accessible name.
    EXPECT_EQ(Control<QPushButton>("BUTTON.NEXT")->accessibleName(), "Next");
    EXPECT_EQ(Control<QLabel>("description")->text(), "What this page is for");
    EXPECT_EQ(wizard_->windowTitle(), "KV Setup");
    EXPECT_EQ(wizard_->objectName(), "KV Installer Installer Program");
    // The program's dialog colour, a COLORREF number: 0x00BBGGRR.
    EXPECT_EQ(Current()->grab().toImage().pixelColor(390, 100), QColor(0xEE, 0xFF, 0xC0));
}

TEST_F(PageTest, ObjectsWhoseProgramIsMissingAreLeftOutAndTextsFitThemselves)
{
    Start(kConfigure);
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.TWO"));
    // No test file is written for .\data\missing.exe, so the button that would run it is not
    // created at all, rather than shown disabled.
    EXPECT_EQ(Control("BUTTON.MISSING_PROGRAM"), nullptr);
    QWidget* fitted = Control("STATIC.FITTED");
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->pos(), QPoint(20, 100));
    // Without a SIZE the width is that of the text in the control's own font plus 10, so the
    // expected value is measured and not fixed.
    EXPECT_EQ(fitted->width(), fitted->fontMetrics().horizontalAdvance("Fits its text") + 10);
}

TEST_F(PageTest, ConfigurationReadsPageBaseAndCommonSections)
{
    Start(kConfigure);
    // The configuration is read directly here, with no page built. The same object then reads a
    // second section, which must replace what the first one left: the caption and the own
    // rectangle of NORMAL.TWO may not show up in NORMAL.ONE.
    CPageConfig config(*env_, *commands_);
    ASSERT_TRUE(config.Read("NORMAL.TWO"));
    EXPECT_EQ(config.Caption(), "Second page");
    EXPECT_EQ(config.PositionType(), kPositionFree);  // "free" in lower case
    EXPECT_TRUE(config.OwnRect());
    EXPECT_EQ(config.Rect()->right, 500);

    ASSERT_TRUE(config.Read("NORMAL.ONE"));
    EXPECT_EQ(config.Caption(), "KV Setup");  // from DLG_COMMON
    EXPECT_FALSE(config.OwnRect());
    // Cancel comes from the base page and Next from the page itself; the one static is the title.
    // FIXED.DESC is named by NORMAL_DESC, not by an OBJ_ key, and is not counted.
    EXPECT_EQ(config.Objects(ObjectKind::Button).size(), 2u);
    EXPECT_EQ(config.Objects(ObjectKind::Static).size(), 1u);
}

TEST_F(PageTest, ObjectBaseChainsThatLoopStop)
{
    // STATIC.A gets its text from itself and its position from STATIC.B, whose base is STATIC.A
    // again. Reading has to stop there and still keep both values.
    Start("[STATIC.A]\nBASE_ON = STATIC.B\nNAME = A\n[STATIC.B]\nBASE_ON = STATIC.A\nPOSITION = 5, 6\n");
    CPageConfig config(*env_, *commands_);
    OBJECT_INFO object;
    ASSERT_TRUE(config.ReadObject("STATIC.A", object));
    EXPECT_EQ(object.text, "A");
    EXPECT_EQ(object.position.x, 5);
    // The section stays the one asked for, not the last base visited.
    EXPECT_EQ(object.section, "STATIC.A");
}

TEST_F(PageTest, TemplateControlsCarryTheirIds)
{
    // Neither page configures any template control, and both share one base. Only the prefix of
    // the section name decides the kind of page and so which ids must be there.
    Start(std::string(kConfigure) + "[LICENSE.X]\nBASE_ON = PAGE.BASE\n[FINISH.X]\nBASE_ON = PAGE.BASE\n");
    struct Case {
        const char* section;
        std::vector<int> ids;
    };
    for (const Case& c : {Case{"LICENSE.X", {1087, 1084, 1085, 1004}},
                          Case{"FINISH.X", {1021, 1019, 1052, 1069, 1070, 1071}}}) {
        ASSERT_TRUE(Run("CT_OPEN_DLG", c.section)) << c.section;
        for (int id : c.ids)
            EXPECT_NE(Current()->TemplateControl(id), nullptr) << c.section << " " << id;
    }
}

TEST_F(PageTest, LinkShowsItsScriptWhileHoveredAndPostsItsCommandOnClick)
{
    Start(kConfigure);
    // Set up before the click, so that the target is recorded for the check at the end.
    RecordOpenedTargets();

    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.TWO"));
    auto* link = Control<CMyLink>("LINK.HELP");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->toolTip(), "The help pages");
    // Taken before the mouse moves onto the link, to compare with the colour while hovered.
    const QColor normal = link->CurrentColour();
    QTest::mouseMove(link, link->rect().center());
    ProcessEvents();
    EXPECT_TRUE(link->IsHot());
    EXPECT_NE(link->CurrentColour(), normal);
    // While hovered, the link's SCRIPT replaces the page's own description, "What this page is
    // for".
    EXPECT_EQ(Control<QLabel>("description")->text(), "Opens the help");

    Click(link);
    EXPECT_EQ(FirstOpenedTarget(), "mailto:help@kv.invalid");
}

// A count far beyond the numbered keys that exist walks only those, with
// gaps, from the page and its base, also while remote install hides the
// key listings of sections.
TEST_F(PageTest, HugeObjectAndContentCountsWalkOnlyTheKeysThatExist)
{
    // The count fits an unsigned 32-bit number but not a signed one, and trying each number up to
    // it would take four billion lookups. OBJ_0 and obj_2, whose case does not matter, give two
    // statics, and OBJ_5 from the base gives one button. The key with twenty digits is beyond even
    // 64 bits and must be skipped, not wrapped round to a small number.
    Start(R"([PAGE.BIG_BASE]
OBJ_5 = BUTTON.BACK

[INSTALL.BIG]
BASE_ON          = PAGE.BIG_BASE
NUM_OF_OBJ       = 4000000000
OBJ_0            = STATIC.TITLE
obj_2            = STATIC.FITTED
OBJ_99999999999999999999 = STATIC.NOWHERE
NUM_OF_CONTENT   = 4000000000
CONTENT_RECT_0   = 60, 96, 580, 124
CONTENT_RECT_3   = 60, 140, 580, 168

[STATIC.TITLE]
NAME     = Welcome
POSITION = 20, 12
SIZE     = 300, 24

[STATIC.FITTED]
NAME     = Fits its text
POSITION = 20, 100

[BUTTON.BACK]
NAME     = Back
POSITION = 100, 260
SIZE     = 90, 26
CMD_TYPE = CT_DLG_BACK
)");
    // The results must be the same in both modes, as sections do not list their keys during remote
    // install.
    for (const bool remote : {false, true}) {
        env_->SetRemoteInstall(remote);
        CPageConfig config(*env_, *commands_);
        ASSERT_TRUE(config.Read("INSTALL.BIG"));
        EXPECT_EQ(config.Objects(ObjectKind::Static).size(), 2u) << remote;
        EXPECT_EQ(config.Objects(ObjectKind::Button).size(), 1u) << remote;
        // Only the numbers that have a key are returned, in rising order, so the gap at 1 and 2
        // stays visible to the caller.
        EXPECT_EQ(config.NumberedKeys("NUM_OF_CONTENT", "CONTENT_RECT_"), (std::vector<DWORD>{0, 3})) << remote;
        EXPECT_TRUE(config.NumberedKeys("NUM_OF_OBJ", "NO_SUCH_KEY_").empty()) << remote;
    }
    // Turned off again before the page is built below.
    env_->SetRemoteInstall(false);
    CPageConfig small(*env_, *commands_);
    // Read on its own, the base has OBJ_5 but no NUM_OF_OBJ.
    ASSERT_TRUE(small.Read("PAGE.BIG_BASE"));
    EXPECT_TRUE(small.NumberedKeys("NUM_OF_OBJ", "OBJ_").empty());  // no count: nothing

    // FindOrAddPage gives the index of the page, which is built without being shown. The cast
    // yields null unless the INSTALL prefix led to an install page.
    auto* page = qobject_cast<CInstallPage*>(wizard_->Page(wizard_->FindOrAddPage("INSTALL.BIG")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->LineCount(), 2);  // lines 0 and 3; 1 and 2 have no rectangle
}

}  // namespace

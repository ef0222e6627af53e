// Moving through the pages with the interpreter's commands and with
// clicks: next, back, a page named with a parameter, the frame around the
// page shown, the close box, and the cancel question.
#include "wizard_fixture.h"

#include "wizard/wizard_messages.h"

#include <QCloseEvent>
#include <QScreen>
#include <QLabel>
#include <QPushButton>

namespace {

// Shared by the navigation, cancel and modal page tests, some of which append sections, so the
// text has to end with a line break or the first appended header would run into the last key.
// DIALOGS.ALL lists three pages of a known kind and one of none. Only XNORMAL.TWO has a DLG_RECT
// of its own; the other pages fall back on the one in DLG_COMMON.
const char* const kConfigure = R"([INSTALL_START_INFO]
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.ONE
DIALOGS    = DIALOGS.ALL

[DIALOGS.ALL]
NORMAL.ONE
XNORMAL.TWO
NORMAL.BLOCKED
UNKNOWN.KIND

[DLG_COMMON]
CAPTION  = KV Setup
DLG_RECT = 0, 0, 400, 300

[NORMAL.ONE]
NUM_OF_OBJ = 2
OBJ_0      = BUTTON.NEXT
OBJ_1      = BUTTON.CANCEL

// The kind's prefix may stand anywhere in the name.
[XNORMAL.TWO]
DLG_RECT   = 0, 0, 500, 350
NUM_OF_OBJ = 2
OBJ_0      = BUTTON.BACK
OBJ_1      = BUTTON.CANCEL

[NORMAL.BLOCKED]
BLOCK_CANCEL = 1

[UNKNOWN.KIND]

[BUTTON.NEXT]
NAME       = Next
POSITION   = 300, 260
SIZE       = 90, 26
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = XNORMAL.TWO

[BUTTON.BACK]
NAME     = Back
POSITION = 100, 260
SIZE     = 90, 26
CMD_TYPE = CT_DLG_BACK

[BUTTON.CANCEL]
NAME     = Cancel
POSITION = 200, 260
SIZE     = 90, 26
CMD_TYPE = CT_DLG_CANCEL
)";

class NavigationTest : public WizardTest {};

TEST_F(NavigationTest, StartOpensTheStartSectionsPageAndButtonsMoveOnAndBack)
{
    Start(kConfigure, "PRECREATE_DLG = 1\n");
    // With PRECREATE_DLG = 1 the pages listed in DIALOGS.ALL are made here, before any is shown:
    // four names give three pages.
    ASSERT_TRUE(wizard_->InitWizard("INSTALL_START_INFO"));
    EXPECT_EQ(wizard_->PageCount(), 3);  // the unknown kind is left out
    EXPECT_TRUE(Logged("UNKNOWN.KIND Section is invalid dialog section"));

    // Initialising shows no page yet; the start message runs the start section's command, which
    // opens NORMAL.ONE.
    wizard_->HandleMessage(kWmWizardStart, 1, {});
    ASSERT_EQ(CurrentSection(), "NORMAL.ONE");
    EXPECT_TRUE(wizard_->isVisible());
    EXPECT_EQ(wizard_->size(), QSize(400, 300));  // the first page sizes the frame

    Click(Control("BUTTON.NEXT"));
    ASSERT_EQ(CurrentSection(), "XNORMAL.TWO");
    EXPECT_EQ(wizard_->size(), QSize(500, 350));  // its own DLG_RECT
    EXPECT_EQ(wizard_->PageCount(), 3);  // the created page was reused

    // Going back uses up the step that led here, so NORMAL.ONE is the first page again and one
    // more back command has nowhere to go and fails.
    Click(Control("BUTTON.BACK"));
    EXPECT_EQ(CurrentSection(), "NORMAL.ONE");
    EXPECT_EQ(wizard_->size(), QSize(500, 350));  // a page without its own rectangle keeps the frame

    // Back on the first page does nothing.
    EXPECT_FALSE(Run("CT_DLG_BACK"));
    EXPECT_EQ(CurrentSection(), "NORMAL.ONE");
}

TEST_F(NavigationTest, PagesAreMadeOnFirstUseWithoutPrecreation)
{
    Start(kConfigure, "PRECREATE_DLG = 0\n");
    ASSERT_TRUE(wizard_->InitWizard("INSTALL_START_INFO"));
    EXPECT_EQ(wizard_->PageCount(), 0);
    // Only the part before the dash names the page. The next two calls show that quotes around the
    // name are dropped and that case does not matter: "xnormal.two" finds the page made here, so
    // the count ends at 2 and not 3.
    ASSERT_TRUE(Run("CT_OPEN_DLG", "XNORMAL.TWO - word"));
    EXPECT_EQ(CurrentSection(), "XNORMAL.TWO");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "\"NORMAL.ONE\" - x"));
    ASSERT_TRUE(Run("CT_OPEN_DLG", "xnormal.two"));
    EXPECT_EQ(wizard_->PageCount(), 2);

    // Names of no section or no kind never change the page shown.
    for (const char* name : {"NO.SUCH.SECTION", "UNKNOWN.KIND"}) {
        // UNKNOWN.KIND does exist as a section, but nothing in its name says which kind of page to
        // build, so it fails just like a missing section.
        EXPECT_FALSE(Run("CT_OPEN_DLG", name)) << name;
        EXPECT_EQ(CurrentSection(), "XNORMAL.TWO") << name;
    }
}

TEST_F(NavigationTest, BlockedCancelRemovesTheCloseBoxUntilTheNextPage)
{
    Start(kConfigure, "PRECREATE_DLG = 0\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.BLOCKED"));
    EXPECT_TRUE(wizard_->IsCancelBlocked());
    EXPECT_FALSE(wizard_->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // The close box of a blocked page asks nothing.
    QCloseEvent close;
    // A new event starts out accepted, so finding it not accepted below proves that the wizard
    // refused it. Events are then processed so that a question that had been posted would have its
    // chance to appear; no answer is prepared, as none is expected.
    QCoreApplication::sendEvent(wizard_.get(), &close);
    ProcessEvents();
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(CurrentSection(), "NORMAL.BLOCKED");

    // The block belongs to the page shown, not to the wizard: NORMAL.ONE has no BLOCK_CANCEL, so
    // opening it brings the close box back.
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    EXPECT_FALSE(wizard_->IsCancelBlocked());
    EXPECT_TRUE(wizard_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// One way of cancelling: the configured question, the button pressed and whether the run ends.
// Buttons are named by id, "1079" for the first and "1080" for the second.
struct CancelCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* cancelType;  // null: no CANCEL_TYPE line
    const char* answer;      // the button clicked; null: no box expected
    bool ends;
    // The expected texts of the two buttons, compared only when a box is expected.
    const char* first;
    const char* second;
};

class CancelTest : public WizardTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CancelButtonAsksTheConfiguredQuestion)
{
    const CancelCase& c = GetParam();
    // CANCEL_TYPE goes into a second [DLG_COMMON] section at the end, so these cases rely on
    // repeated sections being read as one.
    std::string configure = kConfigure;
    if (c.cancelType)
        configure += std::string("[DLG_COMMON]\nCANCEL_TYPE = ") + c.cancelType + "\n";
    configure += "[CANCEL_DLG]\nCANCEL_MSG = @MSG_CANCEL@\n";
    Start(configure, "PRECREATE_DLG = 0\n",
          "MSG_CANCEL = Quit the setup?\nBUTTON.YES = Ja\nBUTTON.NO = Nein\n"
          "BUTTON.RESUME = Weiter\nBUTTON.EXIT = Beenden\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    // The answer has to be arranged before the click, because the modal box holds up the run until
    // a button is pressed. What the box showed is kept in the shared record and read afterwards.
    std::shared_ptr<ShownBox> box;
    if (c.answer)
        box = AnswerNextBox(QString::fromLatin1(c.answer));
    Click(Control("BUTTON.CANCEL"));

    EXPECT_EQ(qtPort_->Cancelled(), c.ends);
    if (box) {
        // Without a box the recorded texts would mean nothing, so the test stops here.
        ASSERT_TRUE(box->shown);
        EXPECT_EQ(box->text, "Quit the setup?");
        EXPECT_EQ(box->title, "KV Installer");
        EXPECT_EQ(box->first, c.first);
        EXPECT_EQ(box->second, c.second);
    }
    // Cancelling changes no page, whether the run ends or goes on.
    EXPECT_EQ(CurrentSection(), "NORMAL.ONE");
}

// Which button ends the run depends on the type. Without a type, and with RESUME_EXIT, the first
// button resumes and the second exits. With OK_CANCEL the first is the yes that ends the run and
// the second the no that keeps it going. NULL ends the run without asking.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CancelTest,
    ::testing::Values(CancelCase{"DefaultResume", nullptr, "1079", false, "Weiter", "Beenden"},
                      CancelCase{"DefaultExit", nullptr, "1080", true, "Weiter", "Beenden"},
                      CancelCase{"LowerCaseOkCancelYes", "ok_cancel", "1079", true, "Ja", "Nein"},
                      CancelCase{"OkCancelNo", "OK_CANCEL", "1080", false, "Ja", "Nein"},
                      CancelCase{"ResumeExitExit", "RESUME_EXIT", "1080", true, "Weiter", "Beenden"},
                      CancelCase{"NullAsksNothing", "NULL", nullptr, true, "", ""}),
    [](const ::testing::TestParamInfo<CancelCase>& param) { return std::string(param.param.name); });

TEST_F(NavigationTest, CloseBoxLeadsToTheCancelQuestion)
{
    // There is no CANCEL_DLG section here, so the question has no configured text.
    Start(kConfigure + std::string("[DLG_COMMON]\nCANCEL_TYPE = OK_CANCEL\n"), "PRECREATE_DLG = 0\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    // With OK_CANCEL, 1079 is the yes button, so the run is expected to end.
    const std::shared_ptr<ShownBox> box = AnswerNextBox(QStringLiteral("1079"));
    wizard_->close();
    ProcessEvents();
    ASSERT_TRUE(box->shown);
    EXPECT_TRUE(box->text.startsWith("Setup is not complete."));  // the built-in text
    EXPECT_TRUE(qtPort_->Cancelled());
    EXPECT_TRUE(wizard_->isVisible());  // the frame itself never closes
}

}  // namespace

namespace {

// NORMAL.CENTRED names no position type and so shows the default placement. NORMAL.BACKDROP is an
// ordinary page section, used as the background because BACKGROUND_DLG names it.
const char* const kPlacement = R"([DLG_COMMON]
DLG_RECT       = 0, 0, 400, 300
BACKGROUND_DLG = NORMAL.BACKDROP

[NORMAL.CENTRED]

// A page places the frame only with a rectangle of its own (or first).
[NORMAL.FULL]
DLG_RECT     = 0, 0, 300, 200
DLG_POS_TYPE = FULL_SCREEN

[NORMAL.BACKDROP]
DLG_POS_TYPE = FULL_SCREEN
NUM_OF_OBJ   = 1
OBJ_0        = STATIC.BRAND

[STATIC.BRAND]
NAME     = Korvane
POSITION = 10, 10
)";

class PlacementTest : public WizardTest {};

TEST_F(PlacementTest, FramesAreCentredOrFillTheScreen)
{
    Start(kPlacement);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.CENTRED"));
    // Centred up to the frame's border, which the platform knows only once shown.
    EXPECT_LE((wizard_->frameGeometry().center() - screen.center()).manhattanLength(), 8);

    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.FULL"));
    // The page's 300 x 200 rectangle lets it place the frame, but FULL_SCREEN then overrides the
    // size. The geometry leaves out the window border, so the frame must also be borderless to
    // cover exactly the screen.
    EXPECT_EQ(wizard_->geometry(), screen);
    EXPECT_TRUE(wizard_->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(PlacementTest, BackgroundWindowLiesUnderTheWizardAndFollowsItsState)
{
    Start(kPlacement);
    // The background window needs no wizard page to be open; it is built from its section like a
    // page, with its objects as children.
    ASSERT_TRUE(wizard_->CreateBackgroundWindow());
    CWizardPage* background = wizard_->BackgroundWindow();
    EXPECT_EQ(background->objectName(), "NORMAL.BACKDROP");
    EXPECT_TRUE(background->isVisible());
    EXPECT_TRUE(background->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(background->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_NE(background->findChild<QLabel*>("STATIC.BRAND"), nullptr);

    // Disabling the wizard has to reach the background too, which is a window of its own.
    port_.EnableWizard(false, false);
    EXPECT_FALSE(background->isEnabled());
    port_.EnableWizard(true, true);
    EXPECT_TRUE(background->isEnabled());
}

}  // namespace

namespace {

class ModalPageTest : public WizardTest {};

TEST_F(ModalPageTest, ModalPageRunsWithTheWizardDisabledUntilItsButtonEndsIt)
{
    // FIXED_BTN_MODAL_OK names the section that describes the page's OK button. No other modal
    // button is configured.
    Start(std::string(kConfigure) + R"(
[NORMAL.ASK]
FIXED_BTN_MODAL_OK = FIXED.MODAL_OK

[FIXED.MODAL_OK]
NAME     = Done
POSITION = 150, 200
SIZE     = 90, 26
CMD_TYPE = CT_DLG_HELP
)", "PRECREATE_DLG = 0\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.ONE"));
    bool wizardWasDisabled = false;
    QString label;
    // CT_DO_MODAL returns only once the page has ended, so the checks and the click are queued
    // beforehand and run inside the page's own event loop. The captured locals outlive that loop.
    QTimer::singleShot(0, [&]() {
        QWidget* page = QApplication::activeModalWidget();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), "NORMAL.ASK");
        wizardWasDisabled = !wizard_->isEnabled();
        // Template controls are named by their id in decimal: 0xEFFE is looked up as "61438". The
        // control 0xEFFC exists as well but stays hidden, having no section.
        auto* ok = page->findChild<QAbstractButton*>(QString::number(0xEFFE));
        ASSERT_NE(ok, nullptr);
        label = ok->text();
        EXPECT_FALSE(page->findChild<QWidget*>(QString::number(0xEFFC))->isVisible());
        ok->click();
    });
    EXPECT_TRUE(Run("CT_DO_MODAL", "NORMAL.ASK"));
    EXPECT_TRUE(wizardWasDisabled);
    EXPECT_EQ(label, "Done");
    EXPECT_TRUE(wizard_->isEnabled());
    // Ending the page is not all the button does: its configured command is run too.
    EXPECT_TRUE(Logged("Call Command : Type = CT_DLG_HELP, Param1=,Param2=,Param3=,Param4=,Param5="));
    // A modal page never becomes the wizard's current page.
    EXPECT_EQ(CurrentSection(), "NORMAL.ONE");
}

}  // namespace

// The destination directory panel and its folder browser: what the panel
// shows, and which typed folders the browser accepts (fixed drives of the
// machine root with the package's free space, existing or created after
// the question) and which it refuses while staying open.
#include "wizard_fixture.h"

#include "machine/directories.h"
#include "wizard/destination/browse_dir_dlg.h"
#include "wizard/destination/dest_dir_dlg.h"
#include "wizard/wizard_event.h"
#include "wizard/wizard_messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr const char* kDefaultDestination = "C:\\Program Files\\Korvane\\KV Installer";

// The given keys become the first lines of the panel's own section, which lets a test set
// POSITION, SIZE or ENABLE. Rectangles are left, top, right, bottom: 310, 20, 350, 44 is a button
// 40 wide and 24 high.
std::string PanelPackage(const std::string& panelKeys)
{
    return R"([NORMAL.DEST]
NUM_OF_OBJ = 1
OBJ_0      = DEST_DIR.PANEL

[DEST_DIR.PANEL]
)" + panelKeys + R"(
ICON_RECT   = 0, 0, 32, 32
DESC_RECT   = 40, 0, 300, 20
DESC_NAME   = Install to:
PATH_RECT   = 40, 24, 300, 40
BROWSE_RECT = 310, 20, 350, 44
BROWSE_NAME = Browse

[BROWSE_DIRECTORY]
DLG_TITLE              = Choose a folder
PATH_NOT_FOUND_MSG     = %s does not exist. Create it?
CAN_NOT_CREATE_DIR_MSG = %s cannot be created.
)";
}

// Runs `step` on the first modal window of type T once it is shown.
template <typename T>
void WhenModal(std::function<void(T*)> step)
{
    // Held on the heap because WhenModal() returns before the window appears; each timer runs a
    // copy that finds the function again through the shared pointer.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [step, poll]() {
        // Only the active modal window counts, so a browser with a message box on top of it does
        // not match. After the step no timer is set, so the step runs once.
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            step(window);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    // Call WhenModal() before the action that opens the window: the action blocks in the window's
    // own event loop, and this timer fires inside it.
    QTimer::singleShot(0, *poll);
}

class DestinationPanelTest : public WizardTest {
protected:
    void OpenPanel(const std::string& panelKeys = "POSITION = 20, 40\n",
                   const std::string& freeSpaceCap = {})
    {
        // Written before Start() so that the limit is in place from the beginning. The package
        // below asks for 500, so a cap of "C: 499" is one short and "C: 500" is just enough.
        if (!freeSpaceCap.empty())
            std::ofstream(root_.dir() / "free_space") << freeSpaceCap;
        Start(PanelPackage(panelKeys), {}, {}, "[SYSTEM_REQUIREMENT]\nFREE_SPACE = 500\n");
        ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.DEST"));
        panel_ = Control<CDestDirDlg>("DEST_DIR.PANEL");
        ASSERT_NE(panel_, nullptr);
    }

    QString ShownPath() const { return panel_->findChild<QLabel*>(QStringLiteral("1066"))->text(); }

    // What the browser did with a typed folder.
    struct Outcome {
        QStringList boxes;  // the texts of the boxes it showed
        bool stayedOpen = false;
        QString editText;
    };

    // Types `text` into the browser and presses OK, answering each box it
    // shows with the next of `answers`; a browser that stays open is then
    // cancelled.
    Outcome TypeFolder(const QString& text, QStringList answers = {})
    {
        // Shared with the callbacks, which fill it in while the click on Browse is still under
        // way.
        auto outcome = std::make_shared<Outcome>();
        WhenModal<CBrowseDirDlg>([outcome, text, answers](CBrowseDirDlg* browser) {
            // Armed before OK is pressed, because the boxes open during that click and would
            // otherwise wait for an answer.
            AnswerBoxes(outcome, answers);
            browser->Edit()->clear();
            QTest::keyClicks(browser->Edit(), text);
            QTest::mouseClick(browser->OkButton(), Qt::LeftButton);
            // State and text are taken before the browser is rejected below, as rejecting hides it
            // and would make every outcome look closed.
            outcome->stayedOpen = browser->isVisible();
            outcome->editText = browser->Edit()->text();
            if (outcome->stayedOpen)
                browser->reject();
        });
        // Returns only when the browser has closed, so the outcome is complete on the next line.
        Click(panel_->findChild<QPushButton*>(QStringLiteral("1067")));
        return *outcome;
    }

    // Handles one box and passes the remaining answers on to a new watcher, until the list is
    // empty. The order of the answers is thus the order in which the boxes must appear.
    static void AnswerBoxes(std::shared_ptr<Outcome> outcome, QStringList answers)
    {
        if (answers.isEmpty())
            return;
        // Mutable because takeFirst() shortens the callback's own copy of the list.
        WhenModal<QMessageBox>([outcome, answers](QMessageBox* box) mutable {
            outcome->boxes << box->text();
            const QString answer = answers.takeFirst();
            // The watcher for the next box is set before the button is clicked, since that click
            // can lead straight to the next box. Its timer cannot fire on this box first, as
            // control does not return to the event loop before the click.
            AnswerBoxes(outcome, answers);
            // The ampersand that marks a shortcut key is dropped, so "&Yes" matches the answer
            // "Yes".
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove(QLatin1Char('&')) == answer) {
                    button->click();
                    return;
                }
            ADD_FAILURE() << "no button " << answer.toStdString();
            // Closes the box even when the answer fits no button, so that the test fails instead
            // of hanging.
            box->reject();
        });
    }

    CDestDirDlg* panel_ = nullptr;
};

// One unit short of the requirement. The single box is the space message, so the check comes
// before the question about creating the folder, and nothing is created.
TEST_F(DestinationPanelTest, RefusesAFolderWithoutEnoughFreeSpace)
{
    OpenPanel("POSITION = 20, 40\n", "C: 499\n");
    const Outcome outcome = TypeFolder("C:\\Big Target", {"OK"});
    EXPECT_EQ(outcome.boxes, QStringList(
        "The available Disk space is not enough. Please increase available disk space about "
        "\"500MB\" and try again."));
    EXPECT_TRUE(outcome.stayedOpen);
    EXPECT_TRUE(outcome.editText.isEmpty());
    EXPECT_EQ(env_->Paths().destinationDir, kDefaultDestination);
    EXPECT_EQ(ShownPath(), kDefaultDestination);
    EXPECT_FALSE(machine::DirectoryExists("C:\\Big Target"));
}

TEST_F(DestinationPanelTest, AcceptsANewFolderAfterTheQuestionAndResetsOnLeaving)
{
    OpenPanel("POSITION = 20, 40\n", "C: 500\n");
    // The blanks and quotes around the typed path are stripped; those inside it, as in "Big
    // Target", stay.
    const Outcome outcome = TypeFolder("  \"C:\\Big Target\\Sub\"  ", {"Yes"});
    EXPECT_EQ(outcome.boxes, QStringList("C:\\Big Target\\Sub does not exist. Create it?"));
    EXPECT_FALSE(outcome.stayedOpen);
    EXPECT_EQ(env_->Paths().destinationDir, "C:\\Big Target\\Sub");
    EXPECT_EQ(ShownPath(), "C:\\Big Target\\Sub");
    EXPECT_TRUE(Logged("Change Destination directory ==> C:\\Big Target\\Sub"));
    // Neither level existed, so the parent is recorded as created along with the folder itself.
    const auto& created = env_->Paths().CreatedDirectories();
    EXPECT_NE(std::find(created.begin(), created.end(), "C:\\Big Target"), created.end());
    EXPECT_NE(std::find(created.begin(), created.end(), "C:\\Big Target\\Sub"), created.end());

    // The event's first parameter decides: 0 keeps the chosen folder, 1 puts the default back in
    // both the paths and the label.
    CWizardEvent keep(kWmUserDlgEnd, 0, {});
    QCoreApplication::sendEvent(panel_, &keep);
    EXPECT_EQ(env_->Paths().destinationDir, "C:\\Big Target\\Sub");
    CWizardEvent reset(kWmUserDlgEnd, 1, {});
    QCoreApplication::sendEvent(panel_, &reset);
    EXPECT_EQ(env_->Paths().destinationDir, kDefaultDestination);
    EXPECT_EQ(ShownPath(), kDefaultDestination);
}

TEST_F(DestinationPanelTest, TypedFoldersOutsideTheRootOrNotCreatedAreRefused)
{
    OpenPanel();
    std::filesystem::create_directories(root_.dir() / "outside");
    // The link lies on drive C, but its target is beside the drive's folder, so the path looks
    // valid until the link is followed.
    std::filesystem::create_directory_symlink(root_.dir() / "outside", machine::ToHostPath("C:\\") / "link");
    const struct {
        const char* typed;
        QStringList answers;
        QStringList boxes;
        // Paths refused without a question empty the edit field; a declined or failed creation
        // leaves the typed text for correction.
        bool cleared;
    } cases[] = {
        {"Z:\\tmp", {}, {}, true},                 // the host's own tree is read-only
        {"Q:\\Folder", {}, {}, true},              // no such drive
        {"Program Files", {}, {}, true},           // no drive letter
        {"C:\\link\\Target", {}, {}, true},        // a link that leaves the root
        {"C:\\New Folder", {"No"}, {"C:\\New Folder does not exist. Create it?"}, false},
        {"C:\\x\\" "0123456789012345678901234567890123456789012345678901234567890123456789"
         "01234567890123456789012345678901234567890123456789012345678901234567890123456789",
         {"Yes", "OK"}, {}, false},                // too long to create
    };
    // All cases share one panel, so each refusal must also leave the destination as it was for the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Outcome outcome = TypeFolder(QString::fromUtf8(c.typed), c.answers);
        EXPECT_TRUE(outcome.stayedOpen);
        EXPECT_EQ(outcome.editText.isEmpty(), c.cleared);
        // An empty list beside some answers, as in the last case, means the texts are not
        // compared; the number of boxes still is, below.
        if (!c.boxes.isEmpty()) {
            EXPECT_EQ(outcome.boxes, c.boxes);
        }
        EXPECT_EQ(outcome.boxes.size(), c.answers.size());
        EXPECT_EQ(env_->Paths().destinationDir, kDefaultDestination);
    }
    EXPECT_FALSE(machine::DirectoryExists("C:\\New Folder"));
}

// The top of the drive already exists, so no question is asked, and the letter keeps the case it
// was typed in.
TEST_F(DestinationPanelTest, ABareDriveLetterChoosesTheDrivesTop)
{
    OpenPanel();
    const Outcome outcome = TypeFolder("c:");
    EXPECT_FALSE(outcome.stayedOpen);
    EXPECT_TRUE(outcome.boxes.isEmpty());
    EXPECT_EQ(env_->Paths().destinationDir, "c:");  // kept without its backslash
}

// Without POSITION the panel is hidden but still enabled and filled in; ENABLE = 0 leaves it
// visible and disables its Browse button too.
TEST_F(DestinationPanelTest, PositionAndEnableDecideWhetherThePanelShowsAndWorks)
{
    const struct {
        const char* keys;
        bool visible;
        bool enabled;
    } cases[] = {
        {"POSITION = 20, 40\n", true, true},
        {"", false, true},
        {"POSITION = 20, 40\nENABLE = 0\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        OpenPanel(c.keys);
        // Asks whether the panel would show along with its page, whatever the state of the page's
        // own window.
        EXPECT_EQ(panel_->isVisibleTo(Current()), c.visible);
        EXPECT_EQ(panel_->isEnabled(), c.enabled);
        EXPECT_EQ(ShownPath(), kDefaultDestination);
        EXPECT_EQ(panel_->findChild<QLabel*>(QStringLiteral("1002"))->text(), "Install to:");
        EXPECT_EQ(panel_->findChild<QPushButton*>(QStringLiteral("1067"))->isEnabled(), c.enabled);
        // Gives each case a fresh fixture. The SetUp() after the last one leaves something for the
        // framework's own TearDown() to take down.
        TearDown();
        SetUp();
    }
}

// Right to left the panel's controls are mirrored within the panel's own
// configured width, and the path keeps its left-to-right order on the
// page's reading side.
TEST_F(DestinationPanelTest, RightToLeftMirrorsTheControlsWithinThePanel)
{
    // Starts by hand because OpenPanel() has no way to pass RIGHT_ALIGN.
    Start(PanelPackage("POSITION = 20, 40\nSIZE = 360, 50\n"), "RIGHT_ALIGN = 1\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.DEST"));
    panel_ = Control<CDestDirDlg>("DEST_DIR.PANEL");
    ASSERT_NE(panel_, nullptr);
    EXPECT_EQ(panel_->width(), 360);
    auto* browse = panel_->findChild<QPushButton*>(QStringLiteral("1067"));
    // Mirrored, the left edge is the panel's width less the old right edge: 360 - 350 = 10. The
    // size stays 40 by 24.
    EXPECT_EQ(browse->geometry(), QRect(360 - 350, 20, 40, 24));
    EXPECT_TRUE(panel_->rect().contains(browse->geometry()));
    auto* path = panel_->findChild<QLabel*>(QStringLiteral("1066"));
    // The same rule for 40, 24, 300, 40: the left edge becomes 60, the width stays 260 and the
    // height 16.
    EXPECT_EQ(path->geometry(), QRect(360 - 300, 24, 260, 16));
    EXPECT_EQ(path->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(path->alignment() & Qt::AlignRight);
    EXPECT_EQ(ShownPath(), kDefaultDestination);
}

}  // namespace

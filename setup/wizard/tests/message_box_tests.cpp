// The installer's own message box: localised buttons by button set, the
// size it takes around its text, right-to-left reading, the enable
// message that blocks closing, and a cancel of the run that closes them.
#include "wizard_fixture.h"

#include "app/setup_app.h"
#include "machine/cancel.h"
#include "wizard/cancel_watch.h"
#include "wizard/message_dlg.h"
#include "wizard/start_message_port.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

class MessageBoxTest : public WizardTest {};

struct ButtonCase {
    uint32_t style;
    const char* first;
    const char* second;  // empty: hidden
};

TEST_F(MessageBoxTest, ButtonTextsFollowTheStringFileByButtonSet)
{
    Start("", {}, "BUTTON.OK = Gut\nBUTTON.CANCEL = Abbrechen\nBUTTON.YES = Ja\nBUTTON.NO = Nein\n"
                  "BUTTON.RESUME = Weiter\n");
    for (const ButtonCase& c : {ButtonCase{0x00, "Gut", ""}, ButtonCase{0x01, "Gut", "Abbrechen"},
                                ButtonCase{0x24, "Ja", "Nein"}, ButtonCase{0x36, "Weiter", "Cancel"},
                                ButtonCase{0x13, "Gut", "Abbrechen"}}) {
        CMessageDlg box(*env_, nullptr);
        ASSERT_TRUE(box.SetMessage("Text", {}, c.style));
        EXPECT_EQ(box.FirstButton()->text(), c.first) << std::hex << c.style;
        EXPECT_EQ(box.SecondButton()->isVisibleTo(&box) ? box.SecondButton()->text() : QString(),
                  c.second)
            << std::hex << c.style;
    }
}

TEST_F(MessageBoxTest, EmptyTextIsRefusedAndShortTextGivesTheSmallestBox)
{
    Start("");
    CMessageDlg box(*env_, nullptr);
    EXPECT_FALSE(box.SetMessage("", "Caption", 0));
    ASSERT_TRUE(box.SetMessage("Done", {}, 0x40));
    EXPECT_EQ(box.size(), QSize(300, 100));
    EXPECT_EQ(box.windowTitle(), "KV Installer");  // the program name stands in for a caption
    EXPECT_EQ(box.findChild<QLabel*>("1008")->text(), "Done");

    const QString longLine(400, QLatin1Char('w'));
    ASSERT_TRUE(box.SetMessage(longLine.toStdString() + " end", {}, 1));
    EXPECT_LE(box.width(), 816 + 10);
    EXPECT_GT(box.height(), 100);
}

TEST_F(MessageBoxTest, RightAlignReadsRightToLeftWithTheIconOnTheRight)
{
    Start("", "RIGHT_ALIGN = 1\n");
    CMessageDlg box(*env_, nullptr);
    ASSERT_TRUE(box.SetMessage("Text", {}, 0x30));
    EXPECT_EQ(box.layoutDirection(), Qt::RightToLeft);
    const QWidget* icon = box.findChild<QLabel*>("1006");
    EXPECT_GT(icon->x(), box.width() / 2);
}

TEST_F(MessageBoxTest, DisabledBoxCannotBeClosedUntilEnabledAgain)
{
    Start("");
    CMessageDlg box(*env_, nullptr);
    ASSERT_TRUE(box.SetMessage("Copying", {}, 1));
    int result = -1;
    QTimer::singleShot(0, [&box]() {
        box.EnableButtons(false);
        box.reject();  // the close command
        EXPECT_TRUE(box.isVisible());
        EXPECT_FALSE(box.FirstButton()->isEnabled());
        box.EnableButtons(true);
        box.reject();
    });
    result = box.ShowModal();
    EXPECT_EQ(result, CMessageDlg::kSecondButton);
}

TEST_F(MessageBoxTest, CoreMessageBoxesAnswerWithTheSystemsButtonIds)
{
    Start("", "RIGHT_ALIGN = 1\n");
    const std::shared_ptr<ShownBox> box = AnswerNextBox(QStringLiteral("No"));
    EXPECT_EQ(port_.ShowMessageBox("Remove it?", "KV", 0x24), 7);  // IDNO
    EXPECT_EQ(box->direction, Qt::RightToLeft);
    EXPECT_EQ(box->title, "KV");
}

// A cancel of the run, as a signal brings it, ends every event loop: a box
// opened from another box returns unanswered although its close is
// blocked, then the outer one, and a box opened afterwards returns at once.
TEST_F(MessageBoxTest, ACancelOfTheRunClosesEveryOpenBox)
{
    Start("");
    const CCancelWatch watch;
    int inner = -1;
    QTimer::singleShot(0, [this, &inner]() {
        CMessageDlg box(*env_, nullptr);
        box.SetMessage("Inner", {}, 1);
        box.EnableButtons(false);
        QTimer::singleShot(50, []() { machine::RequestCancel(); });
        inner = box.ShowModal();
    });
    CMessageDlg outer(*env_, nullptr);
    ASSERT_TRUE(outer.SetMessage("Outer", {}, 1));
    const int outerResult = outer.ShowModal();
    CMessageDlg later(*env_, nullptr);
    ASSERT_TRUE(later.SetMessage("Later", {}, 1));
    const int laterResult = later.ShowModal();
    machine::ClearCancelRequest();
    // The application's own loop forgets the exit when it ends, so later
    // tests of this process run loops again.
    QMetaObject::invokeMethod(qApp, []() { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QApplication::exec();

    EXPECT_EQ(inner, 0);
    EXPECT_EQ(outerResult, 0);
    EXPECT_EQ(laterResult, 0);
}

// The system requirement is checked before the wizard exists; a run that
// will show the wizard shows the not-supported text in the system message
// box all the same, and ends without starting the wizard.
TEST_F(MessageBoxTest, AnUnsupportedSystemShowsItsTextBeforeTheWizardExists)
{
    WriteFile("C:\\pkg\\setup.dat",
              "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\nPROGRAM_NAME=KV Installer\n"
              "[OS_DEFINE]\nDEF_WIN2KS=WIN10\n[SYSTEM_REQUIREMENT]\nUNSUPPORTED_OS=WIN10\n"
              "MSG_NOT_SUPPORTED_OS=This system is not supported.\n");
    WriteFile("C:\\pkg\\data\\zninst.zni", "[INSTALL_START_INFO]\nCMD_TYPE=CT_OPEN_DLG\n");
    WriteFile("C:\\pkg\\data\\zninst.cmd", "[END]\n");
    WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\n");
    CSetupApp app;
    CStartMessagePort startMessages(app.Env());
    app.SetStartMessagePort(&startMessages);
    bool wizardStarted = false;
    app.SetWizardRunner([&wizardStarted](CSetupApp&) {
        wizardStarted = true;
        return kExitSuccess;
    });
    // Answers the first system box, polling only while the run goes on.
    struct Seen {
        QString text;
        QString title;
        bool running = true;
    };
    auto seen = std::make_shared<Seen>();
    auto answer = std::make_shared<std::function<void()>>();
    *answer = [seen, answer]() {
        if (!seen->running)
            return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, *answer);
            return;
        }
        seen->text = box->text();
        seen->title = box->windowTitle();
        box->accept();
    };
    QTimer::singleShot(0, *answer);
    const int status = app.ExitInstance(app.InitInstance(kProgram, "setup"));
    app.UiPort().SetTarget(nullptr);
    seen->running = false;
    *answer = nullptr;  // the timer's copy ends the poll
    EXPECT_EQ(status, kExitRequirementNotMet);
    EXPECT_EQ(seen->text, "This system is not supported.");
    EXPECT_EQ(seen->title, "KV Installer");
    EXPECT_FALSE(wizardStarted);
}

}  // namespace

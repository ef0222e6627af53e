// The installer's own message box: localised buttons by button set, the
// size it takes around its text, right-to-left reading, and the enable
// message that blocks closing.
#include "wizard_fixture.h"

#include "wizard/message_dlg.h"

#include <QLabel>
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

}  // namespace

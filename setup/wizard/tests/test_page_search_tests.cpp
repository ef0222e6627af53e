// The test page page (whether a test page is wanted, the device loop, the
// print) and the searching window with its animation.
#include "wizard_fixture.h"

#include "wizard/controls/animation_control.h"
#include "wizard/pages/search_avi_page.h"
#include "wizard/pages/test_page_page.h"

#include <QMessageBox>
#include <QRadioButton>

#include <iterator>

namespace {

// Builds the configure text. pageKeys lands right behind the page's own keys, so plain keys would
// join TEST_PAGE.PRINT, while a header such as [FIXED.YES] opens that section early. The section
// then stands in the file twice, RADIO_INIT in the first part and NAME in the second.
std::string TestPagePackage(const std::string& pageKeys)
{
    return R"([TEST_PAGE.PRINT]
FIXED_NEXT         = FIXED.NEXT
FIXED_CHECKBOX     = FIXED.CHECK
FIXED_RADIO_0      = FIXED.YES
FIXED_RADIO_1      = FIXED.NO
DEVICE_CONNECT_MSG = Please connect the printer.
TEST_PAGE_TYPE     = "prn"
TESTPAGE_FILE      = test.prn
)" + pageKeys + R"(
[FIXED.NEXT]
NAME       = Next
POSITION   = 300, 260
SIZE       = 90, 26
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.PRINTED
CMD_PARAM2 = NORMAL.SKIPPED

[FIXED.CHECK]
NAME     = Print a test page
POSITION = 10, 150
SIZE     = 300, 18

[FIXED.YES]
NAME     = Yes
POSITION = 10, 180
SIZE     = 300, 18

[FIXED.NO]
NAME     = No
POSITION = 10, 200
SIZE     = 300, 18

[NORMAL.PRINTED]
[NORMAL.SKIPPED]
)";
}

// The log line of the print command; Param2 is the TESTPAGE_FILE of the package above.
constexpr const char* kPrintLine =
    "Call Command : Type = CT_PRINT_PRN_TEST_PAGE, Param1=,Param2=test.prn,Param3=,Param4=,Param5=";

class TestPagePageTest : public WizardTest {
protected:
    // The page with the utility helper that answers a connected device, or
    // without any helper (no device).
    void OpenPage(const std::string& pageKeys, bool deviceConnected)
    {
        std::string data;
        if (deviceConnected) {
            // copy_file does not create folders, so lib has to exist before the helper is copied
            // into it.
            std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
            std::filesystem::copy_file(RECORDING_HELPER, machine::ToHostPath("C:\\pkg\\lib\\util.so"));
            data = "[INSTALLER_FILE_INFO]\nUTILITY_DLL=.\\lib\\util.so\n";
        }
        Start(TestPagePackage(pageKeys), {}, {}, data);
        ASSERT_TRUE(Run("CT_OPEN_DLG", "TEST_PAGE.PRINT"));
        // Makes sure the section name led to the page class under test, as the control ids used
        // later belong to it.
        ASSERT_NE(dynamic_cast<CTestPagePage*>(Current()), nullptr);
    }

    // Answers the system boxes that come, in order, and counts them.
    std::shared_ptr<QStringList> AnswerBoxes(const QStringList& answers)
    {
        // The texts and answers are shared because the timer callbacks run after this method has
        // returned; the caller compares the texts once the boxes are gone.
        auto texts = std::make_shared<QStringList>();
        auto left = std::make_shared<QStringList>(answers);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [texts, left, poll]() {
            // Polling ends with the last answer, so the list needs one answer for each box
            // expected.
            if (left->isEmpty())
                return;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box can still be the active one on the next poll. The mark keeps it from using up
            // a second answer.
            if (!box || box->property("answered").toBool()) {
                QTimer::singleShot(5, *poll);
                return;
            }
            box->setProperty("answered", true);
            *texts << box->text();
            const QString answer = left->takeFirst();
            // The next poll is set up before the click, since the loop below returns as soon as a
            // button has matched.
            QTimer::singleShot(5, *poll);
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove(QLatin1Char('&')) == answer) {
                    button->click();
                    return;
                }
            // With no matching button the box is rejected, so its modal loop ends and the test
            // goes on; its text is already recorded.
            box->reject();
        };
        // Nothing happens until an event loop runs, normally that of the modal box, so AnswerBoxes
        // has to be called before the click that opens it.
        QTimer::singleShot(0, *poll);
        return texts;
    }

    void ClickNext()
    {
        Click(Current()->TemplateControl(CTestPagePage::kNextId));
        ProcessEvents();
    }
};

TEST_F(TestPagePageTest, WithoutATickNextTakesTheOtherWayAndPrintsNothing)
{
    // RADIO_INIT = 1 selects the second button, No. The check box gets no initial tick, so neither
    // control asks for a print.
    OpenPage("[FIXED.YES]\nRADIO_INIT = 1\n", true);
    EXPECT_TRUE(Current()->IsCancelBlocked());
    auto* no = qobject_cast<QRadioButton*>(Current()->TemplateControl(CTestPagePage::kNoId));
    ASSERT_NE(no, nullptr);
    EXPECT_TRUE(no->isChecked());
    ClickNext();
    EXPECT_EQ(CurrentSection(), "NORMAL.SKIPPED");
    EXPECT_FALSE(Logged(kPrintLine));
}

TEST_F(TestPagePageTest, AConnectedDeviceIsDiagnosedAndPrintedTo)
{
    // Without extra keys Yes is selected, which is enough to print although the check box has no
    // initial tick.
    OpenPage("", true);
    auto* yes = qobject_cast<QRadioButton*>(Current()->TemplateControl(CTestPagePage::kYesId));
    EXPECT_TRUE(yes->isChecked());
    ClickNext();
    EXPECT_EQ(CurrentSection(), "NORMAL.PRINTED");
    EXPECT_TRUE(Logged("Call Command : Type = CT_DIAGNOSIS, Param1=,Param2=,Param3=,Param4=,Param5="));
    EXPECT_TRUE(Logged(kPrintLine));
}

TEST_F(TestPagePageTest, AnUnpluggedDeviceIsAskedForUntilCancel)
{
    // The radio buttons start on No here, so the tick in the check box alone makes the page look
    // for the device.
    OpenPage("[FIXED.CHECK]\nCHECK_BOX_INIT = 1\n[FIXED.YES]\nRADIO_INIT = 1\n", false);
    // Each OK looks for the device again and brings the same box back, and Cancel gives up: three
    // answers, three texts, then the page for no print.
    const auto boxes = AnswerBoxes({"OK", "OK", "Cancel"});
    ClickNext();
    EXPECT_EQ(*boxes, QStringList({"Please connect the printer.", "Please connect the printer.",
                                   "Please connect the printer."}));
    EXPECT_EQ(CurrentSection(), "NORMAL.SKIPPED");
    EXPECT_FALSE(Logged(kPrintLine));
}

class SearchWindowTest : public WizardTest {};

TEST_F(SearchWindowTest, PlaysItsClipAtItsPositionOrCentred)
{
    std::ifstream in(std::string(DEMO_PACKAGE) + "/data/Animation/Search.avi", std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(in)), {});
    // An invalid rectangle marks the centred case, and the checks below branch on isValid().
    const struct {
        const char* keys;
        QRect expected;  // in the window of 230 x 73 dialog units
    } cases[] = {
        {"POSITION = 12, 8\n", QRect(12, 8, 48, 48)},
        {"", QRect()},  // centred
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The keys go last so that POSITION falls into the AVI.SEARCH section.
        Start(std::string("[SEARCH_AVI.WAIT]\nSEARCH_AVI = AVI.SEARCH\n[AVI.SEARCH]\n"
                          "NAME = .\\data\\Search.avi\n") + c.keys);
        // The clip has to be in the package before the page that plays it is opened.
        WriteFile("C:\\pkg\\data\\Search.avi", clip);
        ASSERT_TRUE(Run("CT_OPEN_DLG", "SEARCH_AVI.WAIT"));
        auto* page = dynamic_cast<CSearchAviPage*>(Current());
        ASSERT_NE(page, nullptr);
        CAnimationControl* animation = page->Animation();
        ASSERT_NE(animation, nullptr);
        EXPECT_TRUE(animation->IsPlaying());
        EXPECT_EQ(page->Positioned(), c.expected.isValid());
        // The centred case compares centre points in the page's own coordinates, so the clip's
        // size need not be known.
        if (c.expected.isValid())
            EXPECT_EQ(animation->geometry(), c.expected);
        else
            EXPECT_EQ(animation->geometry().center(), QRect(QPoint(0, 0), page->PageRect().size()).center());
        // Each case needs a wizard of its own over a new configure file. TearDown takes the old
        // one apart in the right order and SetUp makes the log for the next Start; the machine
        // root stays, so the files are overwritten.
        TearDown();
        SetUp();
    }
}

}  // namespace

// The agreement and finish pages: the agreement text, plain or rich, the
// agree / disagree choice that holds Next back, and the finish page's End
// with its ticks.
#include "wizard_fixture.h"

#include "wizard/controls/rtf_text.h"
#include "wizard/pages/finish_page.h"
#include "wizard/pages/license_page.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// Builds the agreement page for one combination of radio keys. A null radioInit leaves
// FIXED_RADIO_INIT out altogether, which is a different case from "0". Without bothRadios the
// FIXED_RADIO_1 key is missing while the FIXED.DISAGREE section stays, so what counts is the
// reference from the page.
std::string AgreementPage(const char* radioInit, bool bothRadios)
{
    std::string page = std::string(R"([LICENSE.AGREEMENT]
FIXED_RICHEDIT_LICENSE = FIXED.TEXT
FIXED_NEXT             = FIXED.NEXT
FIXED_RADIO_0          = FIXED.AGREE
)") + (bothRadios ? "FIXED_RADIO_1 = FIXED.DISAGREE\n" : "") +
                       (radioInit ? std::string("FIXED_RADIO_INIT = ") + radioInit + "\n" : "") + R"(
[FIXED.TEXT]
POSITION  = 10, 10
SIZE      = 380, 200
TEXT_FILE = .\data\License.txt

// A fixed control's section takes what it lacks from its BASE_ON section.
[FIXED.BUTTON]
NAME     = Weiter
POSITION = 300, 260
SIZE     = 90, 26

[FIXED.NEXT]
BASE_ON    = FIXED.BUTTON
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.AFTER

[FIXED.AGREE]
NAME       = I agree
POSITION   = 10, 215
SIZE       = 300, 18
BACK_COLOR = 255, 255, 0

[FIXED.DISAGREE]
NAME     = I do not agree
POSITION = 10, 235
SIZE     = 300, 18

[NORMAL.AFTER]
)";
    return page;
}

class AgreementTest : public WizardTest {
protected:
    // Looks the control up on the page shown at the time of the call and gives null when it is no
    // button, so it has to be called after the page is opened.
    QAbstractButton* Button(int id) const
    {
        return qobject_cast<QAbstractButton*>(Current()->TemplateControl(id));
    }
};

// Follows one user through the page: Next starts disabled, goes on and off with the choice, and
// finally opens the page its section names.
TEST_F(AgreementTest, NextWaitsForAgreementAndFollowsTheChoice)
{
    Start(AgreementPage(nullptr, true));
    // Written before the page is opened, because the page loads the text then. The relative
    // TEXT_FILE is found under the package folder.
    WriteFile("C:\\pkg\\data\\License.txt", "Terms of use\r\nSecond line\r\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "LICENSE.AGREEMENT"));
    auto* text = qobject_cast<QTextBrowser*>(Current()->TemplateControl(CLicensePage::kTextId));
    EXPECT_TRUE(text->toPlainText().startsWith("Terms of use"));
    EXPECT_EQ(text->geometry(), QRect(10, 10, 380, 200));
    EXPECT_TRUE(Logged("License File Format is not RTF !!"));

    QAbstractButton* next = Button(CLicensePage::kNextId);
    EXPECT_EQ(next->text(), "Weiter");
    // Caption, position and size all stand in FIXED.BUTTON, so this also proves that FIXED.NEXT
    // takes them over through BASE_ON.
    EXPECT_EQ(next->geometry(), QRect(300, 260, 90, 26));
    EXPECT_FALSE(next->isEnabled());
    // No initial choice was configured, and with both buttons present that means disagreement.
    EXPECT_TRUE(Button(CLicensePage::kDisagreeId)->isChecked());

    Click(Button(CLicensePage::kAgreeId));
    EXPECT_TRUE(next->isEnabled());
    // Going back to disagreement must disable Next again; a single agreement is not remembered.
    Click(Button(CLicensePage::kDisagreeId));
    EXPECT_FALSE(next->isEnabled());
    Click(Button(CLicensePage::kAgreeId));
    Click(next);
    EXPECT_EQ(CurrentSection(), "NORMAL.AFTER");
}

// One row of the table below: the keys given to AgreementPage and the state expected of Next.
struct RadioCase {
    const char* name;
    const char* radioInit;
    bool bothRadios;
    bool nextEnabled;
};

class AgreementChoiceTest : public AgreementTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(AgreementChoiceTest, InitialChoiceDecidesNext)
{
    const RadioCase& c = GetParam();
    Start(AgreementPage(c.radioInit, c.bothRadios));
    // No agreement file is written for these cases; the page opens all the same, and the radio
    // logic does not depend on the text.
    ASSERT_TRUE(Run("CT_OPEN_DLG", "LICENSE.AGREEMENT"));
    EXPECT_EQ(Button(CLicensePage::kNextId)->isEnabled(), c.nextEnabled);
    EXPECT_EQ(Button(CLicensePage::kDisagreeId)->isVisible(), c.bothRadios);
}

// Index 0 is agree and 1 is disagree. The last two rows both leave the initial choice out and
// differ in the disagree button alone: where it exists it is the default and Next is held back,
// and where it is missing Next is open from the start.
INSTANTIATE_TEST_SUITE_P(Choices, AgreementChoiceTest,
                         ::testing::Values(RadioCase{"AgreeFirst", "0", true, true},
                                           RadioCase{"DisagreeFirst", "1", true, false},
                                           RadioCase{"DisagreeByDefault", nullptr, true, false},
                                           RadioCase{"OnlyAgreeConfigured", nullptr, false, true}),
                         [](const ::testing::TestParamInfo<RadioCase>& param) {
                             // Becomes the last part of the test's name, so it has to be unique
                             // and made of letters and digits.
                             return std::string(param.param.name);
                         });

// The text must open with {\\rtf in either case and its very last character must be the closing
// brace. A line end after the brace is enough to make it plain text, and {\\rt} fails because the
// opening word is incomplete.
TEST_F(AgreementTest, RichTextIsToldByItsFirstAndLastCharacters)
{
    EXPECT_TRUE(CLicensePage::IsRichText("{\\rtf1 text}"));
    EXPECT_TRUE(CLicensePage::IsRichText("{\\RTF1 text}"));
    EXPECT_FALSE(CLicensePage::IsRichText("{\\rtf1 text}\r\n"));
    EXPECT_FALSE(CLicensePage::IsRichText("{\\rt}"));
    EXPECT_FALSE(CLicensePage::IsRichText(""));
}

TEST_F(AgreementTest, RichAgreementShowsItsTextWithoutTables)
{
    Start(AgreementPage("0", true));
    WriteFile("C:\\pkg\\data\\License.txt",
              "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
              "{\\*\\generator Writer;}\\f0 {\\b Terms} of use\\par Stra\\'dfe \\u8364? end}");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "LICENSE.AGREEMENT"));
    auto* text = qobject_cast<QTextBrowser*>(Current()->TemplateControl(CLicensePage::kTextId));
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("Terms of use\nStraße € end"));
    // Plain text cannot show formatting, so the HTML is searched for the trace of the bold group.
    EXPECT_TRUE(text->toHtml().contains("font-weight"));  // the bold word
    EXPECT_TRUE(Logged("License File Format is RTF !!"));
}

TEST(RtfText, EscapedBytesAreReadInTheDocumentsCodePage)
{
    // In code page 932 a character can take two bytes: 93 fa is the first one here and 96 7b the
    // second. The converter has to join the escapes in pairs before decoding, and the last row
    // checks that a group closing between the two characters does not upset this.
    struct Case {
        const char* rtf;
        const char* text;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi Stra\\'dfe}", "Straße"},                                      // no \ansicpg: 1252
        {"{\\rtf1\\ansi\\ansicpg1253 \\'c1\\'e8\\'de\\'ed\\'e1}", "Αθήνα"},          // Greek
        {"{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}", "日本"},                // two bytes each
        {"{\\rtf1\\ansi\\ansicpg932 {\\b \\'93\\'fa}\\'96\\'7b}", "日本"},         // a group between
    };
    for (const Case& c : cases) {
        QTextDocument document;
        // Compared after a pass through QTextDocument, so the test depends on the text shown and
        // not on the exact HTML produced.
        document.setHtml(RtfToHtml(c.rtf));
        EXPECT_EQ(document.toPlainText(), QString::fromUtf8(c.text)) << c.rtf;
    }
}

// Broken input must neither crash nor hang the converter.
TEST(RtfText, HostileInputGivesTextAndEnds)
{
    // 100000 nested groups would exhaust the stack of a converter that calls itself for each
    // group.
    const std::string deep = std::string(100000, '{') + "deep" + std::string(100000, '}');
    EXPECT_TRUE(RtfToHtml(deep).contains("deep"));
    EXPECT_EQ(RtfToHtml("\\'"), QString());
    EXPECT_EQ(RtfToHtml("}}}text\\u"), QString("text"));
}

// The file is deliberately not written. The failure goes to the log, and since "0" preselects
// agreement, Next still works.
TEST_F(AgreementTest, MissingAgreementFileLeavesThePageUsable)
{
    Start(AgreementPage("0", true));
    ASSERT_TRUE(Run("CT_OPEN_DLG", "LICENSE.AGREEMENT"));
    EXPECT_TRUE(Logged("Couldn't open the License File : [.\\data\\License.txt]"));
    EXPECT_TRUE(Button(CLicensePage::kNextId)->isEnabled());
}

// The test page type is quoted and in small letters, which TestPageTypeOf accepts as PRN.
// FIXED.TESTPRINT has no CHECK_BOX_INIT, which ConfigureCheckBox takes as unticked, while the
// online box starts ticked.
const char* const kFinish = R"([INSTALL_START_INFO]
END_CMD = CMD.END

[FINISH.DONE]
FIXED_END                = FIXED.END
FIXED_CHECKBOX           = FIXED.ONLINE
FIXED_CHECKBOX_TESTPRINT = FIXED.TESTPRINT
ONLINE_REG_URL           = mailto:register@kv.invalid
TEST_PAGE_TYPE           = "prn"

[FIXED.END]
NAME     = Fertig
POSITION = 300, 260
SIZE     = 90, 26

[FIXED.ONLINE]
NAME           = Register online
POSITION       = 10, 100
SIZE           = 300, 18
CHECK_BOX_INIT = 1

[FIXED.TESTPRINT]
NAME     = Print a test page
POSITION = 10, 120
SIZE     = 300, 18

[CMD.END]
CT_ADDREG = REG.END

[REG.END]
HKLM, Software\Korvane\Finish, Ended, 0x10001, 1
)";

class FinishTest : public WizardTest {};

TEST_F(FinishTest, EndOpensTheAddressRunsTheEndCommandsAndEndsTheRun)
{
    Start(kFinish);
    // END_CMD is read from the start section, so this has to be set before End is clicked.
    commands_->SetStartSection("INSTALL_START_INFO");
    RecordOpenedTargets();

    ASSERT_TRUE(Run("CT_OPEN_DLG", "FINISH.DONE"));
    EXPECT_TRUE(wizard_->IsCancelBlocked());
    EXPECT_TRUE(wizard_->IsCloseBlocked());
    EXPECT_FALSE(wizard_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto* online = qobject_cast<QCheckBox*>(Current()->TemplateControl(CFinishPage::kOnlineId));
    EXPECT_TRUE(online->isChecked());
    EXPECT_EQ(online->text(), "Register online");
    // The page has no key for the reboot control, so it has to stay hidden.
    EXPECT_FALSE(Current()->TemplateControl(CFinishPage::kRebootId)->isVisible());

    Click(Current()->TemplateControl(CFinishPage::kEndId));
    EXPECT_EQ(FirstOpenedTarget(), "mailto:register@kv.invalid");
    // The way there is END_CMD, then CMD.END, then its CT_ADDREG entry with REG.END as the
    // parameter. The terminate command expected next shows that End also finishes the run.
    EXPECT_TRUE(Logged("Call Command : Type = CT_ADDREG, Param1=REG.END,Param2=,Param3=,Param4=,Param5="));
    EXPECT_TRUE(Logged("Call Command : Type = CT_APP_TERMINATE, Param1=,Param2=,Param3=,Param4=,Param5="));
}

TEST(FinishPageType, TestPageTypeIgnoresCaseQuotesAndBlanks)
{
    EXPECT_EQ(TestPageTypeOf(" \"prn\" "), kPrnTestPage);
    EXPECT_EQ(TestPageTypeOf("Wmf"), kMetaTestPage);
    EXPECT_EQ(TestPageTypeOf(""), kStandardTestPage);
    // STANDARD is not a keyword of its own; it lands on the standard page by the same fallback as
    // an empty text.
    EXPECT_EQ(TestPageTypeOf("STANDARD"), kStandardTestPage);
}

}  // namespace

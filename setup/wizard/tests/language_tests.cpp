// The language list: its entries named in their own languages, the
// current language selected, and a choice that rebuilds the pages in the
// chosen language and shows the page again.
#include "wizard_fixture.h"

#include "wizard/controls/language_list.h"

#include <QLabel>

namespace {

const char* const kConfigure = R"([NORMAL.WELCOME]
NUM_OF_OBJ = 2
OBJ_0      = STATIC.HELLO
OBJ_1      = LANG.SELECT

[STATIC.HELLO]
NAME     = @STR_HELLO@
POSITION = 20, 20
SIZE     = 200, 20

[LANG.SELECT]
DATA_SECTION = LANG_LIST
POSITION     = 20, 60
SIZE         = 200, 24
)";

const char* const kData = R"([PROGRAM_LANG_INFO]
0x0409 = English
0x0407 = Deutsch

[LANGUAGE_ABBR]
0X0009 = EN
0X0007 = GR

[LANG_LIST]
EN = STR_LANG_NAME
GR = STR_LANG_NAME
XX = STR_LANG_NAME
)";

class LanguageTest : public WizardTest {};

TEST_F(LanguageTest, ListNamesEachLanguageInItselfAndAChoiceRebuildsThePages)
{
    WriteFile("C:\\pkg\\data\\String\\Lang_GR.str", "[MESSAGES]\nSTR_LANG_NAME = Deutsch\nSTR_HELLO = Hallo\n");
    Start(kConfigure, {}, "STR_LANG_NAME = English\nSTR_HELLO = Hello\n", kData);
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.WELCOME"));
    auto* list = Control<CLanguageList>("LANG.SELECT");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "English");
    EXPECT_EQ(list->itemText(1), "Deutsch");
    EXPECT_EQ(list->itemText(2), "");  // a language without a string file
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(Control<QLabel>("STATIC.HELLO")->text(), "Hello");

    emit list->activated(1);
    ProcessEvents();
    EXPECT_EQ(env_->Language().abbreviation, "GR");
    EXPECT_EQ(CurrentSection(), "NORMAL.WELCOME");
    EXPECT_TRUE(Current()->isVisible());
    EXPECT_EQ(Control<QLabel>("STATIC.HELLO")->text(), "Hallo");
    EXPECT_EQ(Control<CLanguageList>("LANG.SELECT")->currentIndex(), 1);
}

// The configured height of a drop-down is that of its open list: closed,
// the list is one line high at its configured place and width.
TEST_F(LanguageTest, TheClosedListIsOneLineHighWhateverItsConfiguredHeight)
{
    std::string configure = kConfigure;
    configure.replace(configure.find("200, 24"), 7, "200, 140");
    Start(configure, {}, "STR_LANG_NAME = English\n", kData);
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.WELCOME"));
    auto* list = Control<CLanguageList>("LANG.SELECT");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), QRect(20, 60, 200, list->sizeHint().height()));
    EXPECT_LT(list->height(), 40);
}

TEST_F(LanguageTest, AbbreviationsFindTheirLanguageIds)
{
    Start(kConfigure, {}, {}, kData);
    EXPECT_EQ(LanguageIdOf(*env_, "gr"), 0x0407);  // as the package lists it
    EXPECT_EQ(LanguageIdOf(*env_, "AB"), 1);  // the built-in table
    EXPECT_EQ(LanguageIdOf(*env_, "XX"), 0);
}

}  // namespace

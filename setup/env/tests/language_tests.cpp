/*
 * Checks how a requested language id becomes the language the installer runs in, and what follows
 * from that choice. Apart from the plain table check at the top, the tests write their ini tables
 * first and only then initialise the environment, which takes its starting language from the
 * tables, the user's language and any recorded one. SetLanguage then drives the changes, and the
 * results are read from the language record, the log, the string and configure files and the calls
 * made to the user interface.
 */
#include "env_fixture.h"

#include "env/language.h"
#include "machine/windows_version.h"
#include "registry/registry.h"

namespace {

TEST(BuiltInLanguageText, CoversTheSublanguageRules)
{
    // The low ten bits hold the primary language and the bits above them the sublanguage, so one
    // language can give several answers: 0x0416 and 0x0816 are both primary 0x16, with
    // sublanguages 1 and 2, and give BP and PT. Sublanguage 3, 0x0C16, gives an empty text.
    struct Case {
        uint16_t id;
        const char* text;
    } const cases[] = {
        {0x0416, "BP"}, {0x0816, "PT"}, {0x0C16, ""},   {0x0404, "CT"}, {0x0804, "CP"},
        {0x0C04, "CP"}, {0x0407, "GR"}, {0x0411, "JP"}, {0x0409, "EN"}, {0x0401, "AB"},
        {0x0421, "IN"}, {0x0436, "EN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuiltInLanguageText(c.id), c.text) << std::hex << c.id;
}

class LanguageTest : public EnvTest {
protected:
    // Initialises with these language tables and the user's language.
    bool Start(const std::string& tables, uint16_t userLanguage = 0x0409)
    {
        // Has to be in place before Initialize, which picks the starting language from it when no
        // earlier choice is recorded.
        machine::WriteUserLanguage(userLanguage);
        WriteData(tables);
        return Initialize();
    }
    const CLanguageInfo& Language() { return Env().Language(); }
};

TEST_F(LanguageTest, RequestsBecomeSupportedLanguages)
{
    struct Case {
        const char* name;
        const char* tables;
        uint16_t requested;
        // The language in use after the request, which may be a mapped one: 0X0C04=0x0804 turns a
        // request for 0x0C04 into 0x0804.
        uint16_t id;
        // The language found without the country mapping. For 0x0C04 it is 9 while only 0x0804 and
        // 9 are listed, and 0x0C04 once that id has its own line.
        uint16_t orgId;
        const char* abbreviation;
    } const cases[] = {
        {"only English listed", "[PROGRAM_LANG_INFO]\n9=English\n", 0x0407, 9, 9, "EN"},
        {"primary language match", "[PROGRAM_LANG_INFO]\n9=English\n", 0x0809, 9, 9, "EN"},
        {"country mapping", "[PROGRAM_LANG_INFO]\n0x0804\n9\n[COUNTRY_LANG_CODE]\n0X0C04=0x0804\n",
         0x0C04, 0x0804, 9, "CP"},
        {"country mapping, own id listed",
         "[PROGRAM_LANG_INFO]\n0x0804\n0x0C04\n[COUNTRY_LANG_CODE]\n0X0C04=0x0804\n", 0x0C04,
         0x0804, 0x0C04, "CP"},
        {"no language table", "", 0x0411, 9, 9, "EN"},
        {"unknown id", "[PROGRAM_LANG_INFO]\n9\n7\n", 0x7FFF, 9, 9, "EN"},
        {"package abbreviation", "[PROGRAM_LANG_INFO]\n  7 = German\n[LANGUAGE_ABBR]\n0X0007=DE\n"
         "[LANGUAGE_DIR]\n0X0007=german\n", 0x0407, 7, 7, "DE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Start(c.tables));
        // 0x0809 is not listed, but its low ten bits are 9, so it ends as English; 0x7FFF matches
        // no line and ends there too.
        Env().SetLanguage(c.requested, false);
        EXPECT_EQ(Language().id, c.id);
        EXPECT_EQ(Language().orgId, c.orgId);
        EXPECT_EQ(Language().abbreviation, c.abbreviation);
    }
    // Checks the state left by the last row, the only one with a LANGUAGE_DIR table, so that row
    // has to stay last.
    EXPECT_EQ(Language().directory, "german");
}

TEST_F(LanguageTest, TheSystemLanguageOrTheRecordedOneStartsTheRun)
{
    const std::string tables = "[PROGRAM_LANG_INFO]\n9\n7\n0x0411\n";
    // 0x0407 has no line of its own, so the run starts in its primary language 7, while systemId
    // keeps the full id.
    ASSERT_TRUE(Start(tables, 0x0407));
    EXPECT_EQ(Language().systemId, 0x0407);
    EXPECT_EQ(Language().systemAbbreviation, "GR");
    EXPECT_EQ(Language().id, 7);
    EXPECT_TRUE(Logged("Set Language : Language ID\t\t= 0X0007"));
    EXPECT_TRUE(Logged("Set Language : System Language Abbr = GR"));
    EXPECT_EQ(Env().SystemStringFilePath(), "C:\\pkg\\data\\String\\Lang_GR.str");

    // An earlier installation recorded Japanese: the next run starts in it.
    TearDown();
    SetUp();
    // Written after SetUp and before Start, since the record is looked up while initialising. The
    // user's language stays German, so only this value accounts for Japanese.
    CRegistry::SetValue("Software\\Korvane\\KV Installer\\Installed", "LangCode", uint32_t{0x0411},
                        HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Start(tables, 0x0407));
    EXPECT_EQ(Language().id, 0x0411);
    EXPECT_EQ(Language().abbreviation, "JP");
}

TEST_F(LanguageTest, AMissingStringFileFallsBackToEnglish)
{
    WriteFile("C:\\pkg\\data\\String\\Lang_JP.str", "[MESSAGES]\nMSG_HELLO=Konnichiwa\n");
    ASSERT_TRUE(Start("[PROGRAM_LANG_INFO]\n9\n7\n0x0411\n[T]\nV=@MSG_HELLO@ $LANG_ABBR$\n"));
    Env().OpenRun();  // from here a language change is recorded
    std::string value;

    Env().SetLanguage(0x0411, true);
    EXPECT_EQ(Env().StringFileName(), "Lang_JP.str");
    ASSERT_TRUE(Env().DataProfile().GetString("T", "V", value));
    EXPECT_EQ(value, "Konnichiwa JP");

    // This test writes no Lang_GR.str, so the texts come from the English file while the language
    // itself still becomes German: the message reads Hello and $LANG_ABBR$ gives GR.
    Env().SetLanguage(0x0407, true);
    EXPECT_EQ(Env().StringFileName(), "Lang_EN.str");
    EXPECT_TRUE(Logged("Set Language : String file\t\t= Lang_EN.str"));
    ASSERT_TRUE(Env().DataProfile().GetString("T", "V", value));
    EXPECT_EQ(value, "Hello GR");
    EXPECT_EQ(Env().StringProfile().MessageFilePath(), "C:\\pkg\\data\\String\\Lang_EN.str");

    char recorded[260] = {};
    ASSERT_EQ(CRegistry::GetValue(Env().RegistryKeys().installing.c_str(), "STR_FILE", recorded,
                                  HKEY_LOCAL_MACHINE, sizeof(recorded)),
              0u);
    EXPECT_STREQ(recorded, "C:\\pkg\\data\\String\\Lang_JP.str");  // the file before the change
}

// Counts what the language change asks of the user interface.
class CountingUi : public CNullUiPort {
public:
    int rebuilds = 0;
    int pageOpens = 0;
    void RebuildPages() override { ++rebuilds; }
    void PostToWizard(uint32_t message, uintptr_t, const std::string&) override
    {
        // The comparison adds 1 or 0, so messages other than the page opening leave the count
        // alone.
        pageOpens += message == kWmWizardOpenPage;
    }
};

TEST_F(LanguageTest, ARunTimeChangeRebuildsThePagesOnlyWhenTheLanguageChanges)
{
    WriteData("[PROGRAM_LANG_INFO]\n9\n7\n");
    CountingUi ui;
    // A separate environment is needed because the user interface is handed over at construction;
    // it writes to the fixture's log, which LogLines reads below.
    CInstallEnv env(*log_, ui);
    ASSERT_TRUE(env.Initialize(kProgram));
    int itemReloads = 0;
    env.SetLanguageListeners([&] { ++itemReloads; }, {});

    env.SetLanguage(7, true);
    EXPECT_EQ(ui.rebuilds, 1);
    EXPECT_EQ(ui.pageOpens, 1);
    EXPECT_EQ(itemReloads, 1);

    // An unchanged log length shows that the repeated request stops before anything is logged, not
    // just before the pages are rebuilt.
    const size_t lines = LogLines().size();
    env.SetLanguage(7, true);  // already in use: nothing happens
    EXPECT_EQ(ui.rebuilds, 1);
    EXPECT_EQ(LogLines().size(), lines);
}

TEST_F(LanguageTest, TheConfigureFileFollowsTheLanguage)
{
    WriteFile("C:\\pkg\\data\\zninst_gr.zni", "[START]\nA=german\n");
    ASSERT_TRUE(Start("[PROGRAM_LANG_INFO]\n9\n7\n[INSTALLER_FILE_INFO]\n"
                      "CONFIGURE_FILE.GR=.\\data\\zninst_gr.zni\n"));
    // Language 7 has the abbreviation GR, which selects the key CONFIGURE_FILE.GR; its relative
    // path resolves against C:\pkg.
    Env().SetLanguage(7, true);
    EXPECT_EQ(Env().ConfigureFilePath(), "C:\\pkg\\data\\zninst_gr.zni");
    std::string value;
    ASSERT_TRUE(Env().ConfigureProfile().GetString("START", "A", value));
    EXPECT_EQ(value, "german");
}

}  // namespace

// CT_ADDREG and CT_DELREG sections.
#include "commands_fixture.h"

namespace {

// Runs the CT_ADDREG and CT_DELREG commands on sections of one shared command text and checks what
// they leave in the registry. SetUp loads that text afresh for each test; a test then passes a
// command type and a section name to Run. Text and Number read the results back and give
// "<missing>" and -1 for a value that is not there. Where a value has to exist before the command,
// the test writes it straight through CRegistry.
constexpr const char* kKey = "Software\\Korvane\\Test";

// An add line reads type, name, data. Lines that stop before the name stand in the middle of
// REG_ADD on purpose: the command must still succeed and write the values after them.
constexpr const char* kCommand =
    "[REG_ADD]\nROOTKEY=hkcu\nKEYNAME=Software\\Korvane\\Test\n"
    "VALUE = REG_SZ, Words, one, two ,three\n"
    "VALUE=REG_DWORD,Hex,0x1F\n"
    "VALUE=reg_dword,Dec,31\n"
    "VALUE=REG_DWORD,Bad,abc\n"
    "VALUE=REG_DWORD,Negative,-1\n"
    "VALUE=REG_SZ,EmptyText\n"
    "VALUE=REG_DWORD,EmptyNumber\n"
    "VALUE=REG_SZ\n"
    "VALUE\n"
    "VALUE=REG_SZ,,,Skipped,data\n"
    "VALUE=REG_SZ,Dest,$DEST_DIR$\\sub\n"
    "VALUE=REG_SZ,Message,@MSG_HELLO@\n"
    "VALUE=REG_SZ,Hostile,\"q\" ; `id` $(rm -rf /)\n"
    "value=REG_SZ,LowerKey,yes\n"
    "OTHER=REG_SZ,NotAValue,no\n"
    "[ROOT_LONG_NAME]\nROOTKEY=HKEY_CURRENT_USER\nKEYNAME=Software\\Korvane\\Roots\nVALUE=REG_SZ,Long,1\n"
    "[ROOT_NONE]\nKEYNAME=Software\\Korvane\\Roots\nVALUE=REG_SZ,None,1\n"
    "[ROOT_LOWER]\nROOTKEY=my hkcu key\nKEYNAME=Software\\Korvane\\Roots\nVALUE=REG_SZ,Lower,1\n"
    "[NO_KEYNAME]\nVALUE=REG_SZ,A,1\n"
    "[EMPTY_KEYNAME]\nKEYNAME=\nVALUE=REG_SZ,A,1\n"
    "[OTHER_LANGUAGE]\nUNSUPPORTED_LANG=fr, en\nKEYNAME=Software\\Korvane\\Filtered\nVALUE=REG_SZ,A,1\n"
    "[OTHER_OS]\nSUPPORTED_OS=XP,W2K\nKEYNAME=Software\\Korvane\\Filtered\nVALUE=REG_SZ,A,1\n"
    "[THIS_OS]\nSUPPORTED_OS= XP ,\tw10\nUNSUPPORTED_LANG=FR\nKEYNAME=Software\\Korvane\\Filtered\n"
    "VALUE=REG_SZ,A,1\n"
    "[REG_DEL]\nROOTKEY=HKCU\nKEYNAME=Software\\Korvane\\Test\n"
    "VALUE=REG_SZ,Words,ignored\nVALUE=Dec\nVALUE=REG_DWORD,,Hex\nVALUE=REG_SZ,NoSuchValue\n"
    "[REG_DEL_KEY]\nKEYNAME=Software\\Korvane\\Tree\nDELETE_KEY=1\n"
    "[REG_KEEP_KEY]\nKEYNAME=Software\\Korvane\\Tree\nDELETE_KEY=0\nVALUE=Gone\n";

class RegistrySectionTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        // The tests name their sections directly, so [START] stays empty and nothing runs until
        // Run is called.
        Start("[START]\n", kCommand);
    }
};

TEST_F(RegistrySectionTest, AddWritesEveryValueLine)
{
    EXPECT_TRUE(Run("CT_ADDREG", "REG_ADD"));
    const HKEY cu = HKEY_CURRENT_USER;
    EXPECT_EQ(Text(cu, kKey, "Words"), "one, two ,three");
    // Hex is written as 0x1F and Dec as 31, the latter with a lower-case type name; both must
    // store 31.
    EXPECT_EQ(Number(cu, kKey, "Hex"), 31);
    EXPECT_EQ(Number(cu, kKey, "Dec"), 31);
    // Text that is no number is stored as 0, not left out: a skipped line would read as -1 here.
    EXPECT_EQ(Number(cu, kKey, "Bad"), 0);
    // A negative number wraps to 32 bits, so -1 is stored as 0xFFFFFFFF.
    EXPECT_EQ(Number(cu, kKey, "Negative"), 0xFFFFFFFF);
    EXPECT_EQ(Text(cu, kKey, "EmptyText"), "");
    EXPECT_EQ(Number(cu, kKey, "EmptyNumber"), 0);
    // A run of commas counts as one separator, so in "REG_SZ,,,Skipped,data" the name is still
    // Skipped. Commas within the data stay, as Words shows.
    EXPECT_EQ(Text(cu, kKey, "Skipped"), "data");
    // $DEST_DIR$ and @MSG_HELLO@ are replaced in the data before it is written.
    EXPECT_EQ(Text(cu, kKey, "Dest"), "C:\\Program Files\\Korvane\\KV Installer\\sub");
    EXPECT_EQ(Text(cu, kKey, "Message"), "Hello");
    EXPECT_EQ(Text(cu, kKey, "Hostile"), "\"q\" ; `id` $(rm -rf /)");
    EXPECT_EQ(Text(cu, kKey, "LowerKey"), "yes");
    // The key of a line matches in lower case too, but a line under another key is no value even
    // when its data looks like one.
    EXPECT_EQ(Text(cu, kKey, "NotAValue"), "<missing>");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey));
}

// The root is chosen by looking for "hkcu" within ROOTKEY. "my hkcu key" contains it;
// HKEY_CURRENT_USER does not and falls back to the local machine, as does a section without
// ROOTKEY.
TEST_F(RegistrySectionTest, OnlyHkcuInTheRootNameSelectsTheCurrentUser)
{
    const std::string roots = "Software\\Korvane\\Roots";
    for (const char* section : {"ROOT_LONG_NAME", "ROOT_NONE", "ROOT_LOWER"})
        EXPECT_TRUE(Run("CT_ADDREG", section));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, roots, "Long"), "1");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, roots, "None"), "1");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, roots, "Lower"), "1");
}

// A section that the language or system filter leaves out still returns true, so the caller cannot
// tell it from one that was carried out; only the registry shows the difference.
TEST_F(RegistrySectionTest, TheSectionFilterDecidesQuietly)
{
    const std::string filtered = "Software\\Korvane\\Filtered";
    EXPECT_TRUE(Run("CT_ADDREG", "OTHER_LANGUAGE"));
    EXPECT_TRUE(Run("CT_ADDREG", "OTHER_OS"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, filtered));
    // The spaces and the tab around the names in " XP ,\tw10" must not keep the list from
    // matching.
    EXPECT_TRUE(Run("CT_ADDREG", "THIS_OS"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, filtered, "A"), "1");
    CRegistry::SetValue(filtered.c_str(), "B", "2", HKEY_LOCAL_MACHINE);
    // OTHER_OS lists A, so A would be gone had the filter not held for deletes as well.
    EXPECT_TRUE(Run("CT_DELREG", "OTHER_OS"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, filtered, "A"), "1");
}

TEST_F(RegistrySectionTest, BadSectionsFailWithTheirLogLines)
{
    struct Case {
        const char* type;
        const char* section;
        const char* logLine;
    };
    // A section that does not exist gives the same line as one without KEYNAME; only an empty
    // section name has a message of its own.
    const Case cases[] = {
        {"CT_ADDREG", "", "Get Add registry section error!"},
        {"CT_ADDREG", "NO_KEYNAME", "Get Add registry Key Name error!"},
        {"CT_ADDREG", "NO_SUCH_SECTION", "Get Add registry Key Name error!"},
        {"CT_DELREG", "", "Get Delete registry section error!"},
        {"CT_DELREG", "EMPTY_KEYNAME", "Get Delete registry Key Name error!"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.type, c.section)) << c.type << " " << c.section;
        EXPECT_TRUE(Logged(c.logLine)) << c.type << " " << c.section;
    }
    EXPECT_FALSE(Run("CT_ADDREG", "EMPTY_KEYNAME"));
}

// The name to delete is the second field, or the whole text when there is no comma:
// "REG_SZ,Words,ignored" gives Words, "Dec" gives Dec and "REG_DWORD,,Hex" gives Hex. A name that
// is not in the registry is no failure.
TEST_F(RegistrySectionTest, DeleteTakesTheAddLinesOrBareNames)
{
    ASSERT_TRUE(Run("CT_ADDREG", "REG_ADD"));
    EXPECT_TRUE(Run("CT_DELREG", "REG_DEL"));
    const HKEY cu = HKEY_CURRENT_USER;
    EXPECT_EQ(Text(cu, kKey, "Words"), "<missing>");
    EXPECT_EQ(Number(cu, kKey, "Dec"), -1);
    EXPECT_EQ(Number(cu, kKey, "Hex"), -1);
    EXPECT_EQ(Number(cu, kKey, "Bad"), 0);  // not listed: kept
    EXPECT_FALSE(Logged("Delete Key (Software\\Korvane\\Test) "));
}

TEST_F(RegistrySectionTest, DeleteKeyRemovesTheTreeAndLogsIt)
{
    const std::string tree = "Software\\Korvane\\Tree";
    // The subkey makes the later delete take a whole tree and not just a key with values.
    CRegistry::SetValue((tree + "\\Sub").c_str(), "A", "1", HKEY_LOCAL_MACHINE);
    CRegistry::SetValue(tree.c_str(), "Gone", "1", HKEY_LOCAL_MACHINE);
    // DELETE_KEY=0 counts as not set: the listed value goes, the key and its subkey stay.
    EXPECT_TRUE(Run("CT_DELREG", "REG_KEEP_KEY"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, tree + "\\Sub"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, tree, "Gone"), "<missing>");
    EXPECT_TRUE(Run("CT_DELREG", "REG_DEL_KEY"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, tree));
    EXPECT_TRUE(Logged("Delete Key (Software\\Korvane\\Tree) "));
}

// The uninstall entry's section run over a key another program keeps
// there: the removal puts its values back and leaves its key.
TEST_F(RegistrySectionTest, ValuesWrittenOverComeBackAndStayThroughTheDeleteSection)
{
    const HKEY cu = HKEY_CURRENT_USER;
    CRegistry::SetValue(kKey, "Words", "theirs", cu);
    CRegistry::SetValue(kKey, "Hex", 7u, cu);
    CRegistry::SetValue("Software\\Korvane\\Other", "Kept", "yes", HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Run("CT_ADDREG", "REG_ADD"));
    // The second run finds the values of the first. It must not record those as the earlier ones,
    // or the undo would bring back "one, two ,three" in place of "theirs".
    ASSERT_TRUE(Run("CT_ADDREG", "REG_ADD"));  // a repair
    ASSERT_TRUE(Run("CT_ADDREG", "ROOT_NONE"));
    EXPECT_EQ(Text(cu, kKey, "Words"), "one, two ,three");

    const CHistoryJournal& history = Commands().CopyEngine().History();
    history.UndoHistory(env_->RegistryKeys().installingHistory);
    EXPECT_EQ(Text(cu, kKey, "Words"), "theirs");
    EXPECT_EQ(Number(cu, kKey, "Hex"), 7);
    EXPECT_EQ(Number(cu, kKey, "Dec"), -1);
    EXPECT_EQ(Text(cu, kKey, "LowerKey"), "<missing>");
    // ROOT_NONE created this key, so the undo removes it whole, while its neighbour Other, which
    // was there before, stays.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Korvane\\Roots"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "Software\\Korvane\\Other", "Kept"), "yes");

    // The delete section that follows in a removal keeps them too.
    EXPECT_TRUE(Run("CT_DELREG", "REG_DEL"));
    EXPECT_EQ(Text(cu, kKey, "Words"), "theirs");
    EXPECT_EQ(Number(cu, kKey, "Hex"), 7);
    EXPECT_TRUE(Logged("Keep value Software\\Korvane\\Test\\Words: it was there before the installation"));
}

TEST_F(RegistrySectionTest, AValueTheJournalRefusesIsNotWritten)
{
    std::string manufacturer = "Korvane";
    // The manufacturer becomes 521 levels deep and 7 + 520 * 2 = 1047 characters long, which makes
    // the install history refuse its records.
    for (int level = 0; level < 520; ++level)
        manufacturer += "\\K";
    WriteFile("C:\\pkg\\setup.dat", "[PROGRAM_INFO]\nMFG=" + manufacturer +
                                      "\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\nPROGRAM_NAME=KV\n");
    // The command operator refers to the environment, so it goes first. Both are built anew
    // because the changed setup.dat has to be read.
    commands_.reset();
    env_ = std::make_unique<CInstallEnv>(*log_, ui_);
    ASSERT_TRUE(env_->Initialize(kProgram));
    commands_ = std::make_unique<CCmdOperator>(*env_, ui_);

    EXPECT_FALSE(Run("CT_ADDREG", "REG_ADD"));
    EXPECT_TRUE(Logged("Cannot record Software\\Korvane\\Test\\Words in the install history: not written"));
    // The record comes before the write, and the first refusal ends the section: not even the key
    // is created.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey));
}

}  // namespace

// Shortcut records and their creation through the installer helper.
#include "commands/shortcuts.h"
#include "commands_fixture.h"
#include "fake_records.h"

namespace {

// Four sections for the cases below: TOOL has a quoted target with a leading space, README gives
// the folder, permission and delete values that TOOL leaves out, NAMELESS lacks NAME, and NOT_HERE
// lists unsupported systems.
constexpr const char* kCommand =
    "[TOOL]\nNAME=KV Tool\nTARGET=\" C:\\Program Files\\Korvane\\bin\\tool.exe\"\n"
    "GROUP=desktop\nICON_INDEX=3\nDESCRIPTION=@MSG_HELLO@\nARGUMENT=/a \"b\"\n"
    "[README]\nNAME=Read me\nTARGET=readme.txt\nSTART_IN=$DEST_DIR$\nGROUP=Programs\n"
    "DELETE=0\nPERMISSION=0x10\nFOLDER_NAME=Korvane\nICON_FILE=C:\\i.ico\n"
    "[NAMELESS]\nTARGET=C:\\x.exe\n"
    "[NOT_HERE]\nNAME=Old\nTARGET=C:\\old.exe\nUNSUPPORTED_OS=XP, w10\n";

class ShortcutTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        Start("[START]\n", kCommand);
    }
    static std::string RecordKey(const std::string& section)
    {
        return std::string(kInstalling) + "\\Shortcut\\" + section;
    }
};

TEST_F(ShortcutTest, RecordsFollowTheirSections)
{
    FakeRecords records;
    CShortcuts shortcuts(*env_, records);
    EXPECT_TRUE(shortcuts.WriteShortcutRecord("TOOL"));
    EXPECT_TRUE(shortcuts.WriteShortcutRecord("README"));
    // A section without NAME and one that does not exist are both refused; neither enters Names(),
    // and the nameless one leaves no registry key behind.
    EXPECT_FALSE(shortcuts.WriteShortcutRecord("NAMELESS"));
    EXPECT_FALSE(shortcuts.WriteShortcutRecord("NO_SUCH_SECTION"));
    EXPECT_EQ(shortcuts.Names(), (std::vector<std::string>{"TOOL", "README"}));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, RecordKey("NAMELESS")));

    const HKEY lm = HKEY_LOCAL_MACHINE;
    const std::string tool = RecordKey("TOOL");
    EXPECT_EQ(Text(lm, tool, "Name"), "KV Tool");
    // TOOL has no START_IN, so the folder of its target is used, without the leading space inside
    // the quotes.
    EXPECT_EQ(Text(lm, tool, "Start_in"), "C:\\Program Files\\Korvane\\bin");
    EXPECT_EQ(Text(lm, tool, "Argument"), "/a \"b\"");
    EXPECT_EQ(Text(lm, tool, "Icon_File"), "");
    EXPECT_EQ(Text(lm, tool, "Folder_Name"), "");
    EXPECT_EQ(Text(lm, tool, "Icon_Description"), "Hello");
    EXPECT_EQ(Number(lm, tool, "Icon_Index"), 3);
    // Keys absent from the section get defaults, permission 0 and delete 1, while GROUP=desktop is
    // stored as 1 and Programs as 0.
    EXPECT_EQ(Number(lm, tool, "Permission"), 0);
    EXPECT_EQ(Number(lm, tool, "Group"), 1);
    EXPECT_EQ(Number(lm, tool, "Delete"), 1);

    const std::string readme = RecordKey("README");
    // $DEST_DIR$ is stored already replaced by the destination folder.
    EXPECT_EQ(Text(lm, readme, "Start_in"), "C:\\Program Files\\Korvane\\KV Installer");
    EXPECT_EQ(Text(lm, readme, "Folder_Name"), "Korvane");
    EXPECT_EQ(Number(lm, readme, "Group"), 0);
    EXPECT_EQ(Number(lm, readme, "Delete"), 0);
    // PERMISSION may be hexadecimal: 0x10 is stored as 16.
    EXPECT_EQ(Number(lm, readme, "Permission"), 16);
}

TEST_F(ShortcutTest, CreationGoesThroughTheHelperAndRecordsKeptLinks)
{
    FakeRecords records;
    CShortcuts shortcuts(*env_, records);
    for (const char* section : {"TOOL", "README", "NOT_HERE"})
        ASSERT_TRUE(shortcuts.WriteShortcutRecord(section));
    // What the installer helper writes when it has made a link.
    for (const char* section : {"TOOL", "README"})
        CRegistry::SetValue(RecordKey(section).c_str(), "Shortcut_Path",
                            (std::string("C:\\Users\\Desktop\\") + section + ".lnk").c_str(),
                            HKEY_LOCAL_MACHINE);

    EXPECT_TRUE(shortcuts.CreateShortcuts());
    // One call for each section that applies, in the order the records were written; NOT_HERE gets
    // none, though its record stays in the registry.
    EXPECT_EQ(HelperCalls(),
              (std::vector<std::string>{"MyCreateShortCut(0," + std::string(kInstalling) + "," + RecordKey("TOOL") + ")",
                                        "MyCreateShortCut(0," + std::string(kInstalling) + "," + RecordKey("README") + ")"}));
    EXPECT_TRUE(Logged("Create Shorcut [" + RecordKey("TOOL") + "]"));
    EXPECT_TRUE(Logged("Create Shorcut [" + RecordKey("README") + "]"));
    EXPECT_FALSE(Logged("Create Shorcut [" + RecordKey("NOT_HERE") + "]"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, RecordKey("NOT_HERE")));
    // README has a Shortcut_Path as well, but its record carries Delete 0 and it is not added to
    // the history; TOOL has Delete 1 by default.
    EXPECT_EQ(records.calls, std::vector<std::string>{"AddShortcutHistory(C:\\Users\\Desktop\\TOOL.lnk)"});
}

TEST_F(ShortcutTest, WithoutTheInstallerHelperNothingIsRecorded)
{
    // SetUp has already called Start once; the shortcuts object is built after this second call,
    // so it takes env_ as this one leaves it.
    Start("[START]\n", kCommand, {"UTILITY_DLL"});
    FakeRecords records;
    CShortcuts shortcuts(*env_, records);
    ASSERT_TRUE(shortcuts.WriteShortcutRecord("TOOL"));
    // With a path present, the empty history cannot be put down to a missing Shortcut_Path.
    CRegistry::SetValue(RecordKey("TOOL").c_str(), "Shortcut_Path", "C:\\x.lnk", HKEY_LOCAL_MACHINE);
    // A missing helper is not reported as a failure: the result is still true, though no creation
    // is logged.
    EXPECT_TRUE(shortcuts.CreateShortcuts());
    EXPECT_TRUE(records.calls.empty());
    EXPECT_FALSE(Logged("Create Shorcut [" + RecordKey("TOOL") + "]"));
}

}  // namespace

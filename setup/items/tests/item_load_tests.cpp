/*
 * Loads items from profile texts given in the tests and checks which items survive, what their
 * entries hold and what the log says about the rest. Load returns the item list built from the
 * text; a test then reads the entries by position. Table tests set the fixture up anew for each
 * case, so that one case does not build on what another left behind. The last test calls
 * SetPortParam directly, which puts a port index or driver name into a parameter text.
 */
#include "items_fixture.h"

#include "machine/errors.h"

#include <algorithm>

namespace {

// An item that is valid through its install program.
constexpr const char* kProgramItem = "INST_CMD=C:\\pkg\\bin\\inst.exe\nDISPLAY_NAME=Utility\n";

TEST_F(ItemsTest, LoadingFollowsThePlatformLanguageAndDefaultRules)
{
    // check may be nullptr: for an item that is not loaded there is no entry to look at, and for
    // some loaded ones being there is enough.
    struct Case {
        const char* name;
        const char* section;  // lines of item section ITEM1
        bool loaded;
        std::function<void(const ITEM_ENTRY&)> check;
    } const cases[] = {
        {"platform listed in another case", "UNSUPPORTED_OS=XP, win10\n", false, nullptr},
        {"platform not listed", "UNSUPPORTED_OS=XP,WIN7\n", true, nullptr},
        {"platform key wins", "INST_CMD.WIN10=C:\\pkg\\bin\\uninst.exe\n", true,
         [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallCommand, "C:\\pkg\\bin\\uninst.exe"); }},
        {"plain key without platform key", "INST_CMD.XP=C:\\pkg\\bin\\uninst.exe\n", true,
         [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallCommand, "C:\\pkg\\bin\\inst.exe"); }},
        {"descriptions from DESCRIPTION", "DESCRIPTION=About %s\nREPAIR_DESC=Fix\n", true,
         [](const ITEM_ENTRY& e) {
             // The "%s" stays in the loaded text; the display name is put in when a row is
             // described. DESCRIPTION serves install and removal, while REPAIR_DESC gives the
             // repair text.
             EXPECT_EQ(e.InstallDescription, "About %s");
             EXPECT_EQ(e.RemoveDescription, "About %s");
             EXPECT_EQ(e.RepairDescription, "Fix");
         }},
        {"chk in lower case", "DEFAULT_INST_TYPE=chk\n", true,
         [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallType, 2); }},
        {"graychk", "DEFAULT_INST_TYPE=GrayChk\n", true,
         [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallType, 4); }},
        {"unknown word", "DEFAULT_INST_TYPE=MAYBE\n", true,
         [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallType, 0); }},
        {"no type key", "", true, [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallType, 3); }},
        {"devchk without device string", "DEFAULT_INST_TYPE=DEVCHK\n", true,
         [](const ITEM_ENTRY& e) { EXPECT_EQ(e.InstallType, 3); }},
        {"numbers and defaults",
         "SUCCESS_RET_VAL=0x10\nDEFAULT_PRINTER=1\nSHARE_PRINTER=-1\nINDEX=2\n", true,
         [](const ITEM_ENTRY& e) {
             // 0x10 is read as hexadecimal, so 16. -1 does not count as switched on, while 1 does.
             EXPECT_EQ(e.SuccessReturn, 16u);
             EXPECT_EQ(e.WaitRegIntData, 0xFFFFu);
             EXPECT_TRUE(e.DefaultPrinter);
             EXPECT_FALSE(e.SharePrinter);
             EXPECT_EQ(e.Index, 2);
         }},
        {"defaults without keys", "", true,
         [](const ITEM_ENTRY& e) {
             EXPECT_EQ(e.Index, -1);
             EXPECT_EQ(e.SuccessReturn, 0u);
             EXPECT_EQ(e.LangCode, 9);
             EXPECT_EQ(e.LangAbbr, "EN");
             EXPECT_FALSE(e.Installed);
         }},
        {"malformed numbers", "INDEX=two\nREG_WAIT_INT_DATA=lots\n", true,
         [](const ITEM_ENTRY& e) {
             // The profile number rule reads what it can: no digits, 0.
             EXPECT_EQ(e.Index, 0);
             // A malformed key still counts as present: it gives 0, not the 0xFFFF that stands for
             // a missing key.
             EXPECT_EQ(e.WaitRegIntData, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp before the test and TearDown after it, so this order keeps the
        // calls in pairs around each case.
        TearDown();
        SetUp();
        CItem& items =
            Load(std::string("[ITEM_INFO]\nITEM1=1\n[ITEM1]\n") + kProgramItem + c.section);
        // Has to end the test on a mismatch, because GetItem(0) on an empty list gives nullptr.
        ASSERT_EQ(items.GetItemCount(), c.loaded ? 1 : 0);
        if (!c.loaded) {
            EXPECT_TRUE(Logged(" ITEM1 is not available in this OS(WIN10)"));
            continue;
        }
        EXPECT_TRUE(Logged("Utility item is available!!"));
        if (c.check)
            c.check(*items.GetItem(0));
    }
}

TEST_F(ItemsTest, ItemLanguageFallsBackToThePrimaryLanguageKey)
{
    CItem& items = Load(std::string("[ITEM_INFO]\nITEM1=1\n[ITEM1]\n") +
                        "INST_CMD=C:\\pkg\\bin\\inst.exe\nDISPLAY_NAME=Tool $LANG_ABBR$ $LCID$\n"
                        "ITEM_LANG=ITEM1_LANG\n[ITEM1_LANG]\n0X0009=0x0407\n"
                        "[LANGUAGE_ABBR]\n0x0407=DE\n[LANGUAGE_DIR]\n0x0407=german\n");
    ASSERT_EQ(items.GetItemCount(), 1);
    const ITEM_ENTRY& entry = *items.GetItem(0);
    // The run's language is 9, whose key 0X0009 in the item's language section leads to 0x0407.
    // That code then picks the abbreviation and directory, and $LCID$ becomes its four hexadecimal
    // digits without the prefix.
    EXPECT_EQ(entry.LangCode, 0x0407);
    EXPECT_EQ(entry.LangAbbr, "DE");
    EXPECT_EQ(entry.LangDir, "german");
    EXPECT_EQ(entry.DisplayName, "Tool DE 0407");  // the item's texts speak its language
}

TEST_F(ItemsTest, ItemsAreAvailableOnlyWithAnInstallerTheyCanRun)
{
    // Class stands under [Strings] instead of [Version], where an INF names its class, so no class
    // name is found.
    WriteFile("C:\\pkg\\drv\\bare.inf", "[Strings]\nClass=Printer\n");
    // Six items are listed and just DRIVER survives: ODD has an INF without a matching class
    // section, NOCLASS an INF without a class, NOTHING nothing to run, GHOST no section and BADCMD
    // a command that is not a file.
    CItem& items = Load(
        "[ITEM_TYPE_INFO]\nPRN_CLASS=1\nBROKEN_CLASS=1\n"
        "[PRN_CLASS]\nCLASS=printer\nINSTALLER=C:\\pkg\\bin\\drvinst.exe\n"
        "INST_PARAM=/S /O old /INF \"$DEST_INF$\" /L $LCID$\nUNINST_PARAM=/U $INF$\n"
        "[BROKEN_CLASS]\nCLASS=Ports\nINSTALLER=C:\\pkg\\bin\\missing.exe\n"
        "[ITEM_INFO]\nDRIVER=1\nODD=1\nNOCLASS=1\nNOTHING=1\nGHOST=1\nBADCMD=1\n"
        "[DRIVER]\nDISPLAY_NAME=Driver\nINF_FILE=C:\\pkg\\drv\\kv.inf\nDRIVER_NAME=\"KV-100 pcl\"\n"
        "[ODD]\nDISPLAY_NAME=Odd\nINF_FILE=C:\\pkg\\drv\\odd.inf\n"
        "[NOCLASS]\nDISPLAY_NAME=Bare\nINF_FILE=C:\\pkg\\drv\\bare.inf\n"
        "[NOTHING]\nTOOLTIP=nothing to run\n"
        "[BADCMD]\nDISPLAY_NAME=Bad\nINST_CMD=C:\\pkg\\bin\\inst.exe /quiet\n");
    ASSERT_EQ(items.InstallerClasses().size(), 1u);  // the class without installer is dropped
    ASSERT_EQ(items.GetItemCount(), 1);
    const ITEM_ENTRY& driver = *items.GetItem(0);
    EXPECT_EQ(driver.Name, "DRIVER");
    EXPECT_TRUE(driver.FromInstallerClass);
    EXPECT_EQ(driver.DestInfFile, "C:\\Program Files\\Korvane\\KV Installer\\Install\\drv\\kv.inf");
    // The installer runs from the copy in the install directory.
    EXPECT_EQ(driver.InstallCommand,
              "C:\\Program Files\\Korvane\\KV Installer\\Install\\bin\\drvinst.exe");
    EXPECT_EQ(driver.UninstallCommand, driver.InstallCommand);
    // "/O old" is taken out with the blanks around it left, hence the two blanks after /S, and the
    // driver name is added at the end in its original case.
    EXPECT_EQ(driver.InstallParam,
              "/S  /INF \"C:\\Program Files\\Korvane\\KV Installer\\Install\\drv\\kv.inf\" "
              "/L 0009 /O \"KV-100 pcl\"");
    // $INF$ gives the source path, where $DEST_INF$ above gives the copy's path. There was no /O
    // to replace, so it is simply added.
    EXPECT_EQ(driver.UninstallParam, "/U C:\\pkg\\drv\\kv.inf /O \"KV-100 pcl\"");
    EXPECT_EQ(driver.DriverName, "\"KV-100 PCL\"");
    EXPECT_TRUE(driver.ReinstallCommand.empty());
    EXPECT_TRUE(Env().Options().zeru);
    EXPECT_TRUE(Logged("ZERU Option is ON"));

    EXPECT_TRUE(Logged("there is no matched inf installer section [C:\\pkg\\drv\\odd.inf]"));
    EXPECT_TRUE(Logged("Odd item is not available!!"));
    EXPECT_TRUE(Logged("Get Class Name from C:\\pkg\\drv\\bare.inf Inf file fail [Bare]"));
    EXPECT_TRUE(
        Logged("NOTHING item is invalid because inf, install command and display name are empty"));
    EXPECT_TRUE(
        Logged("GHOST item is invalid because inf, install command and display name are empty"));
    // INST_CMD is taken as a file name as a whole, so "/quiet" makes it a file that does not
    // exist.
    EXPECT_TRUE(Logged(
        "[Bad] Inf name[] and installation command[C:\\pkg\\bin\\inst.exe /quiet] are invalid!!!"));
}

// An item's program and INF must be files that can be opened for reading;
// the log gives the reason one cannot, in the error's own number.
TEST_F(ItemsTest, OnlyAReadableFileMakesAnItemAvailable)
{
    struct Case {
        const char* program;
        uint32_t error;  // 0: the item is available
    } const cases[] = {
        {"C:\\pkg\\bin\\inst.exe", 0},
        {"C:\\pkg\\tools.exe", machine::kAccessDenied},  // a directory
        {"C:\\pkg\\bin\\gone.exe", machine::kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TearDown();
        SetUp();
        std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\tools.exe"));
        CItem& items =
            Load(std::string("[ITEM_INFO]\nITEM1=1\n[ITEM1]\nDISPLAY_NAME=Tool\nINST_CMD=") + c.program + "\n");
        EXPECT_EQ(items.GetItemCount(), c.error == 0 ? 1 : 0);
        const std::vector<std::string> entries = LogEntries("items_tests");
        // Looks for an entry equal to the path alone; the entry after it gives the error.
        const auto named = std::find(entries.begin(), entries.end(), c.program);
        if (c.error == 0) {
            EXPECT_EQ(named, entries.end());
            continue;
        }
        // Must hold before the next line, as stepping past the end is undefined.
        ASSERT_NE(named, entries.end());
        ASSERT_NE(named + 1, entries.end());
        EXPECT_EQ(named[1], "Error Code = " + std::to_string(c.error) + " :" + machine::ErrorMessageText(c.error) + " ");
    }
}

TEST_F(ItemsTest, BadItemListsGiveAnEmptyListAndAFalseResult)
{
    CItem& items = Load("[PROGRAM_INFO2]\nX=1\n");
    EXPECT_FALSE(items.LoadItems());
    EXPECT_EQ(items.GetItemCount(), 0);
    EXPECT_TRUE(items.ItemSection().empty());
    EXPECT_EQ(items.UninstallRegSection(), "ADD_REG.UNINSTKEY");
    EXPECT_EQ(items.GetItem(0), nullptr);
    EXPECT_EQ(items.GetItemName(-1), "");
    EXPECT_FALSE(items.LoadItem(""));

    // Items naming missing sections are left out; progress reports the
    // range, then one step per item.
    TearDown();
    SetUp();
    CItem& named = Load(std::string("[ITEM_INFO]\nA = 1\nMISSING=1\n[A]\n") + kProgramItem);
    std::vector<std::pair<uint32_t, uint32_t>> steps;
    EXPECT_TRUE(named.ReloadItems([&](uint32_t w, uint32_t l) { steps.emplace_back(w, l); }));
    EXPECT_EQ(named.GetItemCount(), 1);
    EXPECT_EQ(named.FindItem("a"), 0);
    EXPECT_EQ(named.FindItem("MISSING"), -1);
    // The 2 in the first pair counts the listed names, and MISSING gets its step as well although
    // it is not loaded.
    EXPECT_EQ(steps, (std::vector<std::pair<uint32_t, uint32_t>>{{10, 2}, {0, 0}, {0, 0}}));
    EXPECT_TRUE(named.LoadItems("ITEM_INFO"));
    EXPECT_EQ(named.GetItemCount(), 1);  // loaded again, not twice
}

TEST_F(ItemsTest, DeviceCheckComparesTheDeviceIdentification)
{
    struct Case {
        const char* deviceString;
        int32_t expected;
    } const cases[] = {{"pcl", 2}, {"PostScript", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceString);
        TearDown();
        SetUp();
        // copy_file does not create directories, so the target's has to exist first.
        std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
        std::filesystem::copy_file(RECORDING_HELPER, machine::ToHostPath("C:\\pkg\\lib\\util.so"));
        CItem& items =
            Load(std::string("[INSTALLER_FILE_INFO]\nUTILITY_DLL=.\\lib\\util.so\n"
                             "[ITEM_INFO]\nITEM1=1\n[ITEM1]\n") +
                 kProgramItem + "DEFAULT_INST_TYPE=DEVCHK\nDEVICE_STRING=" + c.deviceString + "\n");
        ASSERT_EQ(items.GetItemCount(), 1);
        // A match gives 2, the value of CHK; a mismatch gives 0, as an unknown type word does.
        EXPECT_EQ(items.GetItem(0)->InstallType, c.expected);
    }
}

TEST_F(ItemsTest, SetPortParamReplacesTheSwitchAndKeepsTheBlanksAround)
{
    CItem& items = Load("");
    // Index -1 means no index; then a driver name goes in as /O, trimmed and put in quotes unless
    // it has them. With 0 or more, /I is written and the driver name is left out. With neither,
    // the text stays as it is, old switch included.
    struct Case {
        const char* before;
        int32_t index;
        const char* driver;
        const char* after;
    } const cases[] = {
        {"/S /O old /Q", -1, "\"KV-100 PCL\"", "/S  /Q /O \"KV-100 PCL\""},
        {"/S /o old", -1, " KV ", "/S  /O \"KV\""},
        {"/S /O old /Q", -1, "", "/S /O old /Q"},
        {"/S /I 3 /Q", 5, "KV", "/S  /Q /I 5"},
        {"/S", 0, "", "/S /I 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        std::string buffer = c.before;
        items.SetPortParam(buffer, kItemTextSize, c.index, c.driver);
        EXPECT_EQ(buffer, c.after);
    }
    std::string small = "/S";
    // "/S /I 12345" needs 12 bytes with its ending zero; 8 bytes leave seven characters.
    items.SetPortParam(small, 8, 12345, "");
    EXPECT_EQ(small, "/S /I 1");  // cut to what 8 bytes hold
}

}  // namespace

// The interpreter: dispatch, command sections, posting, end of the run.
#include "commands_fixture.h"
#include "fake_records.h"

namespace {

// Each section exercises one rule of the line parser or of nesting: a key without a value, an
// empty list entry, more values than a line may pass on, blanks and tabs around key and value, a
// section that calls itself, and one half of a loop whose other half is in kCommand.
constexpr const char* kConfigure =
    "[START]\nCMD_TYPE=CT_OPEN_DLG\n"
    "[SECTION]\n"
    "CT_OPEN_URL\n"
    "CT_COPY_FILE = A,,B\n"
    "CT_SET_INST_TYPE = one , two,three,four\n"
    "CT_NO_SUCH_COMMAND = x\n"
    "  ct_do_modal\t=\tMODAL.PAGE\n"
    "[SELF]\nCT_COMMAND=SELF\nCT_SET_INST_TYPE=after\n"
    "[PING]\nCT_COMMAND=PONG\n"
    "[HOSTILE]\n"
    "CT_SET_INST_TYPE = \"quoted\" ; $(touch C:\\pwned) `id` %PATH%\n";
// PONG closes the loop with PING across the two profiles. The three INST, UNINST and REINST
// sections are reached through the setup type, while MY_END runs only when END_CMD names it.
constexpr const char* kCommand =
    "[PONG]\nCT_COMMAND=PING\nCT_SET_INST_TYPE=pong ran\n"
    "[ONLY_IN_COMMAND_FILE]\nCT_DLG_BACK\n"
    "[INST_END_CMD]\nCT_OPEN_DLG=INST.END\n"
    "[UNINST_END_CMD]\nCT_OPEN_DLG=UNINST.END\n"
    "[REINST_END_CMD]\nCT_OPEN_DLG=REINST.END\n"
    "[MY_END]\nCT_OPEN_DLG=MY.END\n";

class DispatchTest : public CommandsTest {
protected:
    // Each test starts with both profiles loaded. A test that needs other text calls Start again.
    void SetUp() override
    {
        CommandsTest::SetUp();
        Start(kConfigure, kCommand);
    }
    // Shows the effect of CT_SET_INST_TYPE, which most tests here use as a visible sign that a
    // line ran. It gives "<missing>" when nothing was stored.
    std::string InstallType() { return Text(HKEY_LOCAL_MACHINE, kInstalling, "Install_Type"); }
};

TEST_F(DispatchTest, TypesMatchWithoutRegardToCaseAndTheCallIsLogged)
{
    // A null and an empty parameter are logged alike, and neither shifts the ones after it:
    // "three" stays Param3.
    EXPECT_TRUE(Run("ct_open_dlg", "WELCOME", nullptr, "three", "", "five"));
    EXPECT_TRUE(Logged("Call Command : Type = ct_open_dlg, Param1=WELCOME,Param2=,Param3=three,"
                       "Param4=,Param5=five"));
    // The wait cursor brackets the handler's own UI calls, so it is expected around every command
    // in the table test below too.
    EXPECT_EQ(ui_.Calls(), (std::vector<std::string>{"BeginWaitCursor()", "OpenPage(WELCOME)",
                                                     "EndWaitCursor()"}));

    ui_.pageOpens = false;
    EXPECT_FALSE(Run("CT_OPEN_DLG", "MISSING"));
}

TEST_F(DispatchTest, UnknownTypesSucceedEmptyTypesAndNullRecordsFail)
{
    // An unknown type counts as success and is still logged, whereas a missing type or record is a
    // failure.
    EXPECT_TRUE(Run("CT_NOT_A_COMMAND", "x"));
    EXPECT_TRUE(Logged("Call Command : Type = CT_NOT_A_COMMAND, Param1=x,Param2=,Param3=,Param4=,Param5="));
    EXPECT_FALSE(Run(""));
    EXPECT_FALSE(Run(nullptr));
    EXPECT_FALSE(Commands().Dispatch(nullptr));
    // The three failing calls leave no entry, so the unknown type stands alone in the list.
    EXPECT_EQ(DispatchedTypes(), std::vector<std::string>{"CT_NOT_A_COMMAND"});
}

TEST_F(DispatchTest, HandlersGetTheirCommands)
{
    // One row is one command with its first parameter, its result and its exact UI calls. A null
    // logLine skips the log check.
    struct Case {
        const char* type;
        const char* param;
        bool result;
        std::vector<std::string> uiCalls;  // between the wait-cursor calls
        const char* logLine;               // or null
    };
    // No install records are set in this test, so the commands that need them fail with "nothing
    // is installed yet". CT_EXE_AND_TERMINATE succeeds although its file is missing, while
    // CT_EXE_FILE_NOWAIT fails for the same file. The toggle list is trimmed, loses its quotes and
    // drops empty entries, quoted ones included: five entries after the split give three names
    // plus two that vanish.
    const Case cases[] = {
        {"CT_DLG_BACK", "", true, {"PreviousPage()"}, nullptr},
        {"CT_DO_MODAL", "ABOUT", true, {"RunModalPage(ABOUT)"}, nullptr},
        {"CT_RUNDLL", "x.dll", true, {}, nullptr},
        {"CT_RUNDLL_AND_TERMINATE", "x.dll", true, {}, nullptr},
        {"CT_DLG_HELP", "", true, {}, nullptr},
        {"CT_VIEW_LICESNE", "", true, {}, nullptr},
        {"CT_SHOW_TOGGLE", " LOGO , \"TEXT_1\",,\t\"\" ,BUTTON", true,
         {"ToggleObjects(LOGO|TEXT_1|BUTTON)"}, nullptr},
        {"CT_DLG_CANCEL", "", true, {"ConfirmCancel()"}, nullptr},
        {"CT_EXE_FILE_NOWAIT", "C:\\pkg\\tool.exe", false, {}, "(C:\\pkg\\tool.exe) file does not exist."},
        {"CT_COPY_FILE", "COPY", false, {}, nullptr},
        {"CT_DELETE_FILE", "DEL", false, {}, nullptr},
        {"CT_WRITE_ITEM_INFO", "", false, {}, "CT_WRITE_ITEM_INFO : nothing is installed yet"},
        {"CT_INSTALL_UPDATE", "", false, {}, "CT_INSTALL_UPDATE : nothing is installed yet"},
        {"CT_DELETE_ALL", "", false, {}, "CT_DELETE_ALL : nothing is installed yet"},
        {"CT_EXE_AND_TERMINATE", "C:\\pkg\\tool.exe", true, {}, "(C:\\pkg\\tool.exe) file does not exist."},
    };
    for (const Case& c : cases) {
        // The whole call list is compared, so calls of the previous row must be gone.
        ui_.ClearCalls();
        EXPECT_EQ(Run(c.type, c.param), c.result) << c.type;
        std::vector<std::string> expected{"BeginWaitCursor()"};
        expected.insert(expected.end(), c.uiCalls.begin(), c.uiCalls.end());
        expected.push_back("EndWaitCursor()");
        EXPECT_EQ(ui_.Calls(), expected) << c.type;
        if (c.logLine) {
            EXPECT_TRUE(Logged(c.logLine)) << c.type;
        }
    }
    // With no current page there are no objects to toggle, and the command reports failure.
    ui_.pageCurrent = false;
    EXPECT_FALSE(Run("CT_SHOW_TOGGLE", "LOGO"));
}

TEST_F(DispatchTest, SetupAndInstallTypesGoUnderTheInstallingKey)
{
    // Only the three exact words count, in either case. Anything else, even with a leading blank,
    // is stored as 0, and the command still succeeds.
    const std::pair<const char*, int64_t> cases[] = {
        {"install", 1}, {"UNINST", 2}, {"reinst", 3}, {"REINSTALL", 0}, {"", 0}, {" INSTALL", 0}};
    for (const auto& [text, number] : cases) {
        EXPECT_TRUE(Run("CT_SET_SETUP_TYPE", text));
        EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kInstalling, "Setup_Type"), number) << text;
    }
    // The line break and the shell characters must come back unchanged, since the text is only
    // stored.
    EXPECT_TRUE(Run("CT_SET_INST_TYPE", "Typical; `rm` $(x)\nsecond line"));
    EXPECT_EQ(InstallType(), "Typical; `rm` $(x)\nsecond line");
}

TEST_F(DispatchTest, RemoteInstallOptionReadsADecimalNumber)
{
    // Leading blanks and tabs are skipped and any number other than 0 turns the option on, so 12
    // does. Text without a number reads as 0 and turns it off.
    const std::pair<const char*, bool> cases[] = {
        {" 1 ", true}, {"0", false}, {"12", true}, {"abc", false}, {"", false}, {"\t7", true}};
    for (const auto& [text, on] : cases) {
        EXPECT_TRUE(Run("CT_SET_REMOTE_INSTALL", text));
        EXPECT_EQ(env_->Options().remoteInstall, on) << text;
    }
}

TEST_F(DispatchTest, CommandSectionLinesBecomeRecords)
{
    EXPECT_TRUE(Run("CT_COMMAND", "SECTION"));
    const std::vector<std::string> lines = LogLines();
    // Spells out the whole entry with Param4 and Param5 empty, so a value that slipped into a
    // later slot would break the match.
    const auto logged = [](const char* type, const char* p1, const char* p2, const char* p3) {
        return Logged(std::string("Call Command : Type = ") + type + ", Param1=" + p1 +
                      ",Param2=" + p2 + ",Param3=" + p3 + ",Param4=,Param5=");
    };
    EXPECT_TRUE(logged("CT_OPEN_URL", "", "", ""));
    // From "A,,B" the empty entry is dropped and B moves up to Param2, unlike the empty parameters
    // of a direct call, which keep their places.
    EXPECT_TRUE(logged("CT_COPY_FILE", "A", "B", ""));
    // The line holds four values but only three reach the record; "four" is dropped.
    EXPECT_TRUE(logged("CT_SET_INST_TYPE", "one", "two", "three"));
    EXPECT_TRUE(logged("CT_NO_SUCH_COMMAND", "x", "", ""));
    // Blanks and tabs around key and value are gone, but the type keeps the spelling of the file.
    EXPECT_TRUE(logged("ct_do_modal", "MODAL.PAGE", "", ""));
    // A failing line (the copy) and an unknown one do not stop the section.
    EXPECT_EQ(InstallType(), "one");
    EXPECT_EQ(ui_.CallsStartingWith("RunModalPage"), std::vector<std::string>{"RunModalPage(MODAL.PAGE)"});
}

TEST_F(DispatchTest, CommandSectionsComeFromEitherProfileAndMustExist)
{
    // This section exists only in the command profile, so the lookup must go on when the configure
    // profile lacks it.
    EXPECT_TRUE(Run("CT_COMMAND", "ONLY_IN_COMMAND_FILE"));
    EXPECT_EQ(ui_.CallsStartingWith("PreviousPage"), std::vector<std::string>{"PreviousPage()"});
    // An unknown, an empty and an absent section name all fail.
    EXPECT_FALSE(Run("CT_COMMAND", "NO_SUCH_SECTION"));
    EXPECT_FALSE(Run("CT_COMMAND", ""));
    EXPECT_FALSE(Run("CT_COMMAND"));
}

TEST_F(DispatchTest, ParametersAreNeverInterpreted)
{
    EXPECT_TRUE(Run("CT_COMMAND", "HOSTILE"));
    // The line's value up to its first comma, taken as it stands.
    EXPECT_EQ(InstallType(), "\"quoted\" ; $(touch C:\\pwned) `id` %PATH%");
    EXPECT_FALSE(std::filesystem::exists(machine::ToHostPath("C:\\pwned")));
}

TEST_F(DispatchTest, ASectionThatCallsItselfStopsThatBranch)
{
    // The nested call is refused and logged, but the outer section carries on with its next line,
    // which stores "after".
    EXPECT_TRUE(Run("CT_COMMAND", "SELF"));
    EXPECT_TRUE(Logged("Command section (SELF) calls itself"));
    EXPECT_EQ(InstallType(), "after");

    // PING calls PONG, which calls PING again. That third step is refused and PONG goes on to
    // store its type, so the check covers the whole chain of running sections and not just the
    // innermost.
    EXPECT_TRUE(Run("CT_COMMAND", "PING"));
    EXPECT_TRUE(Logged("Command section (PING) calls itself"));
    EXPECT_EQ(InstallType(), "pong ran");
    // Once a section has ended it may run again.
    EXPECT_TRUE(Run("CT_COMMAND", "SELF"));
    // Refused calls count as dispatched: SELF gives 3 (the outer call, the refused one, the type
    // line), PING gives 4, and the second SELF 3 more, 10 in all.
    EXPECT_EQ(DispatchedTypes().size(), 10u);
}

TEST_F(DispatchTest, PostedCommandsRunInTheirOrderAndNoneIsLost)
{
    // Posting queues the record and sends the wizard a message without the command's text. The
    // wizard's later request then runs the oldest record.
    Commands().PostCommand("CT_SET_INST_TYPE", "first");
    Commands().PostCommand("CT_SET_INST_TYPE", "second");
    CommandRecord cancel;
    cancel.type = "CT_DLG_CANCEL";
    // The record is queued like the others; only the message sent to the wizard differs.
    Commands().PostCommand(cancel, CCmdOperator::kWmWizardCancel);
    EXPECT_EQ(ui_.Calls(), (std::vector<std::string>{"PostToWizard(0x7f3,1,)", "PostToWizard(0x7f3,1,)",
                                                     "PostToWizard(0x7f7,1,)"}));
    EXPECT_TRUE(DispatchedTypes().empty());  // nothing runs before the wizard asks

    EXPECT_TRUE(Commands().RunPostedCommand());
    EXPECT_EQ(InstallType(), "first");
    EXPECT_TRUE(Commands().RunPostedCommand());
    EXPECT_EQ(InstallType(), "second");
    CommandRecord taken;
    // Taking a record removes it without running it, so the queue is empty and the next run
    // request returns false.
    EXPECT_TRUE(Commands().TakePostedCommand(taken));
    EXPECT_EQ(taken.type, "CT_DLG_CANCEL");
    EXPECT_FALSE(Commands().RunPostedCommand());
}

TEST_F(DispatchTest, ASilentRunPostsNothing)
{
    // In a silent run a posted command is dropped, neither queued nor announced. Direct calls
    // still work, as the end of the test shows.
    Commands().SetSilent(true);
    Commands().PostCommand("CT_SET_INST_TYPE", "posted");
    EXPECT_TRUE(ui_.Calls().empty());
    EXPECT_FALSE(Commands().RunPostedCommand());
    EXPECT_EQ(InstallType(), "<missing>");
    EXPECT_TRUE(Run("CT_SET_INST_TYPE", "run"));
    EXPECT_EQ(InstallType(), "run");
}

TEST_F(DispatchTest, EndCommandsFollowEndCmdOrTheSetupType)
{
    FakeRecords records;
    // The commands keep using this object, so it must outlive every call below. Changes to its
    // fields take effect at once.
    Commands().SetInstallRecords(records);
    struct Case {
        int64_t setupType;  // -1: none recorded
        bool installedItems;
        std::vector<std::string> pages;
    };
    // An uninstall (2) opens its end page only when no installed items are left. Types 3 and 5
    // share the reinstall page, and an unlisted or unrecorded type opens nothing.
    const Case cases[] = {
        {-1, false, {}},
        {1, false, {"OpenPage(INST.END)"}},
        {2, true, {}},
        {2, false, {"OpenPage(UNINST.END)"}},
        {3, false, {"OpenPage(REINST.END)"}},
        {5, false, {"OpenPage(REINST.END)"}},
        {9, false, {}},
    };
    for (const Case& c : cases) {
        // Clears the type left by the row before, so a row with -1 really has none.
        CRegistry::DeleteKey(kInstalling, false, HKEY_LOCAL_MACHINE);
        if (c.setupType >= 0)
            CRegistry::SetValue(kInstalling, "Setup_Type", static_cast<uint32_t>(c.setupType),
                                HKEY_LOCAL_MACHINE);
        records.installedItems = c.installedItems;
        ui_.ClearCalls();
        Commands().RunEndCommands();
        EXPECT_EQ(ui_.CallsStartingWith("OpenPage"), c.pages) << c.setupType;
    }

    // END_CMD in the start section wins over the setup type: type 1 alone would have opened
    // INST.END.
    Start("[START]\nEND_CMD=MY_END\n", kCommand);
    Commands().SetStartSection("START");
    CRegistry::SetValue(kInstalling, "Setup_Type", uint32_t{1}, HKEY_LOCAL_MACHINE);
    Commands().RunEndCommands();
    EXPECT_EQ(ui_.CallsStartingWith("OpenPage"), std::vector<std::string>{"OpenPage(MY.END)"});
}

TEST_F(DispatchTest, LaunchingCommandsNeedTheirFile)
{
    WriteFile("C:\\pkg\\tool.exe", "MZ");
    // Asks for the target check directly, with only the type and the first parameter filled in.
    const auto check = [this](const char* type, const char* param) {
        CommandRecord record;
        record.type = type;
        record.params[0] = param;
        return Commands().CheckCommandTarget(record);
    };
    EXPECT_TRUE(check("ct_exe_file_wait", ".\\tool.exe"));
    // The relative path is resolved against the package directory, and the log shows the full
    // result.
    EXPECT_FALSE(check("CT_EXE_FILE_WAIT", ".\\missing.exe"));
    EXPECT_TRUE(Logged("(C:\\pkg\\missing.exe) file does not exist."));
    for (const char* type : {"CT_EXE_FILE_NOWAIT", "CT_EXE_FILE_ACTIVE", "CT_EXE_AND_TERMINATE",
                             "CT_RUNDLL", "CT_RUNDLL_AND_TERMINATE", "CT_OPEN_FILE_NOWAIT",
                             "CT_OPEN_FILE_WAIT", "CT_OPEN_MANUAL"})
        EXPECT_FALSE(check(type, "C:\\nowhere\\x.exe")) << type;
    // An address is no file, so CT_OPEN_URL is exempt. An empty parameter or an empty type leaves
    // nothing to check and passes too.
    EXPECT_TRUE(check("CT_OPEN_URL", "C:\\nowhere\\x.exe"));
    EXPECT_TRUE(check("CT_EXE_FILE_WAIT", ""));
    EXPECT_TRUE(check("", "C:\\nowhere\\x.exe"));
}

TEST_F(DispatchTest, TerminateEndsTheRunOnceAndQuits)
{
    FakeRecords records;
    Commands().SetInstallRecords(records);

    EXPECT_TRUE(Run("CT_APP_TERMINATE"));
    // Exactly one EndRun without the cancelled mark, although both the end of the run and the quit
    // come from one command.
    EXPECT_EQ(records.calls, std::vector<std::string>{"EndRun"});
    EXPECT_EQ(ui_.CallsStartingWith("PostQuit"), std::vector<std::string>{"PostQuit()"});
}

TEST_F(DispatchTest, ACancelEndsTheRunOnlyWhenConfirmed)
{
    FakeRecords records;
    Commands().SetInstallRecords(records);
    // The user declines at first: the command still succeeds, but the run goes on and the records
    // are not told.
    EXPECT_TRUE(Run("CT_DLG_CANCEL"));
    EXPECT_TRUE(records.calls.empty());
    ui_.cancelConfirmed = true;
    EXPECT_TRUE(Run("CT_DLG_CANCEL"));
    EXPECT_EQ(records.calls, std::vector<std::string>{"EndRun(cancelled)"});
    EXPECT_EQ(ui_.CallsStartingWith("PostQuit"), std::vector<std::string>{"PostQuit()"});
}

TEST_F(DispatchTest, CheckItemChoosesByTheNumberOfItems)
{
    FakeRecords records;
    Commands().SetInstallRecords(records);
    // Without items the user sees a message, and then the second page opens, just as for several
    // items. Only a count of exactly 1 takes the first parameter.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {"ShowMessageBox(There is no item to be installed!!!!,,0)", "OpenPage(MANY)"}},
        {1, {"OpenPage(ONE)"}},
        {3, {"OpenPage(MANY)"}},
    };
    for (const auto& [count, calls] : cases) {
        records.itemCount = count;
        ui_.ClearCalls();
        EXPECT_TRUE(Run("CT_CHECK_ITEM", "ONE", "MANY"));
        std::vector<std::string> seen;
        // Keeps message boxes and pages in their order and leaves out the rest, such as the
        // wait-cursor calls.
        for (const std::string& call : ui_.Calls())
            if (call.rfind("ShowMessageBox", 0) == 0 || call.rfind("OpenPage", 0) == 0)
                seen.push_back(call);
        EXPECT_EQ(seen, calls) << count;
    }
    records.itemCount = 1;
    // The chosen parameter may be a command line instead of a page; the equals sign makes the
    // difference.
    EXPECT_TRUE(Run("CT_CHECK_ITEM", "ct_set_inst_type = single", "MANY"));
    EXPECT_EQ(InstallType(), "single");
}

}  // namespace

// CT_RUN_REMOTE_INSTALL: the worker's reports, the password's path, the
// registry file's life and the worker's end.
#include "commands_fixture.h"

#include "machine/cancel.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kPassword = "S3cret-Pa55!";

// Gives the permission bits without the file type. A file that cannot be examined gives 0, which
// never equals the expected 0600.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class RemoteInstallTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        // The command is run without a section, so [CMD] can be empty: its input is the registry
        // key below.
        Start("[START]\n", "[CMD]\n");
    }

    static std::string RemoteKey() { return std::string(kInstalling) + "\\Remote_Info"; }

    // The account and `computers` (null: that PC_%d value is left out).
    static void WriteRemoteInfo(const std::vector<const char*>& computers)
    {
        const std::string key = RemoteKey();
        CRegistry::SetValue(key.c_str(), "User_Name", "admin", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "Password", kPassword, HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "Domain", "OFFICE", HKEY_LOCAL_MACHINE);
        // The count includes the null entries. {"PC-A", nullptr, "PC-C"} writes 3 with only PC_0
        // and PC_2, which leaves a gap the job has to step over.
        CRegistry::SetValue(key.c_str(), "NumOfPCs", static_cast<uint32_t>(computers.size()),
                            HKEY_LOCAL_MACHINE);
        for (size_t n = 0; n < computers.size(); ++n)
            if (computers[n])
                CRegistry::SetValue(key.c_str(), ("PC_" + std::to_string(n)).c_str(), computers[n],
                                    HKEY_LOCAL_MACHINE);
    }

    // The reports to the wizard once the job has ended, their wParam only.
    std::vector<std::string> Reports()
    {
        // A test may have destroyed the operator already; the job ended with it and there is
        // nothing left to wait for.
        if (commands_)
            Commands().RemoteInstall().Wait();
        std::vector<std::string> states;
        // The prefix has 19 characters and the closing ",)" has 2. "PostToWizard(0x7f5,2,)" has
        // 22, so 22 - 21 leaves one character, "2".
        for (const std::string& call : ui_.CallsStartingWith("PostToWizard(0x7f5,"))
            states.push_back(call.substr(19, call.size() - 21));
        return states;
    }
    static std::string RegistryFile() { return machine::TempDirectory() + "RtReg.reg"; }
    static std::filesystem::path HostRegistryFile() { return machine::ToHostPath(RegistryFile()); }

    // The real utility library saves the records; the remote-install
    // helper works on its first computer until ReleaseHelper.
    void StartWithAHelperThatWaits()
    {
        // The helper choice and both environment variables have to be in place before Start, which
        // sets the command up again with them.
        otherHelpers_ = {{"UTILITY_DLL", UTILITY_LIBRARY}};
        faultingHelpers_ = {"REMOTE_INSTALL_DLL"};
        release_ = root_.dir() / "release-helper";
        // A release file from an earlier round would let the helper through at once.
        std::filesystem::remove(release_);
        setenv("KORVANE_HELPER_FAULT", "DoRemoteInstall:hang", 1);
        setenv("KORVANE_HELPER_RELEASE", release_.c_str(), 1);
        Start("[START]\n", "[CMD]\n");
    }
    // The stream is a temporary, so the file is written and closed when the statement ends.
    void ReleaseHelper() const { std::ofstream(release_) << "go"; }
    void TearDown() override
    {
        // A test that stopped early may still have its helper held; it is released first so that
        // the worker can end during the teardown.
        ReleaseHelper();
        CommandsTest::TearDown();
        unsetenv("KORVANE_HELPER_FAULT");
        unsetenv("KORVANE_HELPER_RELEASE");
        // The cancel request belongs to the whole process and would otherwise reach the next test.
        machine::ClearCancelRequest();
    }

    // Returns once the helper works on the first computer.
    void WaitUntilTheHelperWorks()
    {
        // State 2 is posted when a computer begins. The loop allows 30000 waits of at least 1 ms,
        // so about half a minute or more, before it gives up.
        for (int i = 0; i < 30000 && ui_.CallsStartingWith("PostToWizard(0x7f5,2,").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(ui_.CallsStartingWith("PostToWizard(0x7f5,2,").empty()) << "the helper was never called";
    }

    // While the helper works: the registry file is there for it, its owner's
    // only, with the account's user and domain but not its password.
    void ExpectTheRegistryFileForTheHelper()
    {
        ASSERT_TRUE(std::filesystem::exists(HostRegistryFile()));
        EXPECT_EQ(ModeOf(HostRegistryFile()), 0600u);
        const std::string saved = ReadFile(HostRegistryFile());
        // Finding the domain shows that the file was really read and holds the account; without
        // that, the missing password would prove nothing.
        EXPECT_NE(saved.find("OFFICE"), std::string::npos);
        EXPECT_EQ(saved.find(kPassword), std::string::npos);
    }

    // The store's files (and the registry file) that hold the password in
    // their bytes.
    std::vector<std::string> FilesHoldingThePassword() const
    {
        // SQLite may keep recent changes in its write-ahead log beside the database, so the main
        // file alone would not settle the question.
        std::vector<std::string> holding;
        for (const std::filesystem::path& file :
             {root_.dir() / "registry.db", root_.dir() / "registry.db-wal", root_.dir() / "registry.db-shm",
              HostRegistryFile()})
            if (ReadFile(file).find(kPassword) != std::string::npos)
                holding.push_back(file.filename().string());
        return holding;
    }

    // The held helper goes on once this file exists; its content does not matter.
    std::filesystem::path release_;
};

TEST_F(RemoteInstallTest, EveryListedComputerIsReportedInTurn)
{
    WriteRemoteInfo({"PC-A", nullptr, "PC-C"});
    // A stale file must neither stop the job nor outlive it.
    WriteFile(RegistryFile(), "left by an earlier run");
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    // PC_0 gives 2 and 1, the missing PC_1 gives nothing, PC_2 gives 2 and 1, and 6 closes the
    // job. Reports has waited by then, so the list of helper calls below is complete.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2", "1", "2", "1", "6"}));
    const std::vector<std::string> calls = HelperCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SaveFile(" + RegistryFile() + "," + kInstalling + ",0)");
    EXPECT_EQ(calls[1], "DoRemoteInstall(PC-A,PC-A)");
    EXPECT_EQ(calls[2], "DoRemoteInstall(PC-C,PC-C)");
    EXPECT_FALSE(std::filesystem::exists(machine::ToHostPath(RegistryFile())));
}

TEST_F(RemoteInstallTest, AFailingOrFaultingHelperIsReportedAndTheJobGoesOn)
{
    faultingHelpers_ = {"REMOTE_INSTALL_DLL"};
    setenv("KORVANE_HELPER_FAULT", "DoRemoteInstall:segv", 1);
    // The fixture is started again so that the faulting helper takes the place of the one from
    // SetUp.
    Start("[START]\n", "[CMD]\n");
    WriteRemoteInfo({"PC-A", "PC-B"});
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    // Each computer begins with 2 and ends with 0: a crash in the helper costs that computer only,
    // and PC-B is still tried.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2", "0", "2", "0", "6"}));
    EXPECT_TRUE(Logged("Call DoRemoteInstall() ==> GPF!!!!"));
    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
    unsetenv("KORVANE_HELPER_FAULT");
}

TEST_F(RemoteInstallTest, ThePasswordLeavesNoTrace)
{
    WriteRemoteInfo({"PC-A"});
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    // Called only for its wait; the checks below need a finished job.
    Reports();
    // Only the password is removed; the rest of the account stays.
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), "<missing>");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "User_Name"), "admin");

    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
    EXPECT_EQ(ReadFile(record_).find(kPassword), std::string::npos);
    // Everything the store holds, written out as a dump file.
    const std::string dump = "C:\\store-dump.reg";
    ASSERT_EQ(CRegistry::SaveToFile("Software", dump.c_str(), HKEY_LOCAL_MACHINE), 0u);
    const std::string dumped = ReadFile(machine::ToHostPath(dump));
    // Shows that the dump does contain the account, so that the next check means something.
    EXPECT_NE(dumped.find("OFFICE"), std::string::npos);
    EXPECT_EQ(dumped.find(kPassword), std::string::npos);
    // No file of the machine either, the store's own files included: the
    // deleted value is overwritten and no older copy stays in its log.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.dir()))
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadFile(entry.path()).find(kPassword), std::string::npos) << entry.path();
        }
}

TEST_F(RemoteInstallTest, EdgesOfTheJob)
{
    struct Case {
        const char* name;
        std::vector<std::string> helpers;
        bool writeInfo;
        std::vector<const char*> computers;
        bool result;
        std::vector<std::string> reports;
    };
    const std::vector<std::string> all = {"UTILITY_DLL", "REMOTE_INSTALL_DLL"};
    // No computers and no remote-install helper both end with a plain 6. Without Remote_Info the
    // command succeeds but reports nothing, not even 6. Without the utility helper the records
    // cannot be saved, so the command itself fails.
    const Case cases[] = {
        {"no computers", all, true, {}, true, {"6"}},
        {"no Remote_Info", all, false, {}, true, {}},
        {"no remote-install helper", {"UTILITY_DLL"}, true, {"PC-A"}, true, {"6"}},
        {"no utility helper to save the records", {"REMOTE_INSTALL_DLL"}, true, {"PC-A"}, false, {}},
    };
    for (const Case& c : cases) {
        Start("[START]\n", "[CMD]\n", c.helpers);
        // Clears what the case before left, so that "no Remote_Info" really has none.
        CRegistry::DeleteKey(kInstalling, false, HKEY_LOCAL_MACHINE);
        if (c.writeInfo)
            WriteRemoteInfo(c.computers);
        EXPECT_EQ(Run("CT_RUN_REMOTE_INSTALL"), c.result) << c.name;
        EXPECT_EQ(Reports(), c.reports) << c.name;
        // Holds for the failing case too: the password is gone even when no job starts.
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), "<missing>") << c.name;
        ui_.ClearCalls();
    }
}

TEST_F(RemoteInstallTest, ABusyStoreKeepsThePasswordAndNothingIsSaved)
{
    WriteRemoteInfo({"PC-A"});
    // Another program holds the store's write lock past the busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((root_.dir() / "registry.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything. The password can
    // then still be read but not deleted.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(Run("CT_RUN_REMOTE_INSTALL"));
    // The lock is held through the whole command and given back before the checks.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_EQ(HelperCalls(), std::vector<std::string>{}) << "no registry file is saved";
    EXPECT_FALSE(std::filesystem::exists(HostRegistryFile()));
    EXPECT_TRUE(Logged("Remote install stopped: the account's password cannot be removed from the registry, "
                       "so no registry file is saved"));
    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), kPassword) << "nothing is lost";
}

TEST_F(RemoteInstallTest, TheRegistryFileIsTheOwnersOnlyAndGoesWithTheJobHoweverItEnds)
{
    struct Case {
        const char* name;
        std::function<void()> end;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"the job finishes", [this]() { ReleaseHelper(); }, {"2", "1", "2", "1", "6"}},
        {"the run is cancelled",
         [this]() {
             // The request is made while the first computer is still held, so the job meets it
             // before PC-B: 2 and 1 for PC-A, then 6.
             machine::RequestCancel();
             ReleaseHelper();
         },
         {"2", "1", "6"}},
        // The wizard closes: the interpreter goes while the helper works,
        // and the helper is told to end its computer meanwhile.
        {"the command's owner goes",
         [this]() {
             // Destroying the operator waits for the worker, which waits for the helper. The
             // release therefore has to come from another thread, which is joined before it goes
             // out of scope.
             std::thread releaser([this]() { ReleaseHelper(); });
             commands_.reset();
             releaser.join();
         },
         {"2", "1", "6"}},
    };
    for (const Case& c : cases) {
        // Each round starts afresh, because the one before left its release file behind.
        StartWithAHelperThatWaits();
        WriteRemoteInfo({"PC-A", "PC-B"});
        ASSERT_TRUE(Run("CT_RUN_REMOTE_INSTALL")) << c.name;
        WaitUntilTheHelperWorks();
        ExpectTheRegistryFileForTheHelper();
        c.end();
        EXPECT_EQ(Reports(), c.reports) << c.name;
        EXPECT_FALSE(std::filesystem::exists(HostRegistryFile())) << c.name;
        // Without this, the cancelled round would cut the next one short.
        machine::ClearCancelRequest();
        ui_.ClearCalls();
    }
}

TEST_F(RemoteInstallTest, ASecondCommandWhileTheJobRunsIsRefusedWithoutWaitingForIt)
{
    StartWithAHelperThatWaits();
    WriteRemoteInfo({"PC-A"});
    ASSERT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    WaitUntilTheHelperWorks();
    // Should the second command wait for the job after all, the helper is
    // released in the end and the command's result tells.
    std::thread lastResort([this]() {
        // Gives up after 300 waits of 100 ms, about 30 seconds, and stops earlier once the test
        // itself has released the helper.
        for (int i = 0; i < 300 && !std::filesystem::exists(release_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ReleaseHelper();
    });
    // The first command has already taken the password out. Writing it again shows whether the
    // refused command touches it.
    WriteRemoteInfo({"PC-B"});
    EXPECT_FALSE(Run("CT_RUN_REMOTE_INSTALL"));
    // Released before the join, so that the other thread leaves its loop soon and does not run out
    // its 30 seconds.
    ReleaseHelper();
    lastResort.join();
    EXPECT_TRUE(Logged("Remote install is still running: a second one is not started"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2", "1", "6"}));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), kPassword)
        << "the refused command leaves the store as it was";

    ui_.ClearCalls();
    // The release file is still there, so this job is not held. It works on PC-B, which the
    // refused command left in the registry.
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL")) << "once the job has ended, the next one starts";
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2", "1", "6"}));
}

TEST_F(RemoteInstallTest, AKilledRunLeavesThePasswordNowhere)
{
    StartWithAHelperThatWaits();
    WriteRemoteInfo({"PC-A"});
    // The runner starts the job and is killed while the helper works.
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The runner's standard output goes into the pipe, and its copy of the reading end is closed.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string runner = REMOTE_INSTALL_RUNNER;
    char* argv[] = {runner.data(), nullptr};
    pid_t child = 0;
    // The runner inherits this process's environment, and with it the settings that hold the
    // helper.
    ASSERT_EQ(posix_spawn(&child, runner.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this end left open, the read below would never see the end of the pipe if the runner
    // died without a word.
    close(output[1]);
    char said[16] = {};
    // Blocks until the runner has printed, which it does only after the command has returned. One
    // byte is kept back so that the text stays zero-terminated.
    const ssize_t length = read(output[0], said, sizeof said - 1);
    close(output[0]);
    // SIGKILL cannot be caught, so no destructor or cleanup runs in the runner. The files are then
    // just as the job had them at that moment.
    kill(child, SIGKILL);
    int status = 0;
    // Once the runner has been reaped, it can no longer change the files checked below.
    waitpid(child, &status, 0);
    // Checked only after the kill and the wait, so that a failure here leaves no runner behind.
    ASSERT_GT(length, 0);
    ASSERT_EQ(std::string(said), "started\n");

    // Nobody was left to delete the registry file, so it is still there; what matters is that the
    // password was taken out before it was saved.
    ExpectTheRegistryFileForTheHelper();
    EXPECT_EQ(FilesHoldingThePassword(), std::vector<std::string>{});
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), "<missing>");
}

}  // namespace

/*
 * Runs CLauncher against real child processes: small shell scripts placed in a temporary machine
 * root stand in for programs, the manual viewer and the system opener. Each script writes what it
 * received to files in a scratch directory, and the tests read those files back. Calls to the
 * helper libraries are recorded the same way, while a fake UI port collects message boxes, wizard
 * switches and posts. Because children and their waiting threads run alongside the test, results
 * are awaited by polling or on a condition variable, always with a time limit.
 */
#include "commands/launcher.h"

#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/cancel.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/system_info.h"
#include "machine/testing/temp_root.h"
#include "ui/ui_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Long enough for any machine to start and end a script; a test that waits
// this long has failed.
constexpr auto kPatience = std::chrono::seconds(30);

// The UI as the launcher sees it: records what it is asked to do. Posts
// arrive from waiting threads.
class FakeUiPort : public CNullUiPort {
public:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t style;
    };
    struct Post {
        uint32_t message;
        uintptr_t param;
    };

    void PostToWizard(uint32_t message, uintptr_t param, const std::string&) override
    {
        // The lock covers the list, and the notification wakes AwaitPosts to count again.
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back({message, param});
        posted_.notify_all();
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override
    {
        boxes.push_back({text, caption, style});
        return kIdOk;
    }
    void EnableWizard(bool enable, bool bringToFront) override
    {
        enables.push_back({enable, bringToFront});
    }

    // The posts once at least `count` arrived (or the patience ran out).
    std::vector<Post> AwaitPosts(size_t count)
    {
        // Returns what is there even after a timeout, so callers must check the size before they
        // look at an entry.
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait_for(lock, kPatience, [&] { return posts_.size() >= count; });
        return posts_;
    }
    std::vector<Post> Posts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }

    // These two lists have no lock, unlike the posts. They may be touched only from the thread
    // that calls the launcher.
    std::vector<Box> boxes;
    std::vector<std::pair<bool, bool>> enables;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<Post> posts_;
};

// Fills the type and the first two parameters; the others keep the record's defaults.
CommandRecord Command(const char* type, std::string param1 = {}, std::string param2 = {})
{
    CommandRecord record;
    record.type = type;
    record.params[0] = std::move(param1);
    record.params[1] = std::move(param2);
    return record;
}

// A package in C:\pkg of a fresh root, with the recording helper library
// in place of the utility and diagnosis libraries, a recording manual
// viewer and a recording opener; the environment and the launcher on it.
class LauncherTest : public ::testing::Test {
protected:
    // The environment variables, scripts and libraries must be in place before Initialize, which
    // already calls the helpers and looks for the package's files.
    void SetUp() override
    {
        machine::RootDirectory();
        out_ = scratch_.dir();
        setenv("KORVANE_HELPER_RECORD", (out_ / "calls").c_str(), 1);
        // Appends its first argument as a line to "opened", then exits with the code in
        // KORVANE_TEST_OPENER_EXIT, or 0 when that is unset. Tests set the variable to play the
        // opener's failures.
        const fs::path opener = Place("C:\\tools\\opener.sh",
                                      "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (out_ / "opened").string()
                                          + "'\nexit ${KORVANE_TEST_OPENER_EXIT:-0}\n");
        setenv("KORVANE_OPENER", opener.c_str(), 1);
        // A value left in the process environment would otherwise change the opener's result.
        unsetenv("KORVANE_TEST_OPENER_EXIT");

        Place("C:\\pkg\\setup.dat",
              "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
              "PROGRAM_NAME=KV Installer\n");
        Place("C:\\pkg\\data\\zninst.zni", "[START]\nA=1\n");
        Place("C:\\pkg\\data\\zninst.cmd", "[CMD]\nX=1\n");
        Place("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        // The same recording library serves under both names, so the calls of both land in one
        // file, in order.
        for (const char* library : {"C:\\pkg\\data\\Znutil.dll", "C:\\pkg\\data\\Zndiag.dll"}) {
            const fs::path host = machine::ToHostPath(library);
            fs::copy_file(RECORDING_HELPER, host);
        }
        PlaceRecorder("C:\\pkg\\data\\Znopen.exe", "viewer");
        PlaceRecorder("C:\\pkg\\bin\\record.sh", "program");
        Place("C:\\pkg\\Manual.pdf", "%PDF", 0644);

        log_ = std::make_unique<CLog>();
        env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        ASSERT_TRUE(env_->Initialize("C:\\pkg\\setup"));
        launcher_ = std::make_unique<CLauncher>(*env_, ui_);
        // Leaves the call list empty, so tests see only what the launcher itself asks for.
        fs::remove(out_ / "calls");  // what start-up asked of the helpers
    }
    void TearDown() override
    {
        // The cancel request is process-wide; left set, it would stop the programs of the next
        // test.
        machine::ClearCancelRequest();
        // The launcher uses the environment and the environment uses the log, so they go in the
        // reverse of the order in which they were built.
        launcher_.reset();
        env_.reset();
        log_.reset();
        for (const char* name : {"KORVANE_HELPER_RECORD", "KORVANE_OPENER", "KORVANE_TEST_OPENER_EXIT"})
            unsetenv(name);
    }

    // Creates missing directories and returns the host path. The default mode makes the file
    // executable; documents are placed with 0644.
    static fs::path Place(const std::string& windowsPath, const std::string& text, mode_t mode = 0755)
    {
        const fs::path host = machine::ToHostPath(windowsPath);
        fs::create_directories(host.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it gets its mode and can be started.
        std::ofstream(host, std::ios::binary) << text;
        chmod(host.c_str(), mode);
        return host;
    }

    // A program that records its working directory and its arguments (each
    // followed by a NUL) under `name`, then marks `name`.done.
    void PlaceRecorder(const std::string& windowsPath, const std::string& name) const
    {
        // The NUL after each argument keeps blanks and line breaks inside arguments intact. The
        // done mark is written last, so once it exists the other two files are complete.
        const std::string base = (out_ / name).string();
        Place(windowsPath, "#!/bin/sh\npwd -P > '" + base + ".cwd'\n"
                           "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done > '" + base
                               + ".args'\n: > '" + base + ".done'\n");
    }

    // A program that writes its process id and ends when the test writes a
    // line to its pipe.
    std::string PlaceBlocking()
    {
        // The script's read blocks on this pipe until ReleaseBlocking writes to it, which keeps
        // the program running for as long as a test needs. The process id is written first, so a
        // test can wait for it.
        fifo_ = out_ / "go";
        mkfifo(fifo_.c_str(), 0600);
        Place("C:\\pkg\\bin\\blocking.sh", "#!/bin/sh\necho $$ > '" + (out_ / "pid").string()
                                                + "'\nread line < '" + fifo_.string() + "'\n");
        return "C:\\pkg\\bin\\blocking.sh";
    }
    // Opening the pipe for writing waits for a reader, so this also works when the script has not
    // reached its read yet.
    void ReleaseBlocking() const { std::ofstream(fifo_) << "go\n"; }

    std::string Output(const std::string& name) const
    {
        // A file that does not exist yet reads as empty text, which the loops waiting for "pid"
        // rely on.
        std::ifstream in(out_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The arguments the recorder `name` received, once it has run.
    Args RecordedArgs(const std::string& name) const
    {
        // Gives up after the time limit and then returns whatever was written, so a program that
        // never ran shows up as a wrong argument list and not as a hang.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!fs::exists(out_ / (name + ".done")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Args args;
        const std::string text = Output(name + ".args");
        // Each argument ends at its NUL: "a", NUL, "b c", NUL gives {a, b c}. An empty argument is
        // kept as an empty string.
        for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        return args;
    }

    std::vector<std::string> Lines(const std::string& name) const
    {
        // A missing file gives an empty list, which is how tests see that the opener or a helper
        // was never called.
        std::vector<std::string> lines;
        std::ifstream in(out_ / name);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Opened() const { return Lines("opened"); }
    std::vector<std::string> HelperCalls() const { return Lines("calls"); }

    static bool Logged(const std::string& line) { return LogHasEntry("commands_tests", line); }
    static std::string Host(const std::string& windowsPath) { return machine::ToHostPath(windowsPath).string(); }

    // The directories are declared first and so are destroyed last, after everything that works in
    // them.
    TempRoot root_;
    TempDir scratch_;
    fs::path out_;
    fs::path fifo_;
    // Comes before the environment and the launcher, which are both given this port and must not
    // outlive it.
    FakeUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
    std::unique_ptr<CLauncher> launcher_;
};

TEST_F(LauncherTest, ARelativeProgramStartsInItsOwnDirectoryWithVerbatimArguments)
{
    // After C++ unescaping, the launcher sees shell operators, substitutions, a quoted pair of
    // words, a $SRC_DIR$ variable and escaped quotes in one string.
    const std::string parameters =
        "; rm -rf / $(id) `id` a&&b x|y \"two words\" $SRC_DIR$\\file \\\"quoted\\\"";
    EXPECT_TRUE(launcher_->ExeFileNoWait(Command("CT_EXE_FILE_NOWAIT", ".\\bin\\record.sh", parameters)));
    // The text is split at blanks without a shell: the operators and substitutions arrive as plain
    // words, quotes group "two words" into one argument, escaped quotes stay, and only $SRC_DIR$
    // is replaced, by C:\pkg.
    EXPECT_EQ(RecordedArgs("program"), (Args{";", "rm", "-rf", "/", "$(id)", "`id`", "a&&b", "x|y",
                                             "two words", "C:\\pkg\\file", "\"quoted\""}));
    // The script prints its directory with links resolved, so the expected path is made canonical
    // as well. It is the program's bin directory and not the package's.
    EXPECT_EQ(Output("program.cwd"), fs::canonical(Host("C:\\pkg\\bin")).string() + "\n");
    EXPECT_TRUE(ui_.enables.empty());
}

TEST_F(LauncherTest, AWaitedProgramDisablesTheWizardUntilItEnds)
{
    for (const bool bringToFront : {true, false}) {
        SCOPED_TRACE(bringToFront);
        // Posts are never cleared, so each pass compares against the count it started with.
        const size_t postsBefore = ui_.Posts().size();
        ui_.enables.clear();
        const std::string program = PlaceBlocking();
        // Returns while the program is still running; its end is reported later by a post from a
        // waiting thread.
        EXPECT_TRUE(launcher_->ExeFileWait(Command("CT_EXE_FILE_WAIT", program), bringToFront));
        EXPECT_EQ(ui_.enables, (std::vector<std::pair<bool, bool>>{{false, false}}));
        EXPECT_EQ(ui_.Posts().size(), postsBefore);  // still running

        ReleaseBlocking();
        const std::vector<FakeUiPort::Post> posts = ui_.AwaitPosts(postsBefore + 1);
        ASSERT_EQ(posts.size(), postsBefore + 1);
        EXPECT_EQ(posts.back().message, kWmWizardEnable);
        // The choice to bring the wizard to the front travels with the enabling post. The
        // disabling call is the same in both passes.
        EXPECT_EQ(posts.back().param, bringToFront ? 1u : 0u);
        // The pipe must go before the next pass can create it again under the same name.
        fs::remove(fifo_);
    }
}

// A cancel of the run (a signal, in the program) stops a waited-for
// program that would never end; its wait ends and gives the wizard back.
TEST_F(LauncherTest, ACancelStopsAWaitedProgramAndEndsItsWait)
{
    const std::string program = PlaceBlocking();
    EXPECT_TRUE(launcher_->ExeFileWait(Command("CT_EXE_FILE_WAIT", program), true));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Waits until the script has written its process id, which proves that it is running before
    // the cancel is sent.
    while (Output("pid").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t process = std::stoi(Output("pid"));

    const auto cancelled = std::chrono::steady_clock::now();
    machine::RequestCancel();
    const std::vector<FakeUiPort::Post> posts = ui_.AwaitPosts(1);
    // The script would block until someone writes to its pipe, so a post within 10 seconds can
    // only come from the cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(10));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.back().message, kWmWizardEnable);
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // still exists, so a failure here means it was reaped too.
    EXPECT_NE(kill(process, 0), 0);  // stopped and reaped
}

TEST_F(LauncherTest, AMissingProgramStartsNothingAndLeavesTheWizardEnabled)
{
    // The waiting form returns true even when the program is missing, unlike the two calls below.
    EXPECT_TRUE(launcher_->ExeFileWait(Command("CT_EXE_FILE_WAIT", "gone.exe"), true));
    EXPECT_TRUE(Logged("(C:\\pkg\\gone.exe) file does not exist."));
    EXPECT_FALSE(launcher_->ExeFileNoWait(Command("CT_EXE_FILE_NOWAIT", "gone.exe")));
    EXPECT_FALSE(launcher_->StartProgram(Command("CT_EXE_AND_TERMINATE", "gone.exe")));
    // No program means no later post to enable the wizard again, so it must not be disabled in the
    // first place.
    EXPECT_TRUE(ui_.enables.empty());
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(LauncherTest, AFileThatCannotRunShowsAWarningOrIsLoggedInASilentRun)
{
    // The file exists but has no execute permission, so the start itself fails and not the check
    // for the file.
    Place("C:\\pkg\\readme.txt", "text", 0644);
    EXPECT_FALSE(launcher_->ExeFileNoWait(Command("CT_EXE_FILE_NOWAIT", "readme.txt")));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "Access is denied.");
    EXPECT_EQ(ui_.boxes[0].caption, "C:\\pkg\\readme.txt");
    EXPECT_EQ(ui_.boxes[0].style, 0x30u);

    launcher_->SetSilent(true);
    // In a silent run nobody could answer a box, so the message goes to the log and the count of
    // boxes stays at 1.
    EXPECT_TRUE(launcher_->ExeFileWait(Command("CT_EXE_FILE_WAIT", "readme.txt"), true));
    EXPECT_EQ(ui_.boxes.size(), 1u);
    EXPECT_TRUE(Logged("C:\\pkg\\readme.txt"));
    EXPECT_TRUE(ui_.enables.empty());
}

TEST_F(LauncherTest, ASilentRunNeverDisablesTheWizard)
{
    launcher_->SetSilent(true);
    // The program still runs with its arguments; only the wizard is left alone, with neither a
    // disabling call nor an enabling post.
    EXPECT_TRUE(launcher_->ExeFileWait(Command("CT_EXE_FILE_WAIT", ".\\bin\\record.sh", "x"), true));
    EXPECT_EQ(RecordedArgs("program"), Args{"x"});
    EXPECT_TRUE(ui_.enables.empty());
    EXPECT_TRUE(ui_.Posts().empty());
}

TEST_F(LauncherTest, AProgramOutlivingTheLauncherReachesNoWizard)
{
    const std::string program = PlaceBlocking();
    EXPECT_TRUE(launcher_->ExeFileWait(Command("CT_EXE_FILE_WAIT", program), true));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Output("pid").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t process = std::stoi(Output("pid"));
    // Destroys the launcher while its program still runs, so the waiting thread outlives the
    // object that started it.
    launcher_.reset();

    ReleaseBlocking();
    // Once the waiting thread has reaped the program, it finds the link cut.
    while (kill(process, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Reaping comes before any post, so the thread gets a moment to send one if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ui_.Posts().empty());
}

TEST_F(LauncherTest, DocumentsAndFoldersGoToTheOpener)
{
    Place("C:\\pkg\\Read Me.txt", "text", 0644);
    // The name matches without regard to case, and the opener gets the path as the file is really
    // spelled.
    EXPECT_TRUE(launcher_->OpenFile(Command("CT_OPEN_FILE_NOWAIT", "read me.txt")));
    EXPECT_FALSE(launcher_->OpenFile(Command("CT_OPEN_FILE_WAIT", "gone.txt")));
    // Without a parameter the folder is C:\. The log shows each folder with a closing backslash.
    EXPECT_TRUE(launcher_->OpenBrowse(Command("CT_OPEN_BROWSE")));
    EXPECT_TRUE(launcher_->OpenBrowse(Command("CT_OPEN_BROWSE", "$SRC_DIR$\\data")));
    EXPECT_EQ(Opened(), (std::vector<std::string>{Host("C:\\pkg\\Read Me.txt"), Host("C:\\"),
                                                  Host("C:\\pkg\\data")}));
    EXPECT_TRUE(Logged("Open Browse : C:\\"));
    EXPECT_TRUE(Logged("Open Browse : C:\\pkg\\data\\"));
    EXPECT_TRUE(ui_.boxes.empty());

    // Exit code 3 is reported as a missing association. Both calls still return true, and the box
    // is the only sign of the failure. A file's box carries the path as the command spelled it, a
    // folder's has no caption.
    setenv("KORVANE_TEST_OPENER_EXIT", "3", 1);
    EXPECT_TRUE(launcher_->OpenFile(Command("CT_OPEN_FILE_NOWAIT", "read me.txt")));
    EXPECT_TRUE(launcher_->OpenBrowse(Command("CT_OPEN_BROWSE")));
    ASSERT_EQ(ui_.boxes.size(), 2u);
    EXPECT_EQ(ui_.boxes[0].text, "There is no association for the specified file type.");
    EXPECT_EQ(ui_.boxes[0].caption, "C:\\pkg\\read me.txt");
    EXPECT_EQ(ui_.boxes[1].caption, "");
}

TEST_F(LauncherTest, AnAddressGoesToTheOpenerAndItsFailuresAreLogged)
{
    // The ampersand and the substitution would matter to a shell; the opener must get the address
    // unchanged as one argument.
    const std::string address = "https://example.org/kv-100?a=1&b=$(id)";
    EXPECT_TRUE(launcher_->OpenUrl(Command("CT_OPEN_URL", address)));
    EXPECT_EQ(Opened(), std::vector<std::string>{address});

    setenv("KORVANE_TEST_OPENER_EXIT", "3", 1);
    EXPECT_FALSE(launcher_->OpenUrl(Command("CT_OPEN_URL", address)));
    EXPECT_TRUE(Logged("There is no association for the specified file type."));

    // Another exit code fails the command as well, with a log entry different from the one for
    // code 3.
    setenv("KORVANE_TEST_OPENER_EXIT", "1", 1);
    EXPECT_FALSE(launcher_->OpenUrl(Command("CT_OPEN_URL", address)));
    EXPECT_TRUE(Logged("Open"));

    // The same holds when the opener cannot be started at all. None of the address failures shows
    // a box.
    setenv("KORVANE_OPENER", (out_ / "no-opener").c_str(), 1);
    EXPECT_FALSE(launcher_->OpenUrl(Command("CT_OPEN_URL", address)));
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(LauncherTest, TheManualOpensInTheViewerWhileTheWizardWaits)
{
    EXPECT_TRUE(launcher_->OpenManual(Command("CT_OPEN_MANUAL", "Manual.pdf", "/page 3 \"$SRC_DIR$\"")));
    // The viewer gets its switch and the full path first, then the command's own parameters, split
    // and expanded as for any program.
    EXPECT_EQ(RecordedArgs("viewer"), (Args{"/T", "C:\\pkg\\Manual.pdf", "/page", "3", "C:\\pkg"}));
    EXPECT_EQ(ui_.enables, (std::vector<std::pair<bool, bool>>{{false, false}}));
    const std::vector<FakeUiPort::Post> posts = ui_.AwaitPosts(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, kWmWizardEnable);
    // The wizard comes back without being brought to the front.
    EXPECT_EQ(posts[0].param, 0u);
    EXPECT_TRUE(Opened().empty());

    EXPECT_FALSE(launcher_->OpenManual(Command("CT_OPEN_MANUAL", "gone.pdf")));
}

TEST_F(LauncherTest, WithoutTheViewerTheManualGoesToTheOpener)
{
    fs::remove(Host("C:\\pkg\\data\\Znopen.exe"));
    // The environment is built anew so that it starts without the viewer. The launcher refers to
    // the old one and has to go first.
    launcher_.reset();
    env_ = std::make_unique<CInstallEnv>(*log_, ui_);
    ASSERT_TRUE(env_->Initialize("C:\\pkg\\setup"));
    launcher_ = std::make_unique<CLauncher>(*env_, ui_);

    EXPECT_TRUE(launcher_->OpenManual(Command("CT_OPEN_MANUAL", "Manual.pdf")));
    EXPECT_TRUE(Logged("Open Manual"));
    EXPECT_EQ(Opened(), std::vector<std::string>{Host("C:\\pkg\\Manual.pdf")});
    // The launcher does not wait for the opener's program, so the wizard stays enabled.
    EXPECT_TRUE(ui_.enables.empty());

    setenv("KORVANE_TEST_OPENER_EXIT", "3", 1);
    // Here an opener failure fails the command, whereas OpenFile returns true for the same exit
    // code. Both show a box.
    EXPECT_FALSE(launcher_->OpenManual(Command("CT_OPEN_MANUAL", "Manual.pdf")));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "C:\\pkg\\Manual.pdf");
}

TEST_F(LauncherTest, DiagnosisChoosesThePrinterAndTheHelperCalls)
{
    // Builds the line the recording library writes: the DiagnosisEx form has a closing ",0" that
    // the plain form lacks.
    const auto call = [&](const char* function, const char* printer, bool ex) {
        std::string line = std::string(function) + "(Korvane," + printer + ",KV-100,VID_1234&PID_0001";
        return line + (ex ? ",0)" : ")");
    };
    // The printer is the command's parameter, else the default name, else the first one found. If
    // it equals the default, ignoring case, Diagnosis alone is called; otherwise DiagnosisEx comes
    // before it. With no name from any source the command fails and calls nothing.
    const struct {
        const char* name;
        const char* param1;
        const char* defaultName;
        const char* foundName;
        bool result;
        std::vector<std::string> calls;
        const char* logLine;
    } cases[] = {
        {"the default printer, named in another case", "kv-100 DEFAULT", "KV-100 Default", "", true,
         {call("Diagnosis", "kv-100 DEFAULT", false)}, "Diagnose [kv-100 DEFAULT]"},
        {"another printer", "Office", "KV-100 Default", "", true,
         {call("DiagnosisEx", "Office", true), call("Diagnosis", "Office", false)}, "Diagnose [Office]"},
        {"the default record", "", "KV-100 Default", "Found", true,
         {call("Diagnosis", "KV-100 Default", false)}, "Diagnose [KV-100 Default]"},
        {"the first found printer", "", "", "Found", true,
         {call("DiagnosisEx", "Found", true), call("Diagnosis", "Found", false)}, "Diagnose [Found]"},
        {"no printer at all", "", "", "", false, {}, "Diagnosis fail!! (Printer Name not found)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The library appends to this file, so each row starts without the calls of the one
        // before.
        fs::remove(out_ / "calls");
        const std::string defaultName = c.defaultName;
        const std::string foundName = c.foundName;
        // The launcher keeps these functions, so they capture their strings by value.
        launcher_->SetPrinterNames([=] { return defaultName; }, [=] { return foundName; });
        EXPECT_EQ(launcher_->Diagnosis(Command("CT_DIAGNOSIS", c.param1)), c.result);
        EXPECT_EQ(HelperCalls(), c.calls);
        EXPECT_TRUE(Logged(c.logLine));
    }
}

TEST_F(LauncherTest, SystemRefreshAndTheRemoveHardwareDialogCallTheUtilityLibrary)
{
    EXPECT_TRUE(launcher_->RefreshSystem(Command("CT_REFRESH_SYSTEM")));
    EXPECT_TRUE(launcher_->RemoveHardwareDialog(Command("CT_RMHW_DLG")));
    EXPECT_EQ(HelperCalls(), (std::vector<std::string>{"SystemRefresh(KorvaneKV-100,VID_1234&PID_0001)",
                                                       "RemoveHardwareWizardDialog()"}));

    fs::remove(out_ / "calls");
    // The version is changed under the running launcher, without building it again. On nt4 the
    // refresh succeeds but calls no helper.
    ASSERT_EQ(machine::WriteSystemVersion("nt4"), 0u);
    EXPECT_TRUE(launcher_->RefreshSystem(Command("CT_REFRESH_SYSTEM")));
    EXPECT_TRUE(HelperCalls().empty());
}

}  // namespace

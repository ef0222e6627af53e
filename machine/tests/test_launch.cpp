/*
 * Covers splitting command lines, starting programs and opening documents. The fixture places
 * small shell scripts on drive C: of a temporary root. The scripts write what they received into a
 * separate scratch directory, and the tests read it back from there. A started program is known by
 * its process id, which is then waited for, and failures to start come back as Windows error
 * numbers. Document tests replace the system's opener through an environment variable, so the
 * fixture clears its variables before and after each test.
 */
#include "machine/launch.h"

#include "machine/cancel.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/root_programs.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* commandLine;
    Args arguments;
};

TEST(SplitCommandLine, FollowsTheWindowsRuntimeRules)
{
    // A doubled quote inside quotes gives one literal quote. Backslashes count just before a
    // quote: three and a quote in a\\\"b leave one backslash and a literal quote, while two and a
    // quote leave one backslash and switch quoting. A newline does not part arguments, single
    // quotes mean nothing, and shell characters and variables stay as text. An empty pair of
    // quotes is an empty argument, but an empty line has none.
    const SplitCase cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"C:\\Program Files\\x", {"C:\\Program", "Files\\x"}},
        {"a\\\\b", {"a\\\\b"}},                 // backslashes not before a quote
        {"a\\\\\"b c\"", {"a\\b c"}},           // 2n backslashes: n, quote toggles
        {"a\\\\\\\"b", {"a\\\"b"}},             // 2n+1 backslashes: n and a literal quote
        {"\\\"x\\\"", {"\"x\""}},
        {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        {"'single quoted'", {"'single", "quoted'"}},
        {"; rm -rf /", {";", "rm", "-rf", "/"}},
        {"$(id) `id` a&&b x|y >out <in", {"$(id)", "`id`", "a&&b", "x|y", ">out", "<in"}},
        {"\"a;b && c | d\"", {"a;b && c | d"}},
        {"one\ntwo \"three\nfour\"", {"one\ntwo", "three\nfour"}},
        {"%PATH% $HOME *", {"%PATH%", "$HOME", "*"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(machine::SplitCommandLine(c.commandLine), c.arguments) << c.commandLine;
}

// A fresh root; scripts and files are placed on its drive C:.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::RootDirectory();
        out_ = fs::path(scratch_.dir());
        // A value inherited from the environment would otherwise decide which opener runs and how
        // it exits.
        unsetenv("KORVANE_OPENER");
        unsetenv("KORVANE_TEST_OPENER_EXIT");
    }
    void TearDown() override
    {
        unsetenv("KORVANE_OPENER");
        unsetenv("KORVANE_TEST_OPENER_EXIT");
    }

    // Writes a file under its Windows-form name with the given mode.
    static fs::path Place(const std::string& windowsPath, const std::string& text, mode_t mode)
    {
        // The Windows name is resolved here so that the file lands where StartProgram will look
        // for it.
        const fs::path host = machine::ToHostPath(windowsPath);
        fs::create_directories(host.parent_path());
        // The temporary stream is closed at the end of this statement. A script or program still
        // open for writing could fail to start.
        std::ofstream(host, std::ios::binary) << text;
        // Set explicitly, since the mode of a newly created file depends on the umask and has no
        // execute bit.
        chmod(host.c_str(), mode);
        return host;
    }

    // A script that writes its working directory and its arguments (each
    // followed by a NUL) into the scratch directory and exits with 7.
    fs::path PlaceRecorder(const std::string& windowsPath) const
    {
        // The NUL after each argument keeps empty arguments and those with line breaks apart,
        // which a line for each would not. The exit code 7 is unlikely to come from a shell
        // failure, so it shows that the script ran to its end.
        return Place(windowsPath,
                     "#!/bin/sh\n"
                     "pwd -P > '" + (out_ / "cwd").string() + "'\n"
                     "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done > '"
                         + (out_ / "args").string() + "'\n"
                     "exit 7\n",
                     0755);
    }

    std::string Output(const char* name) const
    {
        std::ifstream in(out_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Args RecordedArgs() const
    {
        Args args;
        const std::string text = Output("args");
        // Each NUL ends one argument: "a", NUL, NUL gives "a" and an empty string. Text after the
        // last NUL would be dropped, and an empty file gives no arguments.
        for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        return args;
    }

    TempRoot root_;
    TempDir scratch_;
    fs::path out_;
};

TEST_F(LaunchTest, StartsAScriptByItsWindowsNameInItsDirectoryWithVerbatimArguments)
{
    const fs::path script = PlaceRecorder("C:\\Tools\\record.sh");
    // These would be changed, split or run if a shell or a joined command line lay between the
    // caller and the program. The empty one would be lost.
    const Args args{"; rm -rf /", "$(id)", "`id`", "a && b", "x | y", "line\nbreak", "", "\"q\""};

    machine::ProcessId process = 0;
    // Program and directory are spelled in other letter cases than on disk, so both have to be
    // looked up without regard to case.
    ASSERT_EQ(machine::StartProgram("c:\\TOOLS\\Record.SH", args, "C:\\tools", process), 0u);
    EXPECT_EQ(machine::WaitForProcess(process), 7);
    EXPECT_EQ(RecordedArgs(), args);
    // The script prints its directory with links resolved, so the expected path needs canonical()
    // in case the temporary directory is reached through a link.
    EXPECT_EQ(Output("cwd"), fs::canonical(script.parent_path()).string() + "\n");
}

TEST_F(LaunchTest, AProgramNamedExeRunsAsItIs)
{
    const fs::path program = machine::ToHostPath("C:\\bin\\true.exe");
    fs::create_directories(program.parent_path());
    // A native program under a Windows name: the extension must not decide how it is started. The
    // copy keeps the execute permission of the original.
    fs::copy_file("/bin/true", program);

    machine::ProcessId process = 0;
    ASSERT_EQ(machine::StartProgram("C:\\bin\\true.exe", {}, {}, process), 0u);
    EXPECT_EQ(machine::WaitForProcess(process), 0);
}

TEST_F(LaunchTest, ProgramsThatCannotStartGiveWindowsErrors)
{
    Place("C:\\pkg\\readme.sh", "#!/bin/sh\nexit 0\n", 0644);
    Place("C:\\pkg\\garbage.exe", "MZ this is no program of this machine\n", 0755);
    Place("C:\\pkg\\noshell.sh", "#!/no/such/interpreter\n", 0755);
    fs::create_directories(machine::ToHostPath("C:\\pkg\\folder"));

    // The plain numbers are Windows codes: 2 is file not found, 3 path not found and 5 access
    // denied. readme.sh fails for want of the execute bit, garbage.exe has the bit but no format
    // the system can run, and a script whose interpreter is missing counts as not found.
    const struct {
        const char* program;
        uint32_t error;
    } cases[] = {
        {"", 2},
        {"C:\\pkg\\missing.exe", 2},
        {"C:\\pkg\\missing\\setup.exe", 2},
        {"\\\\server\\share\\setup.exe", 3},
        {"C:\\pkg\\folder", 5},
        {"C:\\pkg\\readme.sh", 5},
        {"C:\\pkg\\garbage.exe", machine::kBadExeFormat},
        {"C:\\pkg\\noshell.sh", 2},
    };
    for (const auto& c : cases) {
        machine::ProcessId process = 0;
        EXPECT_EQ(machine::StartProgram(c.program, {}, {}, process), c.error) << c.program;
    }
}

TEST_F(LaunchTest, EndsAreSeenWithoutBlockingAndProcessesAreReaped)
{
    const fs::path fifo = out_ / "go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The script blocks while opening the pipe until the test opens the other end, so the check
    // below finds it running without depending on timing.
    Place("C:\\wait.sh", "#!/bin/sh\nread line < '" + fifo.string() + "'\nexit 3\n", 0755);

    machine::ProcessId process = 0;
    ASSERT_EQ(machine::StartProgram("C:\\wait.sh", {}, {}, process), 0u);
    EXPECT_FALSE(machine::ProcessHasEnded(process));
    std::ofstream(fifo) << "go\n";
    EXPECT_EQ(machine::WaitForProcess(process), 3);
    EXPECT_TRUE(machine::ProcessHasEnded(process));
    // The exit code can be collected once. A later wait has no process left and gives -1.
    EXPECT_EQ(machine::WaitForProcess(process), -1);  // reaped: no zombie left
}

// A wait that a cancel can end: a program that ends is waited for to its
// exit code; one that never ends is stopped, with the program it started,
// once the run is cancelled from another thread or the deadline passes.
TEST_F(LaunchTest, AWaitEndsWithTheProgramOrStopsItsGroupOnACancelOrTheDeadline)
{
    using namespace std::chrono_literals;
    Place("C:\\ends.sh", "#!/bin/sh\nexit 3\n", 0755);
    // The shell leaves a sleep in the background and waits for it, so stopping the shell alone
    // would leave the sleep running.
    Place("C:\\forever.sh", "#!/bin/sh\nsleep 1000 &\nwait\n", 0755);
    struct Case {
        const char* program;
        bool cancel;
        std::chrono::milliseconds deadline;
        std::optional<int> result;
    };
    // In the cancelled case the deadline of 60 s lies far beyond the 10 s allowed below, so the
    // cancel has to end the wait. In the last case nobody cancels, and the 300 ms deadline does.
    const Case cases[] = {
        {"C:\\ends.sh", false, 60000ms, 3},
        {"C:\\forever.sh", true, 60000ms, std::nullopt},
        {"C:\\forever.sh", false, 300ms, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.cancel ? " cancelled" : ""));
        machine::ProcessId process = 0;
        ASSERT_EQ(machine::StartProgram(c.program, {}, {}, process), 0u);
        // Runs in each case but makes its request just where the case asks for one. The delay
        // gives the wait time to begin first.
        std::thread canceller([&c]() {
            std::this_thread::sleep_for(300ms);
            if (c.cancel)
                machine::RequestCancel();
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(machine::WaitForProcessUnlessCancelled(process, started + c.deadline), c.result);
        // Joined before the request is cleared; otherwise a late request could survive into the
        // next case and end its wait.
        canceller.join();
        machine::ClearCancelRequest();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_TRUE(WaitForProgramsOfRoot(root_.dir(), 5s));  // the sleep went too
    }
}

TEST_F(LaunchTest, TheOpenerReceivesTheTargetAsItsOnlyArgument)
{
    // Writes the number of arguments and the first one, so "1|" in front of the target proves that
    // it arrived whole. The exit code is 0 unless the test sets the variable.
    const fs::path opener = Place("C:\\opener.sh",
                                  "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + (out_ / "opened").string()
                                      + "'\nexit ${KORVANE_TEST_OPENER_EXIT:-0}\n",
                                  0755);
    setenv("KORVANE_OPENER", opener.c_str(), 1);
    const fs::path document = Place("C:\\Docs\\Manual.pdf", "%PDF", 0644);

    // The space, the ampersand and the command substitutions would split or change the address if
    // a shell read it.
    const std::string address = "https://example.org/a b?x=1&y=$(id);`id`";
    EXPECT_EQ(machine::OpenDocument(address), 0u);
    EXPECT_EQ(Output("opened"), "1|" + address);

    EXPECT_EQ(machine::OpenDocument("www.example.org/x"), 0u);
    EXPECT_EQ(Output("opened"), "1|http://www.example.org/x");

    EXPECT_EQ(machine::OpenDocument("c:\\docs\\manual.pdf"), 0u);
    // A document on a drive reaches the opener as a host path with the letter case found on disk.
    EXPECT_EQ(Output("opened"), "1|" + document.string());

    EXPECT_EQ(machine::OpenDocument("\\\\server\\share\\doc.pdf"), 3u);
}

TEST_F(LaunchTest, TheOpenersFailuresBecomeWindowsErrors)
{
    const fs::path opener =
        Place("C:\\opener.sh", "#!/bin/sh\nexit ${KORVANE_TEST_OPENER_EXIT:-0}\n", 0755);
    setenv("KORVANE_OPENER", opener.c_str(), 1);
    // The opener's exit codes are translated, not passed on: 1 becomes 87, the Windows code for an
    // invalid parameter, 2 stays file not found, and both 3 and 4 mean that nothing is associated
    // with the target.
    const struct {
        const char* exitCode;
        uint32_t error;
    } cases[] = {{"0", 0}, {"1", 87}, {"2", 2}, {"3", machine::kNoAssociation}, {"4", machine::kNoAssociation}};
    for (const auto& c : cases) {
        setenv("KORVANE_TEST_OPENER_EXIT", c.exitCode, 1);
        EXPECT_EQ(machine::OpenDocument("https://example.org/"), c.error) << c.exitCode;
    }

    // An opener that cannot be started gives the same error as one that finds no program for the
    // target.
    setenv("KORVANE_OPENER", (out_ / "no-such-opener").c_str(), 1);
    EXPECT_EQ(machine::OpenDocument("https://example.org/"), machine::kNoAssociation);
}

}  // namespace

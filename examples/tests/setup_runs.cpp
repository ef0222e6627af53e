/*
 * Makes throwaway copies of a package, runs its setup in child processes against a machine root
 * and turns the way each run ended into a RunResult. Start forks every child here: StartSetup
 * hands back the pid for WaitForSetup or WaitUntilStopped, while RunSetup and MachineTool wait
 * themselves. SignalBeforeChange and CountChangesInto only build environment strings, which take
 * effect once passed to StartSetup or RunSetup. A DemoPackages object must outlive the runs
 * started from its folders.
 */
#include "setup_runs.h"

#include "machine/testing/root_programs.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The rollback item of the demo package installs in a silent run once its
// default type is CHK.
void SwitchOnFailingItem(const fs::path& data)
{
    std::ifstream in(data, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // The part [^\[]* cannot pass the next "[", so the match stays inside this one section. Group
    // 1 keeps everything before the value: "DEFAULT_INST_TYPE = NO" becomes "DEFAULT_INST_TYPE =
    // CHK" with its spacing unchanged.
    const std::regex item(R"((\[ITEM\.ROLLBACK_TEST\][^\[]*DEFAULT_INST_TYPE\s*=\s*)NO)");
    if (!std::regex_search(text, item))
        throw std::runtime_error("no ITEM.ROLLBACK_TEST with DEFAULT_INST_TYPE = NO in " + data.string());
    text = std::regex_replace(text, item, "$1CHK");
    std::ofstream(data, std::ios::binary | std::ios::trunc) << text;
}

// Runs `command` with `environment` added, its output into `output` (a
// descriptor, or -1 to keep the test's), in a process group of its own.
pid_t Start(const std::vector<std::string>& command, const std::vector<std::string>& environment, int output)
{
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        // Set in the child only, so the test's own environment stays as it was, and before execv,
        // because the loader reads LD_PRELOAD when the new program starts. putenv keeps the
        // pointer it is given, hence the copy.
        for (const std::string& assignment : environment)
            putenv(strdup(assignment.c_str()));
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process; the caller sees "exit 127".
        _exit(127);
    }
    return child;
}

// Fills one field and leaves the other at its default: an exit with 3 gives status 3 and signal 0,
// a death by SIGKILL gives status -1 and signal 9.
RunResult ResultOf(int status)
{
    RunResult result;
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

std::string RunResult::Described() const
{
    if (signal != 0)
        return std::string("ended by SIG") + sigabbrev_np(signal);
    return "exit " + std::to_string(status);
}

DemoPackages::DemoPackages()
{
    std::string pattern = (fs::temp_directory_path() / "korvane-crash-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards the pattern is the folder's real name.
    // work_ must be set before the loop, since package() and failingPackage() build on it.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder like " + pattern);
    work_ = pattern;
    for (const fs::path& package : {package(), failingPackage()}) {
        fs::copy(DEMO_PACKAGE_DIR, package, fs::copy_options::recursive);
        for (const auto& helper : fs::directory_iterator(HELPERS_DIR))
            fs::copy_file(helper.path(), package / "data" / helper.path().filename());
        fs::create_symlink(SETUP_PROGRAM, package / "setup");
    }
    SwitchOnFailingItem(failingPackage() / "setup.dat");
}

DemoPackages::~DemoPackages()
{
    // The overload with an error code does not throw on a failed removal, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

std::vector<std::string> SignalBeforeChange(long change, const std::string& signal)
{
    return {"LD_PRELOAD=" KILL_AT_CALL_LIBRARY, "KORVANE_KILL_AT=" + std::to_string(change),
            "KORVANE_KILL_SIGNAL=" + signal};
}

std::vector<std::string> CountChangesInto(const fs::path& countFile, const fs::path& traceFile)
{
    return {"LD_PRELOAD=" KILL_AT_CALL_LIBRARY, "KORVANE_KILL_COUNT=" + countFile.string(),
            "KORVANE_KILL_TRACE=" + traceFile.string()};
}

pid_t StartSetup(const fs::path& package, const fs::path& root, const std::vector<std::string>& switches,
                 const std::vector<std::string>& environment)
{
    std::vector<std::string> command{(package / "setup").string()};
    command.insert(command.end(), switches.begin(), switches.end());
    std::vector<std::string> withRoot = environment;
    // Added last, so the root given here wins over a KORVANE_ROOT in the caller's environment.
    withRoot.push_back("KORVANE_ROOT=" + root.string());
    return Start(command, withRoot, -1);
}

RunResult WaitForSetup(pid_t setup)
{
    int status = 0;
    while (waitpid(setup, &status, 0) < 0 && errno == EINTR) {
    }
    return ResultOf(status);
}

bool WaitUntilStopped(pid_t setup, RunResult& ended)
{
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an end. A stopped setup is not reaped and
    // must still be waited for; after false the pid is already reaped.
    while (waitpid(setup, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status))
        return true;
    ended = ResultOf(status);
    return false;
}

RunResult RunSetup(const fs::path& package, const fs::path& root, const std::vector<std::string>& switches,
                   const std::vector<std::string>& environment)
{
    return WaitForSetup(StartSetup(package, root, switches, environment));
}

RunResult RemoveAndBoot(const fs::path& package, const fs::path& root)
{
    const RunResult removal = RunSetup(package, root, {"/U", "/S"});
    // Programs started by the removal can outlive setup itself, so they have to finish before the
    // boot step works on the same root.
    WaitForProgramsOfRoot(root);
    MachineTool({"boot"}, root);
    return removal;
}

std::string MachineTool(const std::vector<std::string>& arguments, const fs::path& root)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "cannot make a pipe";
    std::vector<std::string> command{MACHINE_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t tool = Start(command, {"KORVANE_ROOT=" + root.string()}, pipeFds[1]);
    // While the test holds its own write end open, the read loop below would never see the end of
    // the output.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting: a tool that fills the pipe would block, and waiting for it
    // first would hang both.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    WaitForSetup(tool);
    return text;
}

std::string IntegrityCheck(const fs::path& root)
{
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2((root / "registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

// A silent install of the demo package killed with SIGKILL at many points
// of its run — after the n-th file, the n-th registry write, inside an
// item's installation, during the rollback of a failing run — and then
// removed (or reinstalled and removed) must leave the machine root exactly
// as a run that was never killed leaves it: the same files and folders,
// the same registry, no temporary file, and a registry store that passes
// SQLite's integrity check.
//
// The kill comes from a preloaded library (kill_at_call.c) that counts the
// run's changes to the disk and the store; a first run counts them all, and
// the kill points are spread evenly over that count.
#include "app/exit_status.h"
#include "machine/testing/root_programs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kPreparedPackage = DEMO_PACKAGE_DIR;
const fs::path kHelpers = HELPERS_DIR;

struct RunResult {
    bool killed = false;
    int status = -1;
};

// Runs `program args` with `environment` added; waits for it.
RunResult RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment)
{
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        for (const std::string& assignment : environment)
            putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Output(const std::vector<std::string>& command, const std::string& root)
{
    std::string line = "KORVANE_ROOT='" + root + "'";
    for (const std::string& word : command)
        line += " '" + word + "'";
    std::string text;
    if (FILE* pipe = popen((line + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::string IntegrityCheck(const fs::path& store)
{
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

// What a root holds: every file and folder below drive_c, the registry as
// the machine tool prints it, and the pending operations. Run logs are
// left out: every run writes one.
struct RootState {
    std::set<std::string> paths;
    std::string registry;

    std::string Difference(const RootState& expected) const
    {
        std::ostringstream text;
        for (const std::string& path : paths)
            if (!expected.paths.count(path))
                text << "  left: " << path << "\n";
        for (const std::string& path : expected.paths)
            if (!paths.count(path))
                text << "  missing: " << path << "\n";
        if (registry != expected.registry)
            text << "  registry differs:\n" << registry << "\n  expected:\n" << expected.registry;
        return text.str();
    }
};

bool IsRunLog(const fs::path& path)
{
    return path.extension() == ".log" || path.extension() == ".LOG";
}

class CrashConsistencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work_ = new fs::path(fs::temp_directory_path() / ("korvane-crash-" + std::to_string(getpid())));
        fs::remove_all(*work_);
        fs::create_directories(*work_);
        for (const char* variant : {"package", "failing-package"}) {
            const fs::path package = *work_ / variant;
            fs::copy(kPreparedPackage, package, fs::copy_options::recursive);
            for (const auto& helper : fs::directory_iterator(kHelpers))
                fs::copy_file(helper.path(), package / "data" / helper.path().filename());
            fs::create_symlink(SETUP_PROGRAM, package / "setup");
        }
        SwitchOnFailingItem(*work_ / "failing-package" / "setup.dat");
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*work_);
        delete work_;
    }

    // The rollback item of the demo package installs in a silent run once
    // its default type is CHK.
    static void SwitchOnFailingItem(const fs::path& data)
    {
        std::ifstream in(data, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        const std::regex item(R"((\[ITEM\.ROLLBACK_TEST\][^\[]*DEFAULT_INST_TYPE\s*=\s*)NO)");
        ASSERT_TRUE(std::regex_search(text, item));
        text = std::regex_replace(text, item, "$1CHK");
        std::ofstream(data, std::ios::binary | std::ios::trunc) << text;
    }

    // A new, empty machine root for the next run.
    fs::path FreshRoot(const std::string& name) const
    {
        const fs::path root = *work_ / "roots" / name;
        fs::remove_all(root);
        fs::create_directories(root);
        return root;
    }

    RunResult Setup(const fs::path& package, const fs::path& root, const std::vector<std::string>& switches,
                    std::vector<std::string> environment = {}) const
    {
        std::vector<std::string> command{(package / "setup").string()};
        command.insert(command.end(), switches.begin(), switches.end());
        environment.push_back("KORVANE_ROOT=" + root.string());
        return RunProgram(command, environment);
    }

    // The number of changes an unkilled install of `package` makes.
    long CountChanges(const fs::path& package, int expectedStatus) const
    {
        const fs::path root = FreshRoot("count");
        const fs::path count = *work_ / "count.txt";
        const RunResult run = Setup(package, root, {"/S"},
                                    {"LD_PRELOAD=" KILL_AT_CALL_LIBRARY, "KORVANE_KILL_COUNT=" + count.string()});
        EXPECT_EQ(run.status, expectedStatus);
        std::ifstream in(count);
        long changes = 0;
        in >> changes;
        return changes;
    }

    // Removes the product silently, then carries out what was left for the
    // machine's next start (the uninstaller's own copy, files in use).
    void RemoveAndBoot(const fs::path& package, const fs::path& root) const
    {
        const RunResult removal = Setup(package, root, {"/U", "/S"});
        EXPECT_FALSE(removal.killed);
        EXPECT_TRUE(WaitForProgramsOfRoot(root));
        Output({MACHINE_TOOL, "boot"}, root.string());
    }

    RootState StateOf(const fs::path& root) const
    {
        RootState state;
        for (const auto& entry : fs::recursive_directory_iterator(root / "drive_c"))
            if (!(entry.is_regular_file() && IsRunLog(entry.path())))
                state.paths.insert(fs::relative(entry.path(), root).string());
        state.registry = Output({MACHINE_TOOL, "tree"}, root.string());
        return state;
    }

    // The root an unkilled install and removal leave.
    RootState CleanState(const fs::path& package) const
    {
        const fs::path root = FreshRoot("clean");
        EXPECT_EQ(Setup(package, root, {"/S"}).killed, false);
        RemoveAndBoot(package, root);
        return StateOf(root);
    }

    // Kills an install of `package` at `points` evenly spread kill points;
    // after each, `recover` runs, and the root must be as clean as after an
    // unkilled run. Returns the number of points that killed the run.
    int KillAndRecover(const fs::path& package, long changes, int points, bool reinstallFirst) const
    {
        const RootState clean = CleanState(package);
        int killed = 0;
        for (int point = 1; point <= points; ++point) {
            const long at = std::max(1L, changes * point / (points + 1));
            const fs::path root = FreshRoot("kill-" + std::to_string(point));
            const RunResult run =
                Setup(package, root, {"/S"}, {"LD_PRELOAD=" KILL_AT_CALL_LIBRARY, "KORVANE_KILL_AT=" + std::to_string(at)});
            killed += run.killed;
            if (reinstallFirst)
                Setup(package, root, {"/S"});
            RemoveAndBoot(package, root);
            const RootState state = StateOf(root);
            EXPECT_EQ(state.Difference(clean), "") << "killed before change " << at << " of " << changes;
            EXPECT_EQ(IntegrityCheck(root / "registry.db"), "ok") << "killed before change " << at;
            if (HasFailure())
                break;
            fs::remove_all(root);
        }
        return killed;
    }

    static fs::path* work_;
};

fs::path* CrashConsistencyTest::work_ = nullptr;

TEST_F(CrashConsistencyTest, AKilledInstallIsRemovedCompletely)
{
    const fs::path package = *work_ / "package";
    const long changes = CountChanges(package, kExitSuccess);
    ASSERT_GT(changes, 1000);
    EXPECT_EQ(KillAndRecover(package, changes, 40, false), 40);
}

TEST_F(CrashConsistencyTest, AKilledInstallIsReinstalledAndThenRemovedCompletely)
{
    const fs::path package = *work_ / "package";
    const long changes = CountChanges(package, kExitSuccess);
    ASSERT_GT(changes, 1000);
    EXPECT_EQ(KillAndRecover(package, changes, 20, true), 20);
}

TEST_F(CrashConsistencyTest, AKilledRollbackIsRemovedCompletely)
{
    const fs::path package = *work_ / "failing-package";
    const long changes = CountChanges(package, kExitItemFailed);
    ASSERT_GT(changes, 1000);
    EXPECT_EQ(KillAndRecover(package, changes, 20, false), 20);
}

}  // namespace

// A silent install of the demo package killed with SIGKILL at many points
// of its run — after the n-th file, the n-th registry write, inside an
// item's installation, during the rollback of a failing run — and then
// removed (or reinstalled and removed) must leave the machine root exactly
// as a run that was never killed leaves it: the same files and folders
// with the same contents and modes, the same registry, no temporary file,
// and a registry store that passes SQLite's integrity check.
//
// The kill comes from a preloaded library (kill_at_call.c) that counts the
// run's changes to the disk and the store; a first run counts them all, and
// the kill points are spread evenly over that count.
#include "app/exit_status.h"
#include "root_picture.h"
#include "setup_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CrashConsistencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { packages_ = new DemoPackages; }
    static void TearDownTestSuite()
    {
        delete packages_;
        packages_ = nullptr;
    }

    // A new, empty machine root for the next run.
    static fs::path FreshRoot(const std::string& name)
    {
        const fs::path root = packages_->work() / "roots" / name;
        fs::remove_all(root);
        fs::create_directories(root);
        return root;
    }

    // The number of changes an unkilled install of `package` makes.
    static long CountChanges(const fs::path& package, int expectedStatus)
    {
        const fs::path root = FreshRoot("count");
        const fs::path count = packages_->work() / "count.txt";
        const RunResult run =
            RunSetup(package, root, {"/S"}, CountChangesInto(count, packages_->work() / "changes.txt"));
        EXPECT_EQ(run.status, expectedStatus);
        std::ifstream in(count);
        long changes = 0;
        in >> changes;
        return changes;
    }

    static void RemoveCompletely(const fs::path& package, const fs::path& root)
    {
        const RunResult removal = RemoveAndBoot(package, root);
        EXPECT_FALSE(removal.killed());
    }

    // The root an unkilled install and removal leave.
    static RootPicture CleanPicture(const fs::path& package)
    {
        const fs::path root = FreshRoot("clean");
        EXPECT_FALSE(RunSetup(package, root, {"/S"}).killed());
        RemoveCompletely(package, root);
        return TakePicture(root);
    }

    // Kills an install of `package` at `points` evenly spread kill points;
    // after each, the removal (after a reinstall when `reinstallFirst`)
    // must leave the root as clean as after an unkilled run. Returns the
    // number of points that killed the run.
    static int KillAndRecover(const fs::path& package, long changes, int points, bool reinstallFirst)
    {
        const RootPicture clean = CleanPicture(package);
        int killed = 0;
        for (int point = 1; point <= points; ++point) {
            const long at = std::max(1L, changes * point / (points + 1));
            const fs::path root = FreshRoot("kill-" + std::to_string(point));
            killed += RunSetup(package, root, {"/S"}, SignalBeforeChange(at, "KILL")).killed();
            if (reinstallFirst)
                RunSetup(package, root, {"/S"});
            RemoveCompletely(package, root);
            EXPECT_EQ(Listed(Differences(clean, TakePicture(root))), "")
                << "killed before change " << at << " of " << changes;
            EXPECT_EQ(IntegrityCheck(root), "ok") << "killed before change " << at;
            if (::testing::Test::HasFailure())
                break;
            fs::remove_all(root);
        }
        return killed;
    }

    static DemoPackages* packages_;
};

DemoPackages* CrashConsistencyTest::packages_ = nullptr;

TEST_F(CrashConsistencyTest, AKilledInstallIsRemovedCompletely)
{
    const fs::path package = packages_->package();
    const long changes = CountChanges(package, kExitSuccess);
    ASSERT_GT(changes, 1000);
    EXPECT_EQ(KillAndRecover(package, changes, 40, false), 40);
}

TEST_F(CrashConsistencyTest, AKilledInstallIsReinstalledAndThenRemovedCompletely)
{
    const fs::path package = packages_->package();
    const long changes = CountChanges(package, kExitSuccess);
    ASSERT_GT(changes, 1000);
    EXPECT_EQ(KillAndRecover(package, changes, 20, true), 20);
}

TEST_F(CrashConsistencyTest, AKilledRollbackIsRemovedCompletely)
{
    const fs::path package = packages_->failingPackage();
    const long changes = CountChanges(package, kExitItemFailed);
    ASSERT_GT(changes, 1000);
    EXPECT_EQ(KillAndRecover(package, changes, 20, false), 20);
}

}  // namespace

// The demo package's silent install on a machine root that already holds
// what the package touches (occupied_root.h), compared byte for byte with
// the root as it was before anything ran (root_picture.h): after an install
// and its removal, after a run killed at many points and then removed, after
// a run stopped by SIGTERM (its own rollback, no removal), after a run that
// meets a registry store locked by another process, and after a second
// setup started while the first holds the instance lock.
//
// The points are changes of the run, counted by the preloaded library
// kill_at_call in a first, undisturbed run: deterministic, and each named in
// the output by the change it comes before. Every scenario prints its
// figures (points run, points whose root is not as before: goal 0), a list
// of differences for each such point and a summary over all points.
//
// The install is pointed at a simulated network printer (/P<address>), whose
// TCP/IP port already exists with another vendor's printer on it.
#include "app/exit_status.h"
#include "findings.h"
#include "machine/testing/root_programs.h"
#include "occupied_root.h"
#include "root_picture.h"
#include "setup_runs.h"
#include "sim_process.h"
#include "store_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kKillPoints = 80;
constexpr int kStartUpKillPoints = 20;
constexpr int kTermPoints = 20;
constexpr int kLockPoints = 10;
// The store gives up waiting for a lock after 10 s (its busy timeout); the
// default holds the lock three times as long, past any one wait of the run.
constexpr std::chrono::seconds kDefaultLockDuration{30};

std::chrono::seconds LockDuration()
{
    const char* setting = std::getenv("KORVANE_STORE_LOCK_SECONDS");
    return setting ? std::chrono::seconds(std::atol(setting)) : kDefaultLockDuration;
}

bool Removed(const RunResult& removal)
{
    return removal.status == kExitSuccess || removal.status == kExitRebootNeeded;
}

// The changes an undisturbed install makes, as the kill library listed
// them: for naming a point by the change it comes before.
class ChangeList {
public:
    void Read(const fs::path& trace, const fs::path& root)
    {
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const size_t call = line.find(' ');
            std::string what = call == std::string::npos ? line : line.substr(call + 1);
            for (size_t at; (at = what.find(root.string())) != std::string::npos;)
                what.replace(at, root.string().size(), "<root>");
            changes_.push_back(what);
        }
    }
    long size() const { return static_cast<long>(changes_.size()); }
    std::string What(long change) const
    {
        return change >= 1 && change <= size() ? changes_[change - 1] : "beyond the listed changes";
    }
    std::string Named(long change) const
    {
        return "change " + std::to_string(change) + " of " + std::to_string(size()) + " (" + What(change) + ")";
    }
    // The first change from `from` on whose description holds `text`; 0
    // when none does.
    long First(const std::string& text, long from = 1) const
    {
        for (long change = std::max(from, 1L); change <= size(); ++change)
            if (changes_[change - 1].find(text) != std::string::npos)
                return change;
        return 0;
    }
    // The changes from..to that change something themselves: a transaction
    // begins with the state its previous one left.
    std::vector<long> Effective(long from, long to) const
    {
        std::vector<long> changes;
        for (long change = std::max(from, 1L); change <= std::min(to, size()); ++change)
            if (changes_[change - 1].find(kBegin) == std::string::npos)
                changes.push_back(change);
        return changes;
    }

    // The instance lock, the last change of the run's start-up.
    static constexpr const char* kLockFolder = "<root>/locks/";
    // A point before a transaction begins finds the run outside any.
    static constexpr const char* kBegin = "sqlite3_step BEGIN";

private:
    std::vector<std::string> changes_;
};

// `count` points spread evenly over the changes first..last.
std::vector<long> Spread(long first, long last, int count)
{
    std::vector<long> points;
    for (int i = 1; i <= count; ++i)
        points.push_back(first + (last - first) * i / (count + 1));
    return points;
}

// `count` of `changes`, spread evenly; all of them when there are no more.
std::vector<long> SpreadOver(const std::vector<long>& changes, int count)
{
    if (changes.size() <= static_cast<size_t>(count))
        return changes;
    std::vector<long> points;
    for (int i = 0; i < count; ++i)
        points.push_back(changes[changes.size() * i / count]);
    return points;
}

// The instance lock of a root, held by the test as a running setup holds
// it, without any other change to the root.
class InstanceLock {
public:
    explicit InstanceLock(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~InstanceLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

class BeforeAfterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        suite_ = new Suite;
        if (!suite_->printer.running()) {
            suite_->whyNot = suite_->printer.whyNot();
            return;
        }
        suite_->whyNot = FillOccupiedRoot(suite_->before, suite_->printer.address());
        if (!suite_->whyNot.empty())
            return;
        suite_->beforePicture = TakePicture(suite_->before);
        const fs::path root = CopyOfBefore("count");
        const fs::path trace = suite_->packages.work() / "changes.txt";
        suite_->countRun = RunSetup(Package(), root, Install(),
                                    CountChangesInto(suite_->packages.work() / "count.txt", trace));
        suite_->changes.Read(trace, root);
    }
    static void TearDownTestSuite()
    {
        delete suite_;
        suite_ = nullptr;
    }
    void SetUp() override
    {
        if (!suite_->whyNot.empty())
            GTEST_FAIL() << "the occupied root could not be made: " << suite_->whyNot;
        ASSERT_EQ(suite_->countRun.status, kExitSuccess)
            << "the undisturbed install: " << suite_->countRun.Described();
        ASSERT_GT(suite_->changes.size(), 1000);
    }

    static fs::path Package() { return suite_->packages.package(); }
    static std::vector<std::string> Install() { return {"/S", "/P" + suite_->printer.address()}; }
    static const ChangeList& Changes() { return suite_->changes; }

    // A new root, a copy of the occupied root before anything ran.
    static fs::path CopyOfBefore(const std::string& name)
    {
        const fs::path root = suite_->packages.work() / "roots" / name;
        fs::remove_all(root);
        fs::create_directories(root.parent_path());
        fs::copy(suite_->before, root, fs::copy_options::recursive);
        return root;
    }

    // What differs between the root now and the root before anything ran.
    static std::vector<std::string> DifferencesFromBefore(const fs::path& root)
    {
        WaitForProgramsOfRoot(root);
        return Differences(suite_->beforePicture, TakePicture(root));
    }

    // Problems beside the differences: a damaged store.
    static std::vector<std::string> StoreProblems(const fs::path& root)
    {
        const std::string integrity = IntegrityCheck(root);
        if (integrity == "ok")
            return {};
        return {"registry store damaged: " + integrity};
    }

    static void Print(const Findings& findings) { std::cout << findings.Report() << std::flush; }

    // Points aimed at the run's start-up (before and just after it takes
    // the instance lock: it makes its folders and writes its first records
    // there), then points spread over the rest of the run.
    static std::vector<long> KillPoints()
    {
        const long lock = Changes().First(ChangeList::kLockFolder);
        std::vector<long> points = SpreadOver(Changes().Effective(1, lock + 1), kStartUpKillPoints);
        const long rest = kKillPoints - static_cast<long>(points.size());
        for (long change : Spread(lock + 1, Changes().size(), static_cast<int>(rest)))
            points.push_back(change);
        return points;
    }

    // Points spread over the run, each moved on to where the run is outside
    // any transaction of the store (where another process can take the
    // store's lock at once); no two the same.
    static std::vector<long> PointsOutsideTransactions(int count)
    {
        std::vector<long> points;
        for (long change : Spread(1, Changes().size(), count)) {
            const long from = points.empty() ? change : std::max(change, points.back() + 1);
            const long begin = Changes().First(ChangeList::kBegin, from);
            if (begin > 0)
                points.push_back(begin);
        }
        return points;
    }

    // The lock file of the instance lock, in `root`.
    static fs::path InstanceLockFile(const fs::path& root)
    {
        const long lock = Changes().First(ChangeList::kLockFolder);
        const std::string what = Changes().What(lock);
        const size_t name = what.find(ChangeList::kLockFolder) + std::strlen(ChangeList::kLockFolder);
        return root / "locks" / what.substr(name);
    }

    struct Suite {
        DemoPackages packages;
        SimulatedPrinter printer{NETPRINTER_SIM, packages.work() / "jobs"};
        fs::path before = packages.work() / "before";
        RootPicture beforePicture;
        RunResult countRun;
        ChangeList changes;
        std::string whyNot;
    };
    static Suite* suite_;
};

BeforeAfterTest::Suite* BeforeAfterTest::suite_ = nullptr;

TEST_F(BeforeAfterTest, AnInstallAndItsRemovalLeaveTheRootAsItWas)
{
    const fs::path root = CopyOfBefore("install");
    const RunResult install = RunSetup(Package(), root, Install());
    const RunResult removal = RemoveAndBoot(Package(), root);
    std::vector<std::string> problems = StoreProblems(root);
    if (install.status != kExitSuccess)
        problems.push_back("install: " + install.Described() + " (expected exit 0)");
    if (!Removed(removal))
        problems.push_back("removal: " + removal.Described());
    Findings findings("install and removal");
    findings.Add("install, then removal", DifferencesFromBefore(root), problems);
    Print(findings);
    EXPECT_EQ(findings.pointsWithDifferences(), 0u);
}

TEST_F(BeforeAfterTest, AnInstallKilledAtAnyPointAndThenRemovedLeavesTheRootAsItWas)
{
    Findings findings("SIGKILL, then removal");
    int killed = 0;
    for (long change : KillPoints()) {
        const fs::path root = CopyOfBefore("kill-" + std::to_string(change));
        const RunResult run = RunSetup(Package(), root, Install(), SignalBeforeChange(change, "KILL"));
        killed += run.killed();
        const RunResult removal = RemoveAndBoot(Package(), root);
        std::vector<std::string> problems = StoreProblems(root);
        if (!run.killed())
            problems.push_back("the run was not killed: " + run.Described());
        if (!Removed(removal))
            problems.push_back("removal: " + removal.Described());
        findings.Add("killed before " + Changes().Named(change), DifferencesFromBefore(root), problems);
        fs::remove_all(root);
    }
    Print(findings);
    std::cout << "[ figures  ] " << killed << " of " << findings.points() << " runs killed\n";
    EXPECT_EQ(findings.points(), static_cast<size_t>(kKillPoints));
    EXPECT_EQ(findings.pointsWithDifferences(), 0u);
}

// SIGTERM asks the run to stop: it rolls back by itself and ends with the
// status of a cancelled run, leaving the root as it was without a removal.
TEST_F(BeforeAfterTest, AnInstallStoppedBySigtermRollsTheRootBackToWhatItWas)
{
    Findings findings("SIGTERM, no removal");
    for (long change : Spread(1, Changes().size(), kTermPoints)) {
        const fs::path root = CopyOfBefore("term-" + std::to_string(change));
        const RunResult run = RunSetup(Package(), root, Install(), SignalBeforeChange(change, "TERM"));
        std::vector<std::string> problems = StoreProblems(root);
        if (run.status != kExitCancelled)
            problems.push_back("the run: " + run.Described() + " (expected exit 7)");
        findings.Add("SIGTERM before " + Changes().Named(change), DifferencesFromBefore(root), problems);
        fs::remove_all(root);
    }
    Print(findings);
    EXPECT_EQ(findings.pointsWithDifferences(), 0u);
}

// Another process takes the store's write lock while the run is stopped at
// a change, and holds it (30 s unless KORVANE_STORE_LOCK_SECONDS says
// otherwise) after the run goes on. The run may fail (non-zero) or wait
// and succeed; a run that succeeded or left anything behind is removed;
// then the root must be as it was: nothing that the run did escaped its
// journal. The points run in pairs, as most of their time is waiting.
TEST_F(BeforeAfterTest, AStoreLockedByAnotherProcessLeavesTheRootAsItWas)
{
    struct Outcome {
        std::string point;
        std::vector<std::string> differences, problems;
    };
    const std::vector<long> points = Spread(1, Changes().size(), kLockPoints);
    std::vector<Outcome> outcomes(points.size());
    const auto runPoint = [&](size_t index) {
        const long change = points[index];
        const fs::path root = CopyOfBefore("lock-" + std::to_string(change));
        Outcome& outcome = outcomes[index];
        const pid_t setup = StartSetup(Package(), root, Install(), SignalBeforeChange(change, "STOP"));
        RunResult run;
        std::string where;
        if (WaitUntilStopped(setup, run)) {
            StoreLock lock(root, LockDuration());
            // Stopped inside a transaction of its own, the run keeps the
            // lock until it commits; the other process takes it then.
            if (!lock.WaitHeld(std::chrono::seconds(1)))
                where = " (inside a transaction of the run: locked once it committed)";
            kill(setup, SIGCONT);
            if (!lock.WaitHeld(std::chrono::seconds(120)))
                outcome.problems.push_back("the other process did not get the lock");
            run = WaitForSetup(setup);
        } else {
            outcome.problems.push_back("the run ended before the point");
        }
        outcome.point = "store locked at " + Changes().Named(change) + where + ", run: " + run.Described();
        if (run.status == kExitSuccess || !DifferencesFromBefore(root).empty()) {
            const RunResult removal = RemoveAndBoot(Package(), root);
            outcome.point += ", removal: " + removal.Described();
        }
        const std::vector<std::string> store = StoreProblems(root);
        outcome.problems.insert(outcome.problems.end(), store.begin(), store.end());
        outcome.differences = DifferencesFromBefore(root);
        fs::remove_all(root);
    };
    for (size_t first = 0; first < points.size(); first += 2) {
        std::vector<std::thread> pair;
        for (size_t index = first; index < std::min(first + 2, points.size()); ++index)
            pair.emplace_back(runPoint, index);
        for (std::thread& point : pair)
            point.join();
    }
    Findings findings("store locked for " + std::to_string(LockDuration().count()) + " s");
    for (const Outcome& outcome : outcomes)
        findings.Add(outcome.point, outcome.differences, outcome.problems);
    Print(findings);
    EXPECT_EQ(findings.pointsWithDifferences(), 0u);
}

// A second setup started while another process holds the instance lock
// ends with exit 5 and changes nothing at all, not even what a setup does
// before it takes the lock: on the occupied root, and on a new root whose
// destination folder does not exist yet.
TEST_F(BeforeAfterTest, ASecondSetupWhileTheInstanceLockIsHeldChangesNothing)
{
    const fs::path newRoot = suite_->packages.work() / "roots" / "instance-lock-new";
    fs::create_directories(newRoot);
    MachineTool({"init"}, newRoot);
    Findings findings("second setup while the instance lock is held");
    for (const fs::path& root : {CopyOfBefore("instance-lock"), newRoot}) {
        const RootPicture before = TakePicture(root);
        std::vector<std::string> problems;
        {
            const InstanceLock lock(InstanceLockFile(root));
            ASSERT_TRUE(lock.held()) << InstanceLockFile(root);
            const RunResult second = RunSetup(Package(), root, Install());
            if (second.status != kExitAnotherInstance)
                problems.push_back("the second setup: " + second.Described() + " (expected exit 5)");
        }
        WaitForProgramsOfRoot(root);
        findings.Add("second setup on " + root.filename().string(), Differences(before, TakePicture(root)), problems);
    }
    Print(findings);
    EXPECT_EQ(findings.pointsWithDifferences(), 0u);
}

// The same while a first setup holds the lock, stopped right after it took
// it and in the middle of its run; the first then goes on and succeeds.
TEST_F(BeforeAfterTest, ASecondSetupWhileTheFirstRunsChangesNothing)
{
    const long lockTaken = Changes().First(ChangeList::kLockFolder);
    Findings findings("second setup while the first runs");
    for (long change : {lockTaken + 1, PointsOutsideTransactions(1).front()}) {
        const fs::path root = CopyOfBefore("second-" + std::to_string(change));
        const pid_t first = StartSetup(Package(), root, Install(), SignalBeforeChange(change, "STOP"));
        RunResult firstRun;
        std::vector<std::string> problems, differences;  // by the second
        if (WaitUntilStopped(first, firstRun)) {
            const RootPicture meanwhile = TakePicture(root);
            const RunResult second = RunSetup(Package(), root, Install());
            if (second.status != kExitAnotherInstance)
                problems.push_back("the second setup: " + second.Described() + " (expected exit 5)");
            for (const std::string& line : Differences(meanwhile, TakePicture(root)))
                differences.push_back("by the second setup: " + line);
            kill(first, SIGCONT);
            firstRun = WaitForSetup(first);
        } else {
            problems.push_back("the first run ended before the point");
        }
        if (firstRun.status != kExitSuccess)
            problems.push_back("the first run: " + firstRun.Described());
        findings.Add("second setup while the first is stopped before " + Changes().Named(change), differences,
                     problems);
        fs::remove_all(root);
    }
    Print(findings);
    EXPECT_EQ(findings.pointsWithDifferences(), 0u);
}

}  // namespace

#include "app/install_worker.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallProgress, ThePeriodsOfItemsAndTheFinalUpdate)
{
    struct Case {
        int index, count;
        InstallPhase phase;
        int expected;
    };
    const Case cases[] = {
        {0, 1, InstallPhase::Starting, 0},
        {0, 1, InstallPhase::Finished, 50000},
        {0, 1, InstallPhase::SystemUpdate, 50000},
        {0, 1, InstallPhase::Done, 100000},
        {1, 3, InstallPhase::Starting, 25000},
        {2, 3, InstallPhase::Finished, 75000},
        {0, 0, InstallPhase::SystemUpdate, 0},   // no item: only the update
        {9, 3, InstallPhase::Finished, 75000},   // out of range stays in its bounds
        {-4, 3, InstallPhase::Starting, 0},
        {0, -1, InstallPhase::Done, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.count);
        EXPECT_EQ(InstallProgress(c.index, c.count, c.phase), c.expected);
    }
}

}  // namespace

#include "helpers/external_fnt.h"
#include "log/log.h"
#include "machine/cancel.h"
#include "machine/testing/temp_root.h"
#include "records/item_marks.h"
#include "registry/registry.h"

#include <atomic>
#include <vector>

namespace {

// Records what the worker reports, as a page would see it.
class RecordingEvents : public CInstallWorkerEvents {
public:
    void ItemStarting(int runIndex, const InstallWorkItem&) override { seen.push_back(runIndex); }
    void ItemEnded(int runIndex, const InstallWorkItem&, bool success) override
    {
        seen.push_back(success ? 100 + runIndex : -100 - runIndex);
    }
    void AllItemsDone(bool cancelled) override { seen.push_back(cancelled ? -1000 : 1000); }
    std::vector<int> seen;
};

// Cancels the run as the first item starts, as a signal that arrives
// while the item's commands run.
class CancellingEvents : public RecordingEvents {
public:
    void ItemStarting(int runIndex, const InstallWorkItem& item) override
    {
        RecordingEvents::ItemStarting(runIndex, item);
        machine::RequestCancel();
    }
};

class InstallWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { snapshot_.registryKeys.installing = kInstalling; }
    void TearDown() override { machine::ClearCancelRequest(); }

    static constexpr const char* kInstalling = "Software\\Korvane\\KV\\Installing";
    TempRoot root_;
    CLog log_;
    CExternalFnt bridge_{log_};  // no library loaded: every MyInstall answers 0
    CInstallEnvSnapshot snapshot_;
    std::vector<InstallWorkItem> items_{{0, "A", "Item A", false}, {2, "C", "Item C", true}};
};

TEST_F(InstallWorkerTest, EveryItemRunsInOrderAndWithoutAnInstallerLibraryFails)
{
    CInstallWorker worker(snapshot_, bridge_);
    RecordingEvents events;
    ASSERT_TRUE(worker.Start(items_, events));
    EXPECT_FALSE(worker.Start(items_, events));  // one run at a time
    worker.Wait();
    EXPECT_EQ(events.seen, (std::vector<int>{0, -100, 1, -101, 1000}));
    ASSERT_EQ(worker.Results().size(), 2u);
    EXPECT_EQ(worker.Results()[1].index, 2);
    EXPECT_FALSE(worker.Results()[1].success);

    bool updated = false;
    bool endedWith = false;
    worker.StartUpdate([&] { return updated = true; }, [&](bool result) { endedWith = result; });
    worker.Wait();
    EXPECT_TRUE(updated);
    EXPECT_TRUE(endedWith);
}

TEST_F(InstallWorkerTest, ACancelStopsBeforeTheNextItem)
{
    CInstallWorker worker(snapshot_, bridge_);
    RecordingEvents events;
    std::atomic<bool> cancel{true};
    ASSERT_TRUE(worker.Start(items_, events, &cancel));
    worker.Wait();
    EXPECT_TRUE(worker.Cancelled());
    EXPECT_TRUE(worker.Results().empty());
    EXPECT_EQ(events.seen, (std::vector<int>{-1000}));
}

// A worker given no flag of its own, as the installation page starts it,
// stops on the run's cancel request: before its first item, or after the
// item under way, which counts as cut short and keeps its InstallStarted
// mark, so the run's end knows that it may have changed the machine.
TEST_F(InstallWorkerTest, TheRunsCancelStopsAWorkerGivenNoFlag)
{
    {
        machine::RequestCancel();
        CInstallWorker worker(snapshot_, bridge_);
        RecordingEvents events;
        ASSERT_TRUE(worker.Start(items_, events));
        worker.Wait();
        EXPECT_TRUE(worker.Cancelled());
        EXPECT_TRUE(worker.Results().empty());
        EXPECT_EQ(events.seen, (std::vector<int>{-1000}));
        machine::ClearCancelRequest();
    }
    CInstallWorker worker(snapshot_, bridge_);
    CancellingEvents events;
    ASSERT_TRUE(worker.Start(items_, events));
    worker.Wait();
    EXPECT_TRUE(worker.Cancelled());
    EXPECT_EQ(events.seen, (std::vector<int>{0, -100, -1000}));
    ASSERT_EQ(worker.Results().size(), 1u);
    EXPECT_TRUE(worker.Results()[0].interrupted);
    uint32_t started = 0;
    EXPECT_EQ(CRegistry::GetValue((std::string(kInstalling) + "\\Items\\A").c_str(), kItemInstallStarted,
                                  &started, HKEY_LOCAL_MACHINE, sizeof started),
              0u);
    EXPECT_EQ(started, 1u);
}

}  // namespace

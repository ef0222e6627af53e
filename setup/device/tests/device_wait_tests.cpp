// The device page's worker threads and the waits for pending device
// installations, on a machine root whose run/udev folder stands for the
// device manager's.
#include "device/device_messages.h"
#include "device/device_threads.h"
#include "device/device_worker.h"
#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/cancel.h"
#include "machine/device_installs.h"
#include "machine/testing/temp_root.h"
#include "sysapi/api_function.h"
#include "ui/ui_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class DeviceWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Udev());
        log_ = std::make_unique<CLog>();
        env_ = std::make_unique<CInstallEnv>(*log_, ui_);
    }
    void TearDown() override { machine::ClearCancelRequest(); }

    fs::path Udev() const { return root_.dir() / "run" / "udev"; }
    void SetPending(bool pending)
    {
        if (pending)
            std::ofstream(Udev() / "queue") << "";
        else
            fs::remove(Udev() / "queue");
    }

    // Short times, so that a time-out is reached within a test.
    static CDeviceWaitTimes Quick()
    {
        CDeviceWaitTimes times;
        times.pollPeriod = 20ms;
        times.installSlice = 20ms;
        times.installLimit = 100ms;
        times.startupSlices = 3;
        times.stopSlice = 10ms;
        times.stopLimit = 100ms;
        return times;
    }

    // Records what a worker posts.
    CDevicePageMailbox Recorder()
    {
        return {[this]() {
                    std::lock_guard lock(mutex_);
                    posted_.push_back(0);
                },
                [this](uint32_t message) {
                    std::lock_guard lock(mutex_);
                    posted_.push_back(message);
                }};
    }
    std::vector<uint32_t> Posted()
    {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    // Stops a worker within a bound far above what a sound one needs.
    static bool StopSoon(CDeviceWorker& worker) { return worker.Stop(10ms, 20s, {}); }

    static bool Logged(const std::string& line) { return LogHasEntry("device_tests", line); }

    TempRoot root_;
    CNullUiPort ui_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CInstallEnv> env_;
    CAPIFunction system_;
    std::mutex mutex_;
    std::vector<uint32_t> posted_;
};

TEST_F(DeviceWaitTest, TheRootsQueueFileIsThePendingInstallation)
{
    EXPECT_EQ(machine::WaitNoPendingDeviceInstalls(1000), machine::kWaitObject0);
    SetPending(true);
    EXPECT_EQ(machine::WaitNoPendingDeviceInstalls(30), machine::kWaitTimeout);
    std::thread finish([this]() {
        std::this_thread::sleep_for(50ms);
        SetPending(false);
    });
    EXPECT_EQ(machine::WaitNoPendingDeviceInstalls(20000), machine::kWaitObject0);
    finish.join();
}

TEST_F(DeviceWaitTest, StartUpWaitReturnsAtOnceWithoutPendingInstallationsAndIsBoundedWithThem)
{
    EXPECT_FALSE(WaitForPendingInstalls(system_, env_->Bridge(), false, Quick()));
    SetPending(true);
    // The device manager never finishes: the start-up wait gives up.
    EXPECT_TRUE(WaitForPendingInstalls(system_, env_->Bridge(), false, Quick()));
}

TEST_F(DeviceWaitTest, AfterAnInstallationTheWaitLastsUntilTheInstallationsEnd)
{
    SetPending(true);
    std::thread finish([this]() {
        std::this_thread::sleep_for(300ms);  // far beyond the start-up bound of Quick()
        SetPending(false);
    });
    EXPECT_TRUE(WaitForPendingInstalls(system_, env_->Bridge(), true, Quick()));
    EXPECT_FALSE(fs::exists(Udev() / "queue"));
    finish.join();
}

TEST_F(DeviceWaitTest, PnpWaitThreadPostsWhenTheInstallationsEndOrTheLimitPasses)
{
    CDeviceWorker worker;
    uint32_t error = 0;
    SetPending(true);
    ASSERT_TRUE(worker.Start(PnpWaitThreadBody(*log_, system_, Quick(), Recorder()), error));
    for (int i = 0; i < 2000 && Posted().size() < 2; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{0, kWmPnpWaitDone}));  // front, then the page
    EXPECT_TRUE(StopSoon(worker));
    EXPECT_TRUE(Logged("Waiting PNP Process started !!"));
    EXPECT_TRUE(Logged("Waiting time is over then MAX_WAIT_TIME !!"));
    EXPECT_TRUE(Logged("Waiting PNP Process End !!"));
}

TEST_F(DeviceWaitTest, AStoppedWorkerPostsNothing)
{
    SetPending(true);
    CDeviceWaitTimes times = Quick();
    times.installLimit = 1h;
    CDeviceWorker pnp;
    CDeviceWorker polling;
    uint32_t error = 0;
    ASSERT_TRUE(pnp.Start(PnpWaitThreadBody(*log_, system_, times, Recorder()), error));
    // No utility library: the device is never found.
    ASSERT_TRUE(polling.Start(PollingThreadBody(*log_, env_->Bridge(), {"Korvane", "KV-100", ""}, times,
                                                Recorder()),
                              error));
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(StopSoon(pnp));
    EXPECT_TRUE(StopSoon(polling));
    EXPECT_FALSE(pnp.Running());
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(Logged("Check Device Connection polling Thread ended!!!"));
}

TEST_F(DeviceWaitTest, AThreadThatHangsIsAbandonedAfterTheBoundAndEndsLater)
{
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    CDeviceWorker worker;
    uint32_t error = 0;
    // Like a helper call that does not return until told to.
    ASSERT_TRUE(worker.Start(
        [&release, &ended](const CStopSignal&) {
            while (!release)
                std::this_thread::sleep_for(1ms);
            ended = true;
        },
        error));
    int slices = 0;
    EXPECT_FALSE(worker.Stop(10ms, 50ms, [&slices]() { ++slices; }));
    EXPECT_GE(slices, 1);  // the page's messages went on while it waited
    EXPECT_FALSE(worker.Running());
    // The program must not free the log and the helpers under it.
    EXPECT_EQ(CDeviceWorker::ThreadsRunning(), 1);
    release = true;
    for (int i = 0; i < 2000 && CDeviceWorker::ThreadsRunning() > 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(ended);
    EXPECT_EQ(CDeviceWorker::ThreadsRunning(), 0);
}

// A device manager that never finishes: a cancel of the run, as a signal
// brings it, ends the unlimited wait after an installation within about a
// slice; once cancelled, the start-up wait returns at once and the page's
// wait thread ends without posting.
TEST_F(DeviceWaitTest, ACancelEndsTheWaitsForInstallationsThatNeverEnd)
{
    SetPending(true);
    CDeviceWaitTimes times;  // the run's own slices
    times.installLimit = 1h;
    std::future<bool> waited = std::async(std::launch::async, [this, times]() {
        return WaitForPendingInstalls(system_, env_->Bridge(), true, times);
    });
    std::this_thread::sleep_for(300ms);
    machine::RequestCancel();
    const bool ended = waited.wait_for(10s) == std::future_status::ready;
    if (!ended)
        SetPending(false);  // the only other way for the wait to end
    EXPECT_TRUE(ended);
    EXPECT_TRUE(waited.get());

    EXPECT_FALSE(WaitForPendingInstalls(system_, env_->Bridge(), false, times));
    CDeviceWorker pnp;
    uint32_t error = 0;
    ASSERT_TRUE(pnp.Start(PnpWaitThreadBody(*log_, system_, times, Recorder()), error));
    for (int i = 0; i < 2000 && !Logged("Waiting PNP Process End !!"); ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(Logged("Waiting PNP Process End !!"));  // ended without being stopped
    EXPECT_TRUE(Posted().empty());
}

}  // namespace

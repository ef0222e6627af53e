// The application's helper threads: the plug-and-play loops and the
// pre-installer call, against the recording helper library.
#include "app/pnp_thread.h"
#include "app/setup_app.h"
#include "registry/registry.h"
#include "log/testing/log_entries.h"
#include "machine/cancel.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/system_info.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts the calls of a helper and lets a test wait for a number of them.
class CallCounter {
public:
    void Call()
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        if (stopped_)
            ++callsAfterStop_;
        changed_.notify_all();
    }
    void WaitFor(int calls)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_ >= calls; });
    }
    void MarkStopped()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    int CallsAfterStop()
    {
        std::lock_guard lock(mutex_);
        return callsAfterStop_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    int callsAfterStop_ = 0;
    bool stopped_ = false;
};

TEST(PnpThread, CallsItsHelperOverAndOverUntilStoppedAndNeverAfter)
{
    CallCounter counter;
    CPnpThread thread([&] { counter.Call(); }, 1ms);
    uint32_t error = 0;
    ASSERT_TRUE(thread.Start(error));
    EXPECT_EQ(thread.RunFlag(), 1);
    counter.WaitFor(3);
    thread.Stop();
    counter.MarkStopped();
    EXPECT_EQ(thread.RunFlag(), 0);
    std::this_thread::sleep_for(20ms);  // twenty periods in which a loose thread would call
    EXPECT_EQ(counter.CallsAfterStop(), 0);

    // Started again after a stop, it runs again; a second start keeps the
    // one thread.
    ASSERT_TRUE(thread.Start(error));
    ASSERT_TRUE(thread.Start(error));
    counter.WaitFor(5);
    thread.Stop();
}

// A stop does not wait out the thread's period: with an hour's period,
// this test ends only because the stop wakes the thread.
TEST(PnpThread, AStopWakesTheThreadFromItsWait)
{
    CallCounter counter;
    CPnpThread thread([&] { counter.Call(); }, std::chrono::hours(1));
    uint32_t error = 0;
    ASSERT_TRUE(thread.Start(error));
    counter.WaitFor(1);
    thread.Stop();
    EXPECT_EQ(thread.RunFlag(), 0);
}

// An application object on a package whose utility and pre-installer
// libraries are the recording helper.
class HelperThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::RootDirectory();
        record_ = root_.dir() / "calls.txt";
        setenv("KORVANE_HELPER_RECORD", record_.c_str(), 1);
        Write("C:\\pkg\\setup.dat",
              "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
              "PROGRAM_NAME=KV Installer\n");
        Write("C:\\pkg\\data\\zninst.zni", "[INSTALL_START_INFO]\nCMD_TYPE=CT_OPEN_DLG\n");
        Write("C:\\pkg\\data\\zninst.cmd", "[CMD]\n");
        Write("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\n");
        for (const char* library : {"Znutil.dll", "ZNpre.dll"})
            fs::copy_file(RECORDING_HELPER, machine::ToHostPath("C:\\pkg\\data\\") / library);
        app_ = std::make_unique<CSetupApp>();
        ASSERT_TRUE(app_->Env().Initialize("C:\\pkg\\setup"));
    }
    void TearDown() override
    {
        app_.reset();
        unsetenv("KORVANE_HELPER_RECORD");
    }

    static void Write(const std::string& windowsPath, const std::string& text)
    {
        const fs::path host = machine::ToHostPath(windowsPath);
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t CountOf(const std::string& call) const
    {
        const auto calls = Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Waits until the helper has been called `count` times.
    void WaitForCalls(const std::string& call, size_t count) const
    {
        while (CountOf(call) < count)
            std::this_thread::sleep_for(5ms);
    }

    TempRoot root_;
    fs::path record_;
    std::unique_ptr<CSetupApp> app_;
};

TEST_F(HelperThreadsTest, ThePreInstallerGetsTheRunsCommandAndIsWaitedFor)
{
    const std::string command =
        "/P C:\\pkg\\setup.dat /S C:\\pkg /D C:\\Program Files\\Korvane\\KV Installer"
        " /R Software\\Korvane\\KV Installer\\Installing\\InstHistory /L EN /A EN";
    EXPECT_EQ(app_->PreInstallerCommand(), command);
    app_->CallPreInstaller([] {});
    // Returned only once the call was made.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Preinstall(" + command + ",(nil))"});
    EXPECT_TRUE(LogHasEntry("setup_app_tests", "Call Pre-Installer : Command ==> " + command));
}

// A pre-installer that never returns by itself: a cancel of the run ends
// the wait for it, the windows' messages going on until then.
TEST_F(HelperThreadsTest, ACancelEndsTheWaitForAPreInstallerThatDoesNotReturn)
{
    const fs::path release = root_.dir() / "release";
    setenv("KORVANE_HELPER_FAULT", "Preinstall:hang", 1);
    setenv("KORVANE_HELPER_RELEASE", release.c_str(), 1);
    app_.reset();
    fs::copy_file(FAULTING_HELPER, machine::ToHostPath("C:\\pkg\\data\\ZNpre.dll"),
                  fs::copy_options::overwrite_existing);
    app_ = std::make_unique<CSetupApp>();
    ASSERT_TRUE(app_->Env().Initialize("C:\\pkg\\setup"));

    std::atomic<int> pumped{0};
    std::future<void> call = std::async(std::launch::async, [this, &pumped]() {
        app_->CallPreInstaller([&pumped]() { ++pumped; });
    });
    std::this_thread::sleep_for(300ms);
    machine::RequestCancel();
    const bool ended = call.wait_for(10s) == std::future_status::ready;
    // Releases the call, left behind or still waited for; it returns
    // within a millisecond, before its library goes with the application.
    std::ofstream(release) << "";
    call.get();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(ended);
    EXPECT_GT(pumped.load(), 0);
    machine::ClearCancelRequest();
    unsetenv("KORVANE_HELPER_FAULT");
    unsetenv("KORVANE_HELPER_RELEASE");
}

// A wizard run cancelled while its pre-installer runs starts nothing more
// and does not write the run's description.
TEST_F(HelperThreadsTest, AWizardStartCancelledDuringThePreInstallerEndsThere)
{
    Write("C:\\pkg\\setup.dat",
          "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\nPROGRAM_NAME=KV Installer\n"
          "[OS_DEFINE]\nDEF_WIN2KS=WIN10\n[ITEM_INFO]\nTOOL\n[TOOL]\nDISPLAY_NAME=Tool\nDEFAULT_INST_TYPE=CHK\nINST_CMD=C:\\pkg\\setup.dat\n");
    app_ = std::make_unique<CSetupApp>();
    ASSERT_TRUE(app_->Env().Initialize("C:\\pkg\\setup"));
    machine::RequestCancel();
    EXPECT_EQ(app_->PrepareWizard({}), kExitCancelled);
    machine::ClearCancelRequest();
    char manufacturer[64] = {};
    EXPECT_NE(CRegistry::GetValue(app_->Env().RegistryKeys().installing.c_str(), "MFG", manufacturer,
                                  HKEY_LOCAL_MACHINE, sizeof manufacturer),
              0u);
    WaitForCalls("Preinstall(" + app_->PreInstallerCommand() + ",(nil))", 1);  // the call left to itself
}

TEST_F(HelperThreadsTest, ThePnpThreadsCallTheirHelpersUntilStopped)
{
    ASSERT_TRUE(app_->StartCompressPnpThread());
    ASSERT_TRUE(app_->StartActivePnpThread());
    WaitForCalls("RemoveHardwareWizardDialog()", 1);
    WaitForCalls("MySetForegroundNHWdDialog()", 1);
    EXPECT_TRUE(app_->StopCompressPnpThread());
    EXPECT_TRUE(app_->StopActivePnpThread());
    const auto stopped = Calls();
    app_.reset();  // the bridge goes: nothing may call it any more
    EXPECT_EQ(Calls(), stopped);
}

TEST_F(HelperThreadsTest, SystemsWithoutANewHardwareWizardGetNoThreads)
{
    ASSERT_EQ(machine::WriteSystemVersion("nt4"), 0u);
    EXPECT_TRUE(app_->StartCompressPnpThread());
    EXPECT_TRUE(app_->StartActivePnpThread());
    std::this_thread::sleep_for(50ms);  // a thread calls at once when it starts
    app_.reset();
    EXPECT_EQ(CountOf("RemoveHardwareWizardDialog()"), 0u);
    EXPECT_EQ(CountOf("MySetForegroundNHWdDialog()"), 0u);
}

// Ending an installation with the printer connected refreshes the
// system's devices and waits while the system installs them (the root's
// run/udev/queue stands for the busy device manager).
TEST_F(HelperThreadsTest, EndingAnInstallationWaitsWhileTheConnectedPrinterIsInstalled)
{
    const fs::path queue = root_.dir() / "run" / "udev" / "queue";
    fs::create_directories(queue.parent_path());
    std::ofstream(queue) << "";
    ASSERT_TRUE(app_->StartCompressPnpThread());
    std::thread finish([&queue]() {
        std::this_thread::sleep_for(1500ms);  // beyond the first wait of a second
        fs::remove(queue);
    });
    app_->Commands().RunCommand("CT_INSTALL_UPDATE");
    EXPECT_FALSE(fs::exists(queue));  // returned only once the installation was over
    finish.join();
    app_.reset();
    const auto calls = Calls();
    const auto refresh = std::find(calls.begin(), calls.end(), "SystemRefresh(KorvaneKV-100,VID_1234&PID_0001)");
    EXPECT_NE(refresh, calls.end());
    EXPECT_NE(std::find(refresh, calls.end(), "MySetForegroundNHWdDialog()"), calls.end());
}

}  // namespace

// CT_RUN_REMOTE_INSTALL under the wizard: the wizard thread never waits for
// the remote-install worker while that worker waits for the wizard thread.
#include "wizard_fixture.h"

#include "registry/registry.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A deadlock ends the test program with a message after a minute instead
// of hanging it; a wizard thread that gets through disarms it at once.
class DeadlockWatch {
public:
    explicit DeadlockWatch(const char* what)
        : watcher_([this, what]() {
              std::unique_lock lock(mutex_);
              if (!disarmed_.wait_for(lock, std::chrono::minutes(1), [this]() { return done_; })) {
                  std::fprintf(stderr, "deadlock: %s\n", what);
                  std::_Exit(1);
              }
          })
    {
    }
    ~DeadlockWatch()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        disarmed_.notify_one();
        watcher_.join();
    }
    DeadlockWatch(const DeadlockWatch&) = delete;
    DeadlockWatch& operator=(const DeadlockWatch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::thread watcher_;
};

class RemoteInstallWizardTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        release_ = root_.dir() / "release-helper";
        setenv("KORVANE_HELPER_FAULT", "DoRemoteInstall:hang", 1);
        setenv("KORVANE_HELPER_RELEASE", release_.c_str(), 1);
        // The real utility library saves the records; the remote-install
        // helper works on each computer until it is released.
        for (const auto& [library, name] : {std::pair{UTILITY_LIBRARY, "Znutil.dll"},
                                            std::pair{FAULTING_HELPER, "Znrmtint.dll"}}) {
            const fs::path target = machine::ToHostPath(std::string("C:\\pkg\\data\\") + name);
            fs::create_directories(target.parent_path());
            fs::copy_file(library, target, fs::copy_options::overwrite_existing);
        }
        Start("[START]\n");
    }
    void TearDown() override
    {
        ReleaseHelper();
        WizardTest::TearDown();
        unsetenv("KORVANE_HELPER_FAULT");
        unsetenv("KORVANE_HELPER_RELEASE");
    }

    static void WriteRemoteInfo()
    {
        const std::string key = std::string("Software\\Korvane\\KV Installer\\Installing\\Remote_Info");
        CRegistry::SetValue(key.c_str(), "User_Name", "admin", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "Password", "S3cret-Pa55!", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "Domain", "OFFICE", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "NumOfPCs", 2u, HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "PC_0", "PC-A", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "PC_1", "PC-B", HKEY_LOCAL_MACHINE);
    }

    void ReleaseHelper() const { std::ofstream(release_) << "go"; }
    void HoldHelper() const { fs::remove(release_); }

    static fs::path RegistryFile() { return machine::ToHostPath(machine::TempDirectory() + "RtReg.reg"); }

    // The job's registry file goes when the job has ended.
    static bool WaitForTheJobToEnd()
    {
        for (int i = 0; i < 2000 && fs::exists(RegistryFile()); ++i)
            QTest::qWait(10);
        return !fs::exists(RegistryFile());
    }

    fs::path release_;
};

TEST_F(RemoteInstallWizardTest, ASecondCommandWhileTheJobRunsIsRefusedAtOnce)
{
    WriteRemoteInfo();
    ASSERT_TRUE(commands_->RunCommand("CT_RUN_REMOTE_INSTALL"));
    {
        const DeadlockWatch watch("a second remote install waits for the first one's worker");
        WriteRemoteInfo();
        EXPECT_FALSE(commands_->RunCommand("CT_RUN_REMOTE_INSTALL"));
    }
    EXPECT_TRUE(Logged("Remote install is still running: a second one is not started"));
    ReleaseHelper();
    ASSERT_TRUE(WaitForTheJobToEnd());

    // Once the job has ended the next one starts, and runs to its end.
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    EXPECT_TRUE(WaitForTheJobToEnd());
}

TEST_F(RemoteInstallWizardTest, TheInterpreterGoesWhileTheHelperWorks)
{
    WriteRemoteInfo();
    ASSERT_TRUE(commands_->RunCommand("CT_RUN_REMOTE_INSTALL"));
    // The helper is told to finish its computer while the wizard thread
    // waits for the worker; the worker takes no further computer.
    std::thread releaser([this]() { ReleaseHelper(); });
    {
        const DeadlockWatch watch("the interpreter's end waits for the remote-install worker");
        commands_.reset();
    }
    releaser.join();
    EXPECT_FALSE(fs::exists(RegistryFile()));
}

}  // namespace

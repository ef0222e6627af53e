// SIGINT and SIGTERM cancel the setup program wherever its run stands:
// while an item's program or its wait file keeps the run waiting, while
// the system's device installations never end, while a start-up message
// box waits for an answer, and on the installation page of the wizard.
// Each run ends within a few seconds with the cancelled status, leaves no
// program of its own running and starts no further item.
#include "app/exit_status.h"
#include "machine/reg_key.h"
#include "machine/root.h"
#include "machine/testing/root_programs.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kInstallingKey = "Software\\Korvane\\KV Installer\\Installing";
// Far more than a cancel may take; a run still going then has ignored it.
constexpr auto kCancelBound = 10s;
constexpr auto kPatience = 60s;

// A package whose first item's program marks that it started and then
// never ends, and whose second item marks that it ran.
class CancelProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::RootDirectory();
        package_ = root_.dir() / "drive_c" / "pkg";
        fs::create_directories(package_ / "data" / "String");
        fs::create_directories(package_ / "bin");
        fs::create_symlink(SETUP_PROGRAM, package_ / "setup");
        fs::copy_file(INSTALLER_LIBRARY, package_ / "data" / "Znrun.dll");
        WriteData("");
        Write("data/zninst.zni", "[INSTALL_START_INFO]\nSTART_CMD=CMD.START\nCMD_TYPE=CT_OPEN_DLG\n"
                                 "CMD_PARAM1=INSTALL1.RUN\n[CMD.START]\nCT_WRITE_ITEM_INFO\n[INSTALL1.RUN]\n");
        Write("data/zninst.cmd", "[NONE]\n");
        Write("data/String/Lang_EN.str", "[MESSAGES]\n");
        Script("forever.sh", ": > '" + Marker("started") + "'\nsleep 1000 &\nwait");
        Script("second.sh", ": > '" + Marker("second") + "'");
        Script("quick.sh", ": > '" + Marker("started") + "'");
    }
    void TearDown() override
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        KillProgramsOfRoot(root_.dir());
    }

    // The data file: the first item runs `firstCommand`, with these extra
    // lines in its section.
    void WriteData(const std::string& firstItemLines, const std::string& firstCommand = "forever.sh") const
    {
        Write("setup.dat", "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                           "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\nDEF_WIN2KS=WIN10\n"
                           "[ITEM_INFO]\nFIRST\nSECOND\n"
                           "[FIRST]\nDISPLAY_NAME=First\nDEFAULT_INST_TYPE=CHK\nINST_CMD=C:\\pkg\\bin\\" +
                               firstCommand + "\n" + firstItemLines +
                               "[SECOND]\nDISPLAY_NAME=Second\nDEFAULT_INST_TYPE=CHK\n"
                               "INST_CMD=C:\\pkg\\bin\\second.sh\n");
    }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(package_ / name, std::ios::binary) << text;
    }
    void Script(const std::string& name, const std::string& body) const
    {
        const fs::path path = package_ / "bin" / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string Marker(const std::string& name) const { return (root_.dir() / name).string(); }
    bool Marked(const std::string& name) const { return fs::exists(Marker(name)); }

    // Starts the program with these switches; the wizard, when the run
    // has one, shows on the offscreen platform.
    void Start(const std::vector<std::string>& switches)
    {
        const std::string program = (package_ / "setup").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& s : switches)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // Waits until `ready`; false when the program ended or took too long.
    bool WaitUntil(const std::function<bool()>& ready)
    {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (ready())
                return true;
            if (waitpid(child_, nullptr, WNOHANG) != 0) {
                child_ = 0;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Sends the signal; the exit status once the program ended, -1 when it
    // was still running after the bound (it is then killed).
    int CancelWith(int signal)
    {
        kill(child_, signal);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + kCancelBound;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(20ms);
        }
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = 0;
        return -1;
    }

    std::string Log() const
    {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(root_.dir() / "drive_c" / "Users"))
            if (entry.is_regular_file() && entry.path().extension() == ".log") {
                std::ifstream in(entry.path());
                text += std::string(std::istreambuf_iterator<char>(in), {});
            }
        return text;
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    static bool KeyExists(const char* path)
    {
        machine::RegKey key;
        return key.Open(HKEY_LOCAL_MACHINE, path) == 0;
    }

    // What every cancelled run leaves: the status, no program of the run,
    // no further item, no run key.
    void ExpectCancelled(int signal)
    {
        EXPECT_EQ(CancelWith(signal), kExitCancelled) << Log();
        EXPECT_TRUE(WaitForProgramsOfRoot(root_.dir(), 5s));
        EXPECT_FALSE(Marked("second"));
        EXPECT_FALSE(KeyExists(kInstallingKey));
    }

    TempRoot root_;
    fs::path package_;
    pid_t child_ = 0;
};

TEST_F(CancelProgramTest, ASilentRunStopsTheItemsProgramOrItsWaitAndRollsBack)
{
    struct Case {
        const char* what;
        std::string firstCommand;
        std::string firstItemLines;
        int signal;
    };
    const Case cases[] = {
        {"a program that never ends", "forever.sh", "", SIGINT},
        {"a wait file that never appears", "quick.sh", "WAIT_FILE=C:\\never.ok\n", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Marker("started"));
        WriteData(c.firstItemLines, c.firstCommand);
        Start({"/S"});
        ASSERT_TRUE(WaitUntil([this]() { return Marked("started"); })) << Log();
        ExpectCancelled(c.signal);
        EXPECT_FALSE(KeyExists("Software\\Korvane\\KV Installer"));
    }
}

// The system's device manager never finishes: the wizard's start-up wait
// for it ends on the signal.
TEST_F(CancelProgramTest, TheStartUpWaitForDeviceInstallationsEndsOnTheSignal)
{
    fs::create_directories(root_.dir() / "run" / "udev");
    std::ofstream(root_.dir() / "run" / "udev" / "queue") << "";
    Start({});
    ASSERT_TRUE(WaitUntil([this]() { return Logged("Parameter : "); })) << Log();
    std::this_thread::sleep_for(300ms);  // into the wait
    ExpectCancelled(SIGINT);
    EXPECT_FALSE(Marked("started"));
}

// A configure file without a start section: the invalid-parameter box
// waits for an answer that never comes.
TEST_F(CancelProgramTest, AStartUpMessageBoxClosesOnTheSignal)
{
    Write("data/zninst.zni", "[OTHER]\nA=1\n");
    Start({});
    ASSERT_TRUE(WaitUntil([this]() { return Logged("Start Section is []"); })) << Log();
    std::this_thread::sleep_for(300ms);  // the box is up
    ExpectCancelled(SIGTERM);
}

// The installation page runs the first item, whose program never ends:
// the worker stops it, the second item never starts, and only then is the
// run ended.
TEST_F(CancelProgramTest, TheInstallationPageStopsItsWorkerBeforeTheRunEnds)
{
    Start({});
    ASSERT_TRUE(WaitUntil([this]() { return Marked("started"); })) << Log();
    ExpectCancelled(SIGTERM);
    EXPECT_TRUE(Logged(" First Installation/ReInstallation/Uninstallation ==> Fail")) << Log();
}

}  // namespace

// The setup program as its own process, started through a link in a
// package folder of a fresh machine root: single instance, the
// administrator test, and a silent install, repair and removal.
#include "app/exit_status.h"
#include "machine/administrator.h"
#include "machine/named_mutex.h"
#include "machine/pending_operations.h"
#include "machine/reg_key.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMutexName = "KV Installer Installer Program";
constexpr const char* kProductKey = "Software\\Korvane\\KV Installer";

class SetupProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::RootDirectory();
        package_ = root_.dir() / "drive_c" / "pkg";
        product_ = root_.dir() / "drive_c" / "Program Files" / "KV";
        fs::create_directories(package_ / "data" / "String");
        fs::create_directories(package_ / "bin");
        // The package's program is a link: its files are found beside the link.
        fs::create_symlink(SETUP_PROGRAM, package_ / "setup");
        fs::copy_file(INSTALLER_LIBRARY, package_ / "data" / "Znrun.dll");
        WriteData("");
        Write("data/zninst.zni", "[INSTALL_START_INFO]\nCMD_TYPE=CT_OPEN_DLG\n");
        Write("data/zninst.cmd", "[SC_TOOL]\nNAME=KV Tool\nTARGET=C:\\pkg\\bin\\install.sh\n"
                                 "GROUP=desktop\n");
        Write("data/String/Lang_EN.str", "[MESSAGES]\n");
        const std::string tool = (product_ / "tool.txt").string();
        Script("install.sh", "mkdir -p '" + product_.string() + "' && echo tool > '" + tool + "'");
        Script("remove.sh", "rm -f '" + tool + "'");
    }

    // The data file, with `requirement` lines added to SYSTEM_REQUIREMENT.
    void WriteData(const std::string& requirement) const
    {
        Write("setup.dat",
              "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
              "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\nDEF_WIN2KS=WIN10\n"
              "[SYSTEM_REQUIREMENT]\nMSG_IS_NOT_ADMIN=Only an administrator may install.\n" +
                  requirement +
              "[ITEM_INFO]\nTOOL\n"
              "[TOOL]\nDISPLAY_NAME=KV Tool\nDEFAULT_INST_TYPE=CHK\nINST_CMD=C:\\pkg\\bin\\install.sh\n"
              "UNINST_CMD=C:\\pkg\\bin\\remove.sh\n[SHORTCUT_INFO]\nSC_TOOL\n");
    }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(package_ / name, std::ios::binary) << text;
    }
    void Script(const std::string& name, const std::string& body) const
    {
        const fs::path path = package_ / "bin" / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    // Runs the program with these switches; its exit status.
    int RunSetup(const std::vector<std::string>& switches) const
    {
        const std::string program = (package_ / "setup").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& s : switches)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The run logs, for a failure's message.
    std::string Logs() const
    {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(root_.dir() / "drive_c" / "Users"))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                text += std::string(std::istreambuf_iterator<char>(in), {});
            }
        return text;
    }

    // The user's folder that holds the temporary directory.
    fs::path TempUserFolder() const
    {
        for (const auto& entry : fs::directory_iterator(root_.dir() / "drive_c" / "Users"))
            if (fs::exists(entry.path() / "Temp"))
                return entry.path().filename();
        return {};
    }

    static bool ProductKeyExists()
    {
        machine::RegKey key;
        return key.Open(HKEY_LOCAL_MACHINE, kProductKey) == 0;
    }

    TempRoot root_;
    fs::path package_;
    fs::path product_;
    fs::path shortcut_ = root_.dir() / "drive_c" / "Users" / "Public" / "Desktop" / "KV Tool.desktop";
};

TEST_F(SetupProgramTest, SilentInstallRepairAndRemovalLeaveTheMachineClean)
{
    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();
    EXPECT_TRUE(fs::exists(product_ / "tool.txt"));
    EXPECT_TRUE(fs::exists(shortcut_)) << Logs();
    // The destination is recorded without /A, so later runs see the product.
    char destination[260] = {};
    EXPECT_EQ(CRegistry::GetValue((std::string(kProductKey) + "\\Installed").c_str(), "Dest_Dir",
                                  destination, HKEY_LOCAL_MACHINE, sizeof destination),
              0u);

    fs::remove(product_ / "tool.txt");  // damaged since: repair puts it back
    EXPECT_EQ(RunSetup({"/R", "/S"}), kExitSuccess);
    EXPECT_TRUE(fs::exists(product_ / "tool.txt"));

    EXPECT_EQ(RunSetup({"-u", "-s"}), kExitSuccess);
    EXPECT_FALSE(fs::exists(product_ / "tool.txt"));
    EXPECT_FALSE(fs::exists(shortcut_));
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(SetupProgramTest, DeleteAllRemovesAnInstalledProduct)
{
    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess);
    EXPECT_EQ(RunSetup({"/D", "/S"}), kExitSuccess);
    EXPECT_FALSE(fs::exists(product_ / "tool.txt"));
    EXPECT_FALSE(fs::exists(shortcut_));
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(SetupProgramTest, DeleteAllRemovesTheRecordsEvenWhenAnItemCannotBeRemoved)
{
    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess);
    Script("remove.sh", "exit 1");
    EXPECT_EQ(RunSetup({"/U", "/S"}), kExitItemFailed);  // a removal keeps what failed
    EXPECT_TRUE(ProductKeyExists());
    EXPECT_EQ(RunSetup({"/D", "/S"}), kExitItemFailed);  // delete all does not
    EXPECT_FALSE(fs::exists(shortcut_));
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(SetupProgramTest, AnUnsupportedSystemIsRefusedBeforeAnythingIsWritten)
{
    WriteData("UNSUPPORTED_OS=WIN10\n");
    EXPECT_EQ(RunSetup({"/S"}), kExitRequirementNotMet);
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(SetupProgramTest, AFailingItemRollsTheRunBack)
{
    Script("install.sh", "exit 3");
    EXPECT_EQ(RunSetup({"/S"}), kExitItemFailed);
    EXPECT_FALSE(ProductKeyExists());
}

// A silent run names the printer to a printer-driver item's installer as
// the wizard does: /P and the printer's name after the item's parameters.
TEST_F(SetupProgramTest, APrinterDriverItemsInstallerIsToldThePrintersName)
{
    const fs::path arguments = root_.dir() / "driver-arguments.txt";
    Script("driver.sh", "printf '%s\\n' \"$@\" > '" + arguments.string() + "'");
    Write("setup.dat",
          "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
          "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\nDEF_WIN2KS=WIN10\n[ITEM_INFO]\nDRIVER\n"
          "[DRIVER]\nDISPLAY_NAME=KV Driver\nDEFAULT_INST_TYPE=CHK\nINST_CMD=C:\\pkg\\bin\\driver.sh\n"
          "INST_PARAM=install\nDRIVER_NAME=KV Driver\nPRINTER_NAME=KV Office\n");
    RunSetup({"/S"});
    std::ifstream in(arguments);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"install", "/PKV Office"})) << Logs();
}

TEST_F(SetupProgramTest, UnknownSwitchLettersAreIgnored)
{
    EXPECT_EQ(RunSetup({"/S", "/Q", "-x"}), kExitSuccess) << Logs();
    EXPECT_EQ(RunSetup({"/U", "/Qu", "/S"}), kExitSuccess) << Logs();
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(SetupProgramTest, AnItemWhoseProgramCrashesOrIsMissingFailsAndTheRunIsRolledBack)
{
    Script("install.sh", "kill -SEGV $$");
    EXPECT_EQ(RunSetup({"/S"}), kExitItemFailed);
    EXPECT_FALSE(ProductKeyExists());
    EXPECT_FALSE(fs::exists(shortcut_));

    fs::remove(package_ / "bin" / "install.sh");
    EXPECT_EQ(RunSetup({"/S"}), kExitItemFailed);
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(SetupProgramTest, AReplacementLeftForTheNextStartAsksForARestart)
{
    // The item's installer could not replace a file in use now.
    const std::string list = (root_.dir() / "pending_operations").string();
    Script("install.sh", "printf 'DELETE\\tC:\\\\pkg\\\\old.txt\\n' >> '" + list + "'");
    EXPECT_EQ(RunSetup({"/S"}), kExitRebootNeeded) << Logs();
    EXPECT_EQ(machine::PendingOperationCount(), 1u);
}

TEST_F(SetupProgramTest, ASignalCancelsTheRunAndTakesBackTheItemsThatRan)
{
    // The item's program installs, then stops its installer, as a user's
    // Ctrl+C would: the item's uninstall command takes it back.
    const std::string tool = (product_ / "tool.txt").string();
    Script("install.sh", "mkdir -p '" + product_.string() + "' && echo tool > '" + tool + "' && kill -TERM $PPID");
    EXPECT_EQ(RunSetup({"/S"}), kExitCancelled) << Logs();
    EXPECT_FALSE(ProductKeyExists());
    EXPECT_FALSE(fs::exists(tool)) << Logs();
    EXPECT_FALSE(fs::exists(root_.dir() / "drive_c" / "Program Files" / "Korvane")) << Logs();
    // Nothing is left for a removal to find.
    EXPECT_EQ(RunSetup({"/U", "/S"}), kExitSuccess) << Logs();
}

// The uninstaller program runs from a copy that it removes itself: a
// removal asks for no restart and leaves nothing for the next start, on
// a root with the product and on one without it.
TEST_F(SetupProgramTest, ASilentRemovalNeedsNoRestart)
{
    fs::copy_file(UNINSTALLER_PROGRAM, package_ / "data" / "ZNDelAll.exe");
    EXPECT_EQ(RunSetup({"/U", "/S"}), kExitSuccess) << Logs();
    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();
    EXPECT_EQ(RunSetup({"/U", "/S"}), kExitSuccess) << Logs();
    EXPECT_EQ(machine::PendingOperationCount(), 0u);
    for (int i = 0; i < 500 && fs::exists(root_.dir() / "drive_c" / "Users" / TempUserFolder() / "Temp" / "ZNDelAll.exe"); ++i)
        usleep(10000);  // the program ends on its own once setup has ended
    EXPECT_FALSE(fs::exists(root_.dir() / "drive_c" / "Users" / TempUserFolder() / "Temp" / "ZNDelAll.exe"));
    EXPECT_FALSE(ProductKeyExists());
}

// A destination chosen on the command line is journaled as it is made:
// the removal takes it, and folders that were there before stay.
TEST_F(SetupProgramTest, ADestinationGivenOnTheCommandLineGoesWithTheRemoval)
{
    const fs::path programFiles = root_.dir() / "drive_c" / "Program Files";
    ASSERT_EQ(RunSetup({"/S", "/A", "C:\\AccDest\\Sub"}), kExitSuccess) << Logs();
    EXPECT_TRUE(fs::is_directory(root_.dir() / "drive_c" / "AccDest" / "Sub"));
    // A start on a root without the product finds no earlier run to end.
    const std::string firstRun = Logs();
    EXPECT_EQ(firstRun.substr(0, firstRun.find("Parameter :")).find("CT_DELREG"), std::string::npos) << firstRun;
    EXPECT_EQ(RunSetup({"/U", "/S"}), kExitSuccess) << Logs();
    EXPECT_FALSE(fs::exists(root_.dir() / "drive_c" / "AccDest")) << Logs();
    EXPECT_FALSE(fs::exists(programFiles / "Korvane")) << Logs();
    EXPECT_TRUE(fs::is_directory(programFiles));
}

TEST_F(SetupProgramTest, WithoutSilentSwitchTheProgramSaysItHasNoWizard)
{
    EXPECT_EQ(RunSetup({}), kExitInvalidParameter);
    EXPECT_FALSE(fs::exists(product_ / "tool.txt"));
    EXPECT_FALSE(ProductKeyExists());
}

// The pre-installer runs while the wizard starts an installation: not in a
// silent run, nor for another mode.
TEST_F(SetupProgramTest, OnlyAnInstallationWithTheWizardCallsThePreInstaller)
{
    fs::copy_file(RECORDING_HELPER, package_ / "data" / "ZNpre.dll");
    const fs::path record = root_.dir() / "calls.txt";
    setenv("KORVANE_HELPER_RECORD", record.c_str(), 1);
    RunSetup({"/U"});
    EXPECT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(RunSetup({}), kExitInvalidParameter);
    unsetenv("KORVANE_HELPER_RECORD");
    std::ifstream in(record);
    const std::string calls((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(calls, "Preinstall(/P C:\\pkg\\setup.dat /S C:\\pkg /D C:\\Program Files\\Korvane\\KV Installer"
                     " /R Software\\Korvane\\KV Installer\\Installing\\InstHistory /L EN /A EN,(nil))\n");
}

TEST_F(SetupProgramTest, OneInstanceAtATimeAndAKilledHolderLocksNoOneOut)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        machine::NamedMutex mutex;
        const char answer = mutex.Acquire(kMutexName) == 0 ? '1' : '0';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');

    EXPECT_EQ(RunSetup({"/S"}), kExitAnotherInstance);
    // The second start changed nothing before it found the first.
    EXPECT_FALSE(fs::exists(root_.dir() / "drive_c" / "Program Files" / "Korvane")) << Logs();
    EXPECT_FALSE(ProductKeyExists());
    machine::NamedMutex sameNameOtherCase;
    EXPECT_EQ(sameNameOtherCase.Acquire("kv installer INSTALLER program"), 183u);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(RunSetup({"/S"}), kExitSuccess);
    close(ready[0]);
    close(ready[1]);
}

// A second start while the wizard of the first shows brings the first to
// the front and ends without a message; the first goes on.
TEST_F(SetupProgramTest, ASecondStartActivatesTheRunningWizardAndEnds)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = (package_ / "setup").string();
    const pid_t first = fork();
    if (first == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 2000 && Logs().find("Start installation") == std::string::npos; ++i)
        usleep(10000);
    ASSERT_NE(Logs().find("Start installation"), std::string::npos) << Logs();

    EXPECT_EQ(RunSetup({"/S"}), kExitAnotherInstance);
    EXPECT_NE(Logs().find("The installer is already running"), std::string::npos) << Logs();
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);  // still running

    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitCancelled) << Logs();
    // Once the first has ended, a start finds no one to activate.
    EXPECT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();
}

TEST_F(SetupProgramTest, ARootOfAnotherUserOrWithoutWriteAccessIsNotAdministered)
{
    EXPECT_TRUE(machine::IsAdministrator());
    const fs::path root = root_.dir();
    const fs::path store = root / "registry.db";
    if (geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(store.c_str(), kNobody, kNobody), 0);
    } else {
        fs::permissions(store, fs::perms::owner_read);
        fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(machine::IsAdministrator());
    EXPECT_EQ(RunSetup({"/S"}), kExitNotAdministrator);
    EXPECT_FALSE(fs::exists(product_ / "tool.txt"));

    // Back to the user, so the root can be cleaned up.
    if (geteuid() == 0) {
        (void)!chown(store.c_str(), 0, 0);
        (void)!chown(root.c_str(), 0, 0);
    } else {
        fs::permissions(root, fs::perms::owner_all);
        fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// The help needs neither the package nor a display, and ends with 0.
TEST_F(SetupProgramTest, HelpSwitchesPrintTheUsageWithOrWithoutADisplay)
{
    for (const char* display : {"", "offscreen"})
        for (const char* help : {"--help", "/?", "-h"}) {
            const std::string command = "QT_QPA_PLATFORM=" + std::string(display) + " timeout 30 '" +
                                        (package_ / "setup").string() + "' '" + help + "'";
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string output;
            char buffer[512];
            for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                output.append(buffer, got);
            const int status = pclose(pipe);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << help << " " << display;
            EXPECT_NE(output.find("Usage: setup"), std::string::npos) << help << " " << display;
            EXPECT_NE(output.find("  4  the package's system requirement is not met"), std::string::npos);
            EXPECT_NE(output.find("setup.log"), std::string::npos);
        }
    EXPECT_FALSE(ProductKeyExists());
}

}  // namespace

// The helper programs: ZNDelAll.exe, started as the installer starts it at
// the end of a removal, and the manual viewer Znopen.exe.
#include "sample_package.h"

#include "machine/launch.h"
#include "machine/pending_operations.h"

using namespace sample_package;

namespace {

class UninstallerTest : public SamplePackageTest {
protected:
    int RunUninstaller(const std::vector<std::string>& arguments)
    {
        machine::ProcessId process = 0;
        if (machine::StartProgram(bridge_->UninstallerPath(), arguments, "", process) != 0)
            return -2;
        return machine::WaitForProcess(process);
    }
    static bool Exists(const std::string& path) { return fs::exists(HostPath(path)); }
};

// What the installer could not delete while it ran is queued for the next
// start; the uninstaller deletes it now, and the folders that leaves empty.
TEST_F(UninstallerTest, DeletesTheQueuedFilesAndTheFoldersLeftEmpty)
{
    const std::string install = "C:\\Program Files\\Korvane\\KV-100\\Install";
    const std::string readOnly = install + "\\driver.inf";
    for (const std::string& file : {install + "\\setup.exe", readOnly, install + "\\Lib\\helper.so"}) {
        WriteScript(file, "#!/bin/sh\n");
        ASSERT_EQ(machine::QueueDeleteAtRestart(file), 0u);
    }
    machine::SetFileReadOnly(readOnly, true);
    // A deletion queued elsewhere waits for the next start.
    WriteScript("C:\\Other\\old.tmp", "old\n");
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\Other\\old.tmp"), 0u);

    // No installer to wait for: /I0x0.
    ASSERT_EQ(RunUninstaller({"/P" + install, "/I0x0"}), 0);
    EXPECT_FALSE(Exists("C:\\Program Files\\Korvane"));
    EXPECT_TRUE(Exists("C:\\Program Files"));
    EXPECT_TRUE(Exists("C:\\Other\\old.tmp"));
    EXPECT_EQ(machine::PendingOperationCount(), 1u);
}

// An Install folder that was there before, with the user's files in it:
// only the installation's files go, the user's and their folders stay.
TEST_F(UninstallerTest, LeavesWhatOthersPutInTheDirectory)
{
    const std::string install = "C:\\Program Files\\Korvane\\KV-100\\Install";
    WriteScript(install + "\\notes.txt", "mine\n");
    WriteScript(install + "\\Letters\\letter.txt", "mine\n");
    fs::create_directories(HostPath(install + "\\Empty"));
    // A link out of the directory is neither followed nor removed.
    WriteScript("C:\\Data\\keep.txt", "keep\n");
    fs::create_directory_symlink(HostPath("C:\\Data"), HostPath(install + "\\data"));
    WriteScript(install + "\\setup.exe", "#!/bin/sh\n");
    WriteScript(install + "\\Lib\\helper.so", "#!/bin/sh\n");
    for (const char* file : {"\\setup.exe", "\\Lib\\helper.so"})
        ASSERT_EQ(machine::QueueDeleteAtRestart(install + file), 0u);

    ASSERT_EQ(RunUninstaller({"/P" + install, "/I0x0"}), 0);
    EXPECT_FALSE(Exists(install + "\\setup.exe"));
    EXPECT_FALSE(Exists(install + "\\Lib"));
    for (const char* kept : {"\\notes.txt", "\\Letters\\letter.txt", "\\Empty", "\\data\\keep.txt"})
        EXPECT_TRUE(Exists(install + kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(HostPath(install + "\\data")));
    EXPECT_EQ(machine::PendingOperationCount(), 0u);
}

TEST_F(UninstallerTest, WaitsForTheInstallerToEndFirst)
{
    const std::string tool = "C:\\Program Files\\Korvane\\KV-100\\Tool.exe";
    WriteScript(tool, "#!/bin/sh\n");
    ASSERT_EQ(machine::QueueDeleteAtRestart(tool), 0u);
    WriteScript("C:\\Program Files\\Korvane\\Other\\Keep.exe", "#!/bin/sh\n");
    // An installer that looks, as it ends, whether its file is still there.
    const std::string witness = HostPath("C:\\pkg\\witness.txt");
    WriteScript("C:\\pkg\\installer.sh", "#!/bin/sh\nsleep 1\ntest -e '" + HostPath(tool) + "' && touch '" +
                                               witness + "'\n");
    machine::ProcessId installer = 0;
    ASSERT_EQ(machine::StartProgram("C:\\pkg\\installer.sh", {}, "", installer), 0u);
    char id[32];
    std::snprintf(id, sizeof id, "/I0x%x", static_cast<unsigned>(installer));

    machine::ProcessId uninstaller = 0;
    ASSERT_EQ(machine::StartProgram(bridge_->UninstallerPath(),
                                    {"/P\"C:\\Program Files\\Korvane\\KV-100\"", id}, "", uninstaller),
              0u);
    // The installer is this test's child: it stays a zombie until reaped,
    // which the uninstaller counts as ended.
    EXPECT_EQ(machine::WaitForProcess(installer), 0);
    EXPECT_EQ(machine::WaitForProcess(uninstaller), 0);
    EXPECT_TRUE(fs::exists(witness));
    EXPECT_FALSE(Exists("C:\\Program Files\\Korvane\\KV-100"));
    EXPECT_TRUE(Exists("C:\\Program Files\\Korvane\\Other\\Keep.exe"));
}

TEST_F(UninstallerTest, RefusesDirectoriesThatAreNoInstallation)
{
    WriteScript("C:\\Program Files\\Korvane\\Tool.exe", "#!/bin/sh\n");
    for (const char* directory : {"C:\\", "C:\\Program Files", "C:\\Program Files\\Korvane\\..",
                                  "C:\\Windows\\System32", "C:\\Users"}) {
        SCOPED_TRACE(directory);
        EXPECT_EQ(RunUninstaller({std::string("/P") + directory}), 87);
    }
    EXPECT_EQ(RunUninstaller({"/I0x1"}), 87);
    EXPECT_TRUE(Exists("C:\\Program Files\\Korvane\\Tool.exe"));
    EXPECT_TRUE(Exists("C:\\Windows\\System32"));
}

}  // namespace

namespace {

TEST_F(SamplePackageTest, TheManualViewerOpensTheManual)
{
    const std::string manual = "C:\\pkg\\Manual\\English.pdf";
    WriteScript(manual, "%PDF");
    const std::string opened = HostPath("C:\\opened.txt");
    WriteScript("C:\\pkg\\opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
    setenv("KORVANE_OPENER", HostPath("C:\\pkg\\opener.sh").c_str(), 1);

    machine::ProcessId viewer = 0;
    ASSERT_EQ(machine::StartProgram(bridge_->ManualViewerPath(), {"/T", manual, "ENG"}, "", viewer), 0u);
    EXPECT_EQ(machine::WaitForProcess(viewer), 0);
    std::ifstream in(opened);
    std::string target;
    std::getline(in, target);
    EXPECT_EQ(target, HostPath(manual));

    ASSERT_EQ(machine::StartProgram(bridge_->ManualViewerPath(), {"/T"}, "", viewer), 0u);
    EXPECT_EQ(machine::WaitForProcess(viewer), 87);
    unsetenv("KORVANE_OPENER");
}

}  // namespace

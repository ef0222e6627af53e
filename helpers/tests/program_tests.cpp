// The helper programs: ZNDelAll.exe, started as the installer starts it at
// the end of a removal, and the manual viewer Znopen.exe.
#include "sample_package.h"

#include "machine/launch.h"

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

TEST_F(UninstallerTest, RemovesTheInstallDirectoryAndTheFoldersLeftEmpty)
{
    WriteScript("C:\\Program Files\\Korvane\\KV-100\\Install\\setup.exe", "#!/bin/sh\n");
    WriteScript("C:\\Program Files\\Korvane\\KV-100\\Tool.exe", "#!/bin/sh\n");
    const std::string readOnly = "C:\\Program Files\\Korvane\\KV-100\\Install\\driver.inf";
    WriteScript(readOnly, "[Version]\n");
    machine::SetFileReadOnly(readOnly, true);
    // A link out of the directory is removed, never followed.
    WriteScript("C:\\Data\\keep.txt", "keep\n");
    fs::create_directory_symlink(HostPath("C:\\Data"), HostPath("C:\\Program Files\\Korvane\\KV-100\\data"));

    // No installer to wait for: /I0x0.
    ASSERT_EQ(RunUninstaller({"/PC:\\Program Files\\Korvane\\KV-100", "/I0x0"}), 0);
    EXPECT_FALSE(Exists("C:\\Program Files\\Korvane"));
    EXPECT_TRUE(Exists("C:\\Program Files"));
    EXPECT_TRUE(Exists("C:\\Data\\keep.txt"));
}

TEST_F(UninstallerTest, WaitsForTheInstallerToEndFirst)
{
    WriteScript("C:\\Program Files\\Korvane\\KV-100\\Tool.exe", "#!/bin/sh\n");
    WriteScript("C:\\Program Files\\Korvane\\Other\\Keep.exe", "#!/bin/sh\n");
    // An installer that still writes into the directory while it ends.
    const std::string late = HostPath("C:\\Program Files\\Korvane\\KV-100");
    WriteScript("C:\\pkg\\installer.sh",
                "#!/bin/sh\nsleep 1\nmkdir -p '" + late + "'\ntouch '" + late + "/late.txt'\n");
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

// The redirection of the system folder that a 32-bit installer meets on a
// 64-bit Windows: where each path leads, that the machine's description
// decides it, and that every file service follows it.
#include "machine/directories.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"
#include "machine/reg_key.h"
#include "machine/root.h"
#include "machine/system_info.h"
#include "machine/testing/temp_root.h"
#include "machine/windows_version.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a new root, and the expected places are host paths built from windows_, so a
// comparison shows the real folder a path led to and not just another Windows name for it.
class Redirection : public ::testing::Test {
protected:
    // Rewrites the architecture in the registry of the test's own root. The stored size counts the
    // terminating NUL, so "x86" is written as 4 bytes and "AMD64" as 6. A failing ASSERT here
    // leaves this helper but not the test that called it.
    static void SetArchitecture(const char* architecture)
    {
        machine::RegKey key;
        ASSERT_EQ(key.Create(MKEY_LOCAL_MACHINE, machine::kEnvironmentKey), 0u);
        ASSERT_EQ(MachineRegSetValue(key.get(), "PROCESSOR_ARCHITECTURE", MREG_SZ, architecture,
                                              static_cast<uint32_t>(std::string(architecture).size() + 1)),
                  0u);
    }
    // Reads a host path directly, past the machine layer, so that a wrong redirection cannot hide
    // itself by misleading the write and the read alike. A file that cannot be opened gives an
    // empty string.
    static std::string Read(const fs::path& host)
    {
        std::ifstream in(host, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempRoot root_;  // a new root describes a 64-bit Windows 10
    // Must stay below root_: members are initialised in the order of their declaration, and
    // RootDirectory() has to be asked when the temporary root is in place.
    const fs::path windows_ = machine::RootDirectory() / "drive_c" / "Windows";
};

TEST_F(Redirection, SystemFolderLeadsToSysWow64ExceptSharedFoldersAndSysnative)
{
    // The cases pin down how names are compared: without regard to case, after ".." is resolved,
    // and by whole components, so spool keeps its place while spooler.dll is redirected. Below
    // drivers just etc is shared, which is why drivers\kv.sys still moves. A System32 that does
    // not lie directly in the Windows folder is an ordinary name.
    struct Case {
        const char* path;
        fs::path emulated;  // where a 64-bit Windows sends it
    } const cases[] = {
        {"C:\\Windows\\System32", windows_ / "SysWOW64"},
        {"C:\\Windows\\System32\\kv.dll", windows_ / "SysWOW64" / "kv.dll"},
        {"c:/WINDOWS/system32/Kv/Sub/a.dat", windows_ / "SysWOW64" / "Kv" / "Sub" / "a.dat"},
        {"C:\\Windows\\Inf\\..\\System32\\kv.dll", windows_ / "SysWOW64" / "kv.dll"},
        {"C:\\Windows\\System32\\catroot\\{F750E6C3}\\kv.cat", windows_ / "System32" / "catroot" / "{F750E6C3}" / "kv.cat"},
        {"C:\\Windows\\System32\\CatRoot2\\edb.log", windows_ / "System32" / "CatRoot2" / "edb.log"},
        {"C:\\Windows\\System32\\DriverStore\\FileRepository", windows_ / "System32" / "DriverStore" / "FileRepository"},
        {"C:\\Windows\\System32\\drivers\\etc\\hosts", windows_ / "System32" / "drivers" / "etc" / "hosts"},
        {"C:\\Windows\\System32\\drivers\\kv.sys", windows_ / "SysWOW64" / "drivers" / "kv.sys"},
        {"C:\\Windows\\System32\\LogFiles\\kv.log", windows_ / "System32" / "LogFiles" / "kv.log"},
        {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kv.dll",
         windows_ / "System32" / "spool" / "drivers" / "x64" / "3" / "kv.dll"},
        {"C:\\Windows\\System32\\spooler.dll", windows_ / "SysWOW64" / "spooler.dll"},
        {"C:\\Windows\\Sysnative\\kv.dll", windows_ / "System32" / "kv.dll"},
        {"C:\\Windows\\SYSNATIVE", windows_ / "System32"},
        {"C:\\Windows\\SysWOW64\\kv.dll", windows_ / "SysWOW64" / "kv.dll"},
        {"C:\\Program Files\\Kv\\System32\\kv.dll", windows_.parent_path() / "Program Files" / "Kv" / "System32" / "kv.dll"},
        {"C:\\System32\\kv.dll", windows_.parent_path() / "System32" / "kv.dll"},
        {"C:\\Windows\\kv.dll", windows_ / "kv.dll"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine::ToHostPath(c.path), c.emulated) << c.path;

    // A 32-bit Windows has no emulation: every path means itself, and the
    // answer follows the machine's description as it changes.
    SetArchitecture("x86");
    EXPECT_EQ(machine::ToHostPath("C:\\Windows\\System32\\kv.dll"), windows_ / "System32" / "kv.dll");
    // Without emulation Sysnative has no special meaning and becomes a plain folder name below
    // Windows.
    EXPECT_EQ(machine::ToHostPath("C:\\Windows\\Sysnative\\kv.dll"), windows_ / "Sysnative" / "kv.dll");
    SetArchitecture("AMD64");
    EXPECT_EQ(machine::ToHostPath("C:\\Windows\\System32\\kv.dll"), windows_ / "SysWOW64" / "kv.dll");
    ASSERT_EQ(machine::WriteSystemVersion("xp"), 0u);  // cannot be asked about emulation
    // The path that led to SysWOW64 just above now means itself: where emulation cannot be
    // established, nothing is redirected.
    EXPECT_EQ(machine::ToHostPath("C:\\Windows\\System32\\kv.dll"), windows_ / "System32" / "kv.dll");
}

TEST_F(Redirection, FileServicesWriteAndReadWhereTheRedirectionLeads)
{
    const std::string dll = "C:\\Windows\\System32\\Kv\\kv.dll";
    ASSERT_EQ(machine::CreateDirectoryPath("C:\\Windows\\System32\\Kv", nullptr), 0u);
    // The two files get different contents, so the reads below tell which folder each write
    // reached.
    ASSERT_EQ(machine::ReplaceFileContent(dll, "32-bit"), 0u);
    ASSERT_EQ(machine::ReplaceFileContent("C:\\Windows\\Sysnative\\kv.dll", "64-bit"), 0u);
    EXPECT_EQ(Read(windows_ / "SysWOW64" / "Kv" / "kv.dll"), "32-bit");
    EXPECT_EQ(Read(windows_ / "System32" / "kv.dll"), "64-bit");
    // The directory was created through the redirection too, so no Kv may appear in the native
    // folder.
    EXPECT_FALSE(fs::exists(windows_ / "System32" / "Kv"));

    EXPECT_TRUE(machine::FileExists(dll));
    EXPECT_TRUE(machine::DirectoryExists("C:\\WINDOWS\\SYSTEM32\\KV"));
    EXPECT_FALSE(machine::FileExists("C:\\Windows\\System32\\kv.dll"));  // only the native one is there
    ASSERT_EQ(machine::CopyFileTo(dll, "C:\\Windows\\System32\\Kv\\copy.dll", true), 0u);
    // The source goes through the redirection and the target names SysWOW64 outright. Both lead to
    // the same folder, which is why the deletion through System32 two steps on finds moved.dll.
    ASSERT_EQ(machine::MoveFileTo("C:\\Windows\\System32\\Kv\\copy.dll", "C:\\Windows\\SysWOW64\\moved.dll", false), 0u);
    EXPECT_EQ(Read(windows_ / "SysWOW64" / "moved.dll"), "32-bit");
    ASSERT_EQ(machine::DeleteOneFile("C:\\Windows\\System32\\moved.dll"), 0u);
    ASSERT_EQ(machine::DeleteOneFile(dll), 0u);
    // The directory has to be empty by now: copy.dll was moved away and kv.dll deleted in the
    // steps before.
    ASSERT_EQ(machine::RemoveEmptyDirectory("C:\\Windows\\System32\\Kv"), 0u);
    EXPECT_FALSE(fs::exists(windows_ / "SysWOW64" / "Kv"));
    // The native kv.dll survives the deletions made through System32.
    EXPECT_TRUE(fs::exists(windows_ / "System32" / "kv.dll"));
}

// The system carries the list out at the next start, natively: the list
// names the places the installer reached.
TEST_F(Redirection, OperationsLeftForTheNextStartNameThePlacesReached)
{
    ASSERT_EQ(machine::ReplaceFileContent("C:\\Windows\\System32\\old32.dll", "old"), 0u);
    ASSERT_EQ(machine::ReplaceFileContent("C:\\Windows\\System32\\new32.dll", "new"), 0u);
    ASSERT_EQ(machine::ReplaceFileContent("C:\\Windows\\Sysnative\\old64.dll", "old"), 0u);
    ASSERT_EQ(machine::QueueMoveAtRestart("C:\\Windows\\System32\\new32.dll", "C:\\Windows\\System32\\old32.dll"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\Windows\\Sysnative\\old64.dll"), 0u);
    // One operation stands on each line, its fields parted by tabs, with the redirection already
    // applied: System32\new32.dll is listed as SysWOW64\new32.dll, and Sysnative\old64.dll as
    // System32\old64.dll.
    EXPECT_EQ(Read(machine::RootDirectory() / "pending_operations"),
              "MOVE\tC:\\Windows\\SysWOW64\\new32.dll\tC:\\Windows\\SysWOW64\\old32.dll\n"
              "DELETE\tC:\\Windows\\System32\\old64.dll\n");

    // The listed names must not be redirected again. System32\old64.dll would then lead to
    // SysWOW64\old64.dll, and the native file would stay. The move also has to replace the
    // old32.dll that already exists.
    EXPECT_EQ(machine::RunPendingOperations(), 0u);
    EXPECT_EQ(Read(windows_ / "SysWOW64" / "old32.dll"), "new");
    EXPECT_FALSE(fs::exists(windows_ / "SysWOW64" / "new32.dll"));
    EXPECT_FALSE(fs::exists(windows_ / "System32" / "old64.dll"));
}

}  // namespace

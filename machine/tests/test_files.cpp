/*
 * Checks which paths file operations may write to, what whole-file reads accept and which Windows
 * error codes come back, all against temporary roots. A parameterised fixture builds a root with
 * links and drive letters that lead out of it. A table of write operations then runs against a
 * list of such paths, while a collector compares the diagnostic line of each refusal. The fixture
 * runs once for each way of resolving paths, chosen by a process-wide switch that is set before
 * the test and put back after it. The plain tests at the end make their own roots.
 */
#include "machine/diagnostics.h"
#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/log_file.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace machine::detail {
// Declared here by hand, so the namespace and the signature must match the definition or the tests
// do not link.
void SetOpenat2Enabled(bool enabled);
}

namespace {

// Z: stands for the host's root directory, so "/tmp/x" becomes "Z:/tmp/x". The forward slashes
// stay as they are, since the machine layer takes both kinds.
std::string WindowsForm(const fs::path& host) { return "Z:" + host.string(); }

// Collects the machine layer's diagnostic lines while it exists.
class DiagnosticLines {
public:
    // The sink keeps this object's address, so the object must stay where it is until the
    // destructor takes the sink away again.
    DiagnosticLines() { machine::SetDiagnosticsSink(&Add, this); }
    ~DiagnosticLines() { machine::ClearDiagnosticsSink(this); }
    std::vector<std::string> lines;

private:
    static void Add(void* self, std::string_view line)
    {
        // The sink is a plain function pointer, so the object comes back through self. The line is
        // copied into a string because the view need not outlive this call.
        static_cast<DiagnosticLines*>(self)->lines.emplace_back(line);
    }
};

// A root with hostile ways out of it: links inside drive_c to a host
// directory outside the root and to "/", and a drives table with a
// read-only and a writable letter. Run once with openat2 and once with the
// component walk used on kernels without it.
class WriteGate : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Comes first so that the file operations of the test body run with the chosen way of
        // resolving paths.
        machine::detail::SetOpenat2Enabled(GetParam());
        fs::create_directories(outside_.dir() / "sub");
        fs::create_directories(readOnly_ / "sub");
        fs::create_directories(writable_ / "sub");
        std::ofstream(drive_ / "source.txt") << "source";
        fs::create_directory_symlink(outside_.dir(), drive_ / "out");
        fs::create_directory_symlink("/", drive_ / "top");
        // This link contains ".." but ends inside drive_c, so it tells a check of where a link
        // leads from a refusal of links as such.
        fs::create_directory_symlink("Windows/../Windows", drive_ / "inside");
        // Each line of the table gives a letter, a kind, optionally the word writable, and the
        // host directory. D: lacks that word and so must refuse writes.
        std::ofstream(root_.dir() / "drives") << "D: cdrom " << readOnly_.string() << "\n"
                                              << "E: fixed writable " << writable_.string() << "\n";
    }
    // The switch outlives the fixture, so it goes back to true for the tests that follow in the
    // same process.
    void TearDown() override { machine::detail::SetOpenat2Enabled(true); }

    // Nothing arrived in the host directory outside the root.
    void ExpectOutsideUntouched()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside_.dir()))
            names.push_back(entry.path().filename().string());
        // SetUp put a single directory, sub, there. An additional name means that a write got out,
        // and a missing sub means that a removal did.
        EXPECT_EQ(names, std::vector<std::string>{"sub"});
    }

    // The paths below are built from this root, so it has to be declared before them. The
    // directories for D: and E: lie beside drive_c, not in it, and are reached by their letters
    // through the drives table.
    TempRoot root_;
    TempDir outside_;
    const fs::path drive_ = machine::RootDirectory() / "drive_c";
    const fs::path readOnly_ = root_.dir() / "media";
    const fs::path writable_ = root_.dir() / "data";
};

// Each entry makes one kind of write to the path it is given and returns the error code. Copy and
// "move here" use sources that exist, so that the target alone can cause the refusal. "move away"
// takes the path as its source, because a move also removes something there. The queue entries
// must be refused when they are queued, not at the restart.
const std::vector<std::pair<const char*, std::function<uint32_t(const std::string&)>>> kWrites = {
    {"create", [](const std::string& p) { return machine::CreateNewFile(p); }},
    {"replace", [](const std::string& p) { return machine::ReplaceFileContent(p, "x"); }},
    {"mkdir", [](const std::string& p) { return machine::CreateOneDirectory(p); }},
    {"rmdir", [](const std::string& p) { return machine::RemoveEmptyDirectory(p); }},
    {"log", [](const std::string& p) { machine::LogFile log; return log.CreateNew(p); }},
    {"copy", [](const std::string& p) { return machine::CopyFileTo("C:\\source.txt", p, false); }},
    {"move here", [](const std::string& p) { return machine::MoveFileTo("C:\\Windows\\Inf", p, true); }},
    {"move away", [](const std::string& p) { return machine::MoveFileTo(p, "C:\\moved", true); }},
    {"delete", [](const std::string& p) { return machine::DeleteOneFile(p); }},
    {"read-only", [](const std::string& p) { return machine::SetFileReadOnly(p, false); }},
    {"queue move", [](const std::string& p) { return machine::QueueMoveAtRestart("C:\\Windows\\Inf", p); }},
    {"queue delete", [](const std::string& p) { return machine::QueueDeleteAtRestart(p); }},
};

TEST_P(WriteGate, RefusesEveryWayOut)
{
    // The ways out are direct host paths, ".." above the drive, links in either letter case, a
    // link to "/" with the full outside path behind it, and the read-only letter. The bare drive
    // roots are refused as well, even that of the writable C:.
    const std::vector<std::string> hostile = {
        WindowsForm(outside_.dir() / "x"),
        WindowsForm(outside_.dir() / "sub"),
        "Z:\\tmp\\x",
        "C:\\..\\..\\..\\x",
        "C:\\Windows\\..\\..\\x",
        "C:\\out\\x",
        "C:\\OUT\\sub",
        "C:\\out\\sub\\x",
        "C:\\top" + outside_.dir().string() + "\\x",
        "D:\\x",
        "d:\\sub",
        "C:\\",
        "Z:\\",
    };
    for (const auto& [what, write] : kWrites) {
        for (const std::string& path : hostile) {
            // A new collector for each call makes the expected list exactly one line, which quotes
            // the path as the caller spelled it.
            DiagnosticLines diagnostics;
            EXPECT_EQ(write(path), machine::kAccessDenied) << what << " " << path;
            EXPECT_EQ(diagnostics.lines, std::vector<std::string>{"Write refused outside the machine root: " + path})
                << what << " " << path;
        }
    }
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::is_directory(readOnly_ / "sub"));
}

TEST_P(WriteGate, WritesBelowWritableDrives)
{
    // Z: is not refused as a letter. What counts is the host place it leads to, and this one lies
    // inside drive_c.
    const std::string viaZ = WindowsForm(drive_ / "viaZ.txt");
    EXPECT_EQ(machine::ReplaceFileContent(viaZ, "z"), 0u);
    EXPECT_TRUE(fs::exists(drive_ / "viaZ.txt"));
    // SUB has to find the existing sub without regard to case, and new names go into that
    // directory.
    EXPECT_EQ(machine::CreateNewFile("E:\\SUB\\e.txt"), 0u);
    EXPECT_TRUE(fs::exists(writable_ / "sub" / "e.txt"));
    EXPECT_EQ(machine::CreateOneDirectory("\\Maker"), 0u);  // rooted: drive C:
    EXPECT_TRUE(fs::is_directory(drive_ / "Maker"));
    // One call makes one directory, so a missing parent is an error and is not created on the way.
    EXPECT_EQ(machine::CreateOneDirectory("\\Maker\\Missing\\Deeper"), machine::kPathNotFound);
    EXPECT_EQ(machine::RemoveEmptyDirectory("/maker"), 0u);

    // A rooted host path is a path on C: and lands there, never outside.
    EXPECT_EQ(machine::CreateNewFile(outside_.dir().string() + "/x"), machine::kPathNotFound);
    // With an outside directory "/tmp/abc" this makes drive_c/tmp/abc, the parent that the call
    // before did not find. relative_path() is needed because joining an absolute path with "/"
    // would discard drive_.
    fs::create_directories(drive_ / outside_.dir().relative_path());
    EXPECT_EQ(machine::CreateNewFile(outside_.dir().string() + "/x"), 0u);
    EXPECT_TRUE(fs::exists(drive_ / outside_.dir().relative_path() / "x"));
    ExpectOutsideUntouched();

    // A link that stays inside the drive is followed where openat2 can
    // prove it does; the component walk refuses every link.
    const uint32_t inside = machine::CreateNewFile("C:\\inside\\Inf\\new.inf");
    if (GetParam())
        EXPECT_EQ(inside, 0u);
    else
        EXPECT_EQ(inside, machine::kAccessDenied);
}

INSTANTIATE_TEST_SUITE_P(Resolution, WriteGate, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Openat2" : "ComponentWalk"; });

TEST(Files, ReadsComeFromAnywhere)
{
    TempRoot root;
    TempDir package;
    std::ofstream(package.dir() / "Setup.INI") << "[Setup]\n";
    std::string text;
    // The gate applies to writes alone: this package lies outside the root and is still read, with
    // its name matched in another letter case.
    EXPECT_EQ(machine::ReadWholeFile(WindowsForm(package.dir() / "setup.ini"), text), 0u);
    EXPECT_EQ(text, "[Setup]\n");
}

TEST(Files, CreateNewFileRefusesExistingName)
{
    TempRoot root;
    EXPECT_EQ(machine::CreateNewFile("C:\\dump.reg"), 0u);
    EXPECT_EQ(machine::CreateNewFile("c:\\DUMP.REG"), machine::kFileExists);
    std::string text;
    EXPECT_EQ(machine::ReadWholeFile("C:\\none", text), machine::kFileNotFound);
    // A directory gives "access denied", unlike a missing name, so a caller can tell the two
    // apart.
    EXPECT_EQ(machine::ReadWholeFile("C:\\Windows", text), machine::kAccessDenied);
}

TEST(Files, WholeFileReadsTakeOnlyRegularFilesOfSaneSize)
{
    TempRoot root;
    const fs::path drive = machine::RootDirectory() / "drive_c";
    ASSERT_EQ(mkfifo((drive / "fifo").c_str(), 0600), 0);
    {
        std::ofstream huge(drive / "huge");
    }
    // Extends the empty file to one byte over the limit without writing any data, so the test
    // needs hardly any disk space.
    ASSERT_EQ(truncate((drive / "huge").c_str(), static_cast<off_t>(machine::kMaxWholeFileSize + 1)), 0);

    std::string text;
    EXPECT_EQ(machine::ReadWholeFile("C:\\fifo", text), machine::kAccessDenied);  // no writer: would block
    // A device without an end: reading it until end of file would never finish.
    EXPECT_EQ(machine::ReadWholeFile("Z:\\dev\\zero", text), machine::kAccessDenied);
    EXPECT_EQ(machine::ReadWholeFile("C:\\huge", text), machine::kFileTooLarge);
}

TEST(Files, OnlyARegularFileCountsAsReadable)
{
    TempRoot root;
    const fs::path drive = machine::RootDirectory() / "drive_c";
    std::ofstream(drive / "setup.inf") << "[Version]\n";
    ASSERT_EQ(mkfifo((drive / "fifo").c_str(), 0600), 0);
    // A directory with the name of an inf file: the kind of the entry has to decide, not its
    // extension.
    fs::create_directories(drive / "Drivers" / "kv.inf");
    const struct {
        const char* path;
        uint32_t expected;
    } cases[] = {
        {"C:\\SETUP.INF", machine::kSuccess},
        {"C:\\missing.inf", machine::kFileNotFound},
        {"C:\\Missing\\kv.inf", machine::kFileNotFound},
        {"C:\\Drivers\\kv.inf", machine::kAccessDenied},  // a directory
        {"C:\\fifo", machine::kAccessDenied},
        {"Z:\\dev\\null", machine::kAccessDenied},
        {"", machine::kInvalidParameter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(machine::CheckReadableFile(c.path), c.expected) << c.path;
}

TEST(Files, ReplaceKeepsModeAndLeavesNoTemporaryFile)
{
    TempRoot root;
    const fs::path drive = machine::RootDirectory() / "drive_c";
    ASSERT_EQ(machine::ReplaceFileContent("C:\\a.ini", "one"), 0u);
    // A distinctive mode, so that a replacement that came with a default mode of its own would be
    // noticed below.
    chmod((drive / "a.ini").c_str(), 0640);
    ASSERT_EQ(machine::ReplaceFileContent("C:\\A.INI", "two"), 0u);
    struct stat info {};
    ASSERT_EQ(stat((drive / "a.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::string text;
    EXPECT_EQ(machine::ReadWholeFile("C:\\a.ini", text), 0u);
    EXPECT_EQ(text, "two");
    // A forgotten temporary file, or a second file named A.INI, would make this five.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive), {}), 4);  // Windows, Program Files, Users, a.ini
}

}  // namespace

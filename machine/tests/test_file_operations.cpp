// The file services the copy engine builds on: copy, move, delete, the
// read-only attribute, temporary files, directory paths, files in use and
// the operations left for the next start.
#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the spawned program gets this test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Gives each test its own machine root and, outside it, a package directory with one file to
// install. The package is reached through Z: and is not writable through the services, so it
// serves both as a copy source and as a target that must be refused.
class FileOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(package_.dir() / "Data");
        Write(package_.dir() / "Data" / "Driver.DLL", "driver bytes");
        // A mode and a time that a newly created file would not have by chance, so a copy that
        // failed to carry them over shows. The time is set last because writing the file would
        // change it again.
        chmod((package_.dir() / "Data" / "Driver.DLL").c_str(), 0750);
        timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, (package_.dir() / "Data" / "Driver.DLL").c_str(), old, 0);
    }

    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    // Writing over an existing file replaces its content but keeps its mode.
    static void Write(const fs::path& host, const std::string& text) { std::ofstream(host, std::ios::binary) << text; }
    static std::string Read(const fs::path& host)
    {
        std::ifstream in(host, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Returns a set because directory iteration has no fixed order. Comparing the whole set also
    // catches stray entries, such as a temporary file left by a failed copy.
    static std::set<std::string> Names(const fs::path& dir)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Z: stands for the top of the host's file system. With the package in /tmp/pkg,
    // "\\data\\driver.dll" gives "Z:/tmp/pkg\data\driver.dll", so both kinds of separator occur in
    // one path.
    std::string Package(const std::string& rest) const { return "Z:" + package_.dir().string() + rest; }

    // The order of these members matters: root_ sets KORVANE_ROOT in its constructor, and drive_
    // calls RootDirectory(), which must already see it. Destruction runs the other way round.
    TempRoot root_;
    TempDir package_;
    const fs::path drive_ = machine::RootDirectory() / "drive_c";
    // Tests write here without creating the directory first, so they rely on RootDirectory()
    // having laid out the drive.
    const fs::path programs_ = drive_ / "Program Files";
};

TEST_F(FileOperations, CopyKeepsTimeAndModeAndReplacesOnlyWhenAllowed)
{
    const std::string target = "C:\\Program Files\\driver.dll";
    // The source is spelled in lower case although the host has Data/Driver.DLL, so the lookup
    // must ignore case. The new file takes its spelling from the target path.
    ASSERT_EQ(machine::CopyFileTo(Package("\\data\\driver.dll"), target, false), 0u);
    struct stat info {};
    ASSERT_EQ(stat((programs_ / "driver.dll").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(Read(programs_ / "driver.dll"), "driver bytes");

    Write(package_.dir() / "Data" / "Driver.DLL", "newer");
    // With the last argument true an existing target is an error, and its old content must
    // survive.
    EXPECT_EQ(machine::CopyFileTo(Package("\\Data\\Driver.DLL"), target, true), machine::kFileExists);
    EXPECT_EQ(Read(programs_ / "driver.dll"), "driver bytes");
    ASSERT_EQ(machine::SetFileReadOnly(target, true), 0u);
    // The read-only attribute blocks the copy even when replacing is allowed, so it has to be
    // cleared before the next copy can succeed.
    EXPECT_EQ(machine::CopyFileTo(Package("\\Data\\Driver.DLL"), target, false), machine::kAccessDenied);
    ASSERT_EQ(machine::SetFileReadOnly(target, false), 0u);
    // The differently spelled target names the same file. It is replaced under its existing name,
    // which the check of Names confirms: a second entry DRIVER.DLL would show there.
    EXPECT_EQ(machine::CopyFileTo(Package("\\Data\\Driver.DLL"), "c:\\PROGRAM FILES\\DRIVER.DLL", false), 0u);
    EXPECT_EQ(Read(programs_ / "driver.dll"), "newer");
    EXPECT_EQ(Names(programs_), std::set<std::string>{"driver.dll"});  // no temporary file left

    struct Case {
        std::string source, target;
        uint32_t error;
    } failures[] = {
        {Package("\\Data\\Missing.dll"), target, machine::kFileNotFound},
        {Package("\\Data"), target, machine::kAccessDenied},
        {"Z:\\dev\\zero", target, machine::kAccessDenied},
        {Package("\\Data\\Driver.DLL"), "C:\\No\\Such\\Dir\\x.dll", machine::kPathNotFound},
        {Package("\\Data\\Driver.DLL"), "C:\\Program Files", machine::kAccessDenied},
    };
    // A directory or a device is refused as a source; reading /dev/zero would never reach an end.
    // The check after the loop shows that none of these failures leaves a file behind.
    for (const Case& c : failures)
        EXPECT_EQ(machine::CopyFileTo(c.source, c.target, false), c.error) << c.source << " -> " << c.target;
    EXPECT_EQ(Names(programs_), std::set<std::string>{"driver.dll"});
}

TEST_F(FileOperations, CopyOfALargeFileIsExact)
{
    std::string data(3 << 20, '\0');
    // The bytes vary with their position, so lost or shifted data is likely to show. For i = 1,
    // 7919 >> 3 is 989, whose low byte is 0xDD; for i = 2 it is 0xBB.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7919) >> 3);
    Write(package_.dir() / "big.cab", data);
    ASSERT_EQ(machine::CopyFileTo(Package("\\big.cab"), "C:\\big.cab", false), 0u);
    // EXPECT_EQ would print both 3 MiB strings on a failure, so only the result of the comparison
    // is tested.
    EXPECT_TRUE(Read(drive_ / "big.cab") == data);
}

TEST_F(FileOperations, CopyThatRunsOutOfSpaceLeavesNothingBehind)
{
    Write(package_.dir() / "big.cab", std::string(1 << 20, 'x'));
    Write(programs_ / "big.cab", "old");
    // The limit is set in a child process so that it does not affect this one, which goes on to
    // inspect the result.
    const pid_t child = fork();
    if (child == 0) {
        // A file size limit makes writes fail the way a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        // No file can grow past 4096 bytes, while the source has 1048576. With SIGXFSZ ignored the
        // write returns an error instead of ending the process, so the copy has to clean up after
        // itself.
        const rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the destructors, which would otherwise remove the directories the parent
        // still needs. An exit status holds only the low 8 bits of the error, so the parent just
        // checks that it is not 0.
        _exit(static_cast<int>(machine::CopyFileTo(Package("\\big.cab"), "C:\\Program Files\\big.cab", false)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    // The old file is still complete under its name, so the copy must not write into the target
    // before all the data has been stored.
    EXPECT_EQ(Names(programs_), std::set<std::string>{"big.cab"});
    EXPECT_EQ(Read(programs_ / "big.cab"), "old");
    // The size limit produces EFBIG rather than ENOSPC, so the error code for a disk that is
    // really full is checked separately.
    EXPECT_EQ(machine::WinErrorFromErrno(ENOSPC), machine::kDiskFull);
}

TEST_F(FileOperations, MoveAndDelete)
{
    Write(drive_ / "a.txt", "a");
    Write(drive_ / "b.txt", "b");
    // A.TXT finds a.txt, so the error is about the existing target. A move reports kAlreadyExists
    // here, where a copy reports kFileExists.
    EXPECT_EQ(machine::MoveFileTo("C:\\A.TXT", "C:\\b.txt", false), machine::kAlreadyExists);
    EXPECT_EQ(machine::MoveFileTo("C:\\a.txt", "C:\\b.txt", true), 0u);
    EXPECT_EQ(Read(drive_ / "b.txt"), "a");
    EXPECT_EQ(machine::MoveFileTo("C:\\a.txt", "C:\\c.txt", true), machine::kFileNotFound);
    // A move removes its source, so the source must lie on a writable drive too. Copying the same
    // file is allowed because that only reads it.
    EXPECT_EQ(machine::MoveFileTo(Package("\\Data\\Driver.DLL"), "C:\\c.txt", true), machine::kAccessDenied);
    EXPECT_TRUE(fs::exists(package_.dir() / "Data" / "Driver.DLL"));

    // A link is deleted itself, never what it points to.
    fs::create_symlink(package_.dir() / "Data" / "Driver.DLL", drive_ / "link.dll");
    EXPECT_EQ(machine::DeleteOneFile("C:\\link.dll"), 0u);
    EXPECT_TRUE(fs::exists(package_.dir() / "Data" / "Driver.DLL"));

    ASSERT_EQ(machine::SetFileReadOnly("C:\\b.txt", true), 0u);
    struct Case {
        const char* path;
        uint32_t error;
    } deletes[] = {
        {"C:\\b.txt", machine::kAccessDenied},  // read-only
        {"C:\\Windows", machine::kAccessDenied},
        {"C:\\missing.txt", machine::kFileNotFound},
    };
    // DeleteOneFile refuses directories as well as read-only files, both with kAccessDenied. The
    // attribute is cleared afterwards so that the last deletion can succeed.
    for (const Case& c : deletes)
        EXPECT_EQ(machine::DeleteOneFile(c.path), c.error) << c.path;
    ASSERT_EQ(machine::SetFileReadOnly("C:\\b.txt", false), 0u);
    EXPECT_EQ(machine::DeleteOneFile("C:\\B.txt"), 0u);
    EXPECT_FALSE(fs::exists(drive_ / "b.txt"));
}

TEST_F(FileOperations, MoveBetweenFileSystemsCopiesAndDeletes)
{
    std::string pattern = "/dev/shm/korvane-test-XXXXXX";
    // mkdtemp runs only if /dev/shm is writable, and it replaces the X characters in `pattern`
    // with the name it created.
    if (access("/dev/shm", W_OK) != 0 || !mkdtemp(pattern.data()))
        GTEST_SKIP() << "no second file system to move to";
    // Makes R: a writable drive that lies in the new directory. The fixture has already called
    // RootDirectory(), so the table must not have been read for good before this point.
    std::ofstream(machine::RootDirectory() / "drives") << "R: ramdisk writable " << pattern << "\n";
    Write(drive_ / "moving.txt", "moving");
    // A rename cannot cross file systems, so the file has to be copied and its source deleted; the
    // next two checks cover both halves.
    EXPECT_EQ(machine::MoveFileTo("C:\\moving.txt", "R:\\moved.txt", false), 0u);
    EXPECT_FALSE(fs::exists(drive_ / "moving.txt"));
    EXPECT_EQ(Read(fs::path(pattern) / "moved.txt"), "moving");
    // Only files are carried across file systems this way. A directory is refused with
    // kNotSameDevice.
    EXPECT_EQ(machine::MoveFileTo("C:\\Windows\\Inf", "R:\\Inf", false), machine::kNotSameDevice);
    // This directory lies outside root_ and package_, so their destructors do not remove it.
    fs::remove_all(pattern);
}

TEST_F(FileOperations, DirectoryPathsAndTemporaryFiles)
{
    std::vector<std::string> created;
    EXPECT_EQ(machine::CreateDirectoryPath("C:\\Program Files\\Maker\\Program\\", &created), 0u);
    // The list holds only directories this call made, parents first and without the trailing
    // backslash. Program Files existed already and is not in it.
    EXPECT_EQ(created, (std::vector<std::string>{"C:\\Program Files\\Maker", "C:\\Program Files\\Maker\\Program"}));
    created.clear();
    // Creating a path that exists is a success, also in another spelling, and reports nothing as
    // created.
    EXPECT_EQ(machine::CreateDirectoryPath("c:\\program files\\maker\\program", &created), 0u);
    EXPECT_TRUE(created.empty());
    Write(drive_ / "file", "");
    // A plain file in the middle of the path counts as a missing directory.
    EXPECT_EQ(machine::CreateDirectoryPath("C:\\file\\below"), machine::kPathNotFound);

    const std::string temp = machine::TempDirectory();
    std::string first, second;
    ASSERT_EQ(machine::CreateTempFile(temp, "driver.dll", first), 0u);
    ASSERT_EQ(machine::CreateTempFile(temp, "driver.dll", second), 0u);
    EXPECT_NE(first, second);
    // Only the first three characters of the prefix are used, "dri" from "driver.dll". The search
    // at position 0 means "starts with", and it holds only if TempDirectory() ends with a
    // separator.
    EXPECT_EQ(first.rfind(temp + "dri", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
    EXPECT_TRUE(fs::is_regular_file(machine::ToHostPath(first)));
    EXPECT_EQ(machine::CreateTempFile("C:\\Missing", "x", first), machine::kPathNotFound);
}

TEST_F(FileOperations, InUseMeansOpenForWritingOrRunning)
{
    Write(drive_ / "data.bin", "data");
    EXPECT_FALSE(machine::IsFileInUse("C:\\data.bin"));
    {
        std::ifstream reader(drive_ / "data.bin");
        // Being open for reading does not count as in use.
        EXPECT_FALSE(machine::IsFileInUse("C:\\data.bin"));
    }
    {
        // Opening for append makes a writer without emptying the file.
        std::ofstream writer(drive_ / "data.bin", std::ios::app);
        EXPECT_TRUE(machine::IsFileInUse("c:\\DATA.BIN"));
    }
    EXPECT_FALSE(machine::IsFileInUse("C:\\data.bin"));
    // A missing file is reported as not in use, not as an error.
    EXPECT_FALSE(machine::IsFileInUse("C:\\missing.bin"));

    // A running program, copied into the machine so the test owns it.
    ASSERT_EQ(machine::CopyFileTo("Z:\\bin\\sleep", "C:\\sleep", false), 0u);
    const std::string program = (drive_ / "sleep").string();
    // The argument 30 makes the program end by itself after 30 seconds if the test stops before
    // killing it.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    bool running = false;
    // Waits at most 500 x 10 ms = 5 s. The assignment inside the condition ends the loop at the
    // first true result and keeps it for the check below.
    for (int i = 0; i < 500 && !(running = machine::IsFileInUse("C:\\sleep")); ++i)
        usleep(10000);  // until the child has replaced its image with the program
    EXPECT_TRUE(running);
    kill(child, SIGKILL);
    // SIGKILL takes effect some time after kill() returns, so the test waits for the process to
    // end before it checks the file again.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(machine::IsFileInUse("C:\\sleep"));
}

TEST_F(FileOperations, PendingOperationsRunOnceAndAgainGiveTheSameResult)
{
    const fs::path list = machine::RootDirectory() / "pending_operations";
    Write(drive_ / "new.dll", "new");
    Write(drive_ / "old.dll", "old");
    Write(drive_ / "stale.tmp", "");
    Write(drive_ / "locked.tmp", "");
    fs::create_directory(drive_ / "Empty");
    // DeleteOneFile would refuse this file, but a queued deletion removes it all the same, as
    // expectDone checks.
    ASSERT_EQ(machine::SetFileReadOnly("C:\\locked.tmp", true), 0u);

    ASSERT_EQ(machine::QueueMoveAtRestart("C:\\new.dll", "C:\\old.dll"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\stale.tmp"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\locked.tmp"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\Empty"), 0u);
    // The list holds one operation per line with tabs between the fields, so a line break in a
    // path would split its entry. It is refused before anything is written.
    EXPECT_EQ(machine::QueueDeleteAtRestart("C:\\bad\nname"), machine::kInvalidParameter);
    EXPECT_EQ(machine::QueueDeleteAtRestart(Package("\\Data\\Driver.DLL")), machine::kAccessDenied);
    // Kept to replay the same list later. The comparison also shows that the two refused requests
    // left no entry.
    const std::string queued = Read(list);
    EXPECT_EQ(queued, "MOVE\tC:\\new.dll\tC:\\old.dll\nDELETE\tC:\\stale.tmp\nDELETE\tC:\\locked.tmp\n"
                      "DELETE\tC:\\Empty\n");
    EXPECT_EQ(Read(drive_ / "old.dll"), "old");  // nothing happens before the next start

    // The move has replaced old.dll, all three deletions have been carried out, and the list file
    // itself is gone rather than left empty.
    const auto expectDone = [&] {
        EXPECT_EQ(Read(drive_ / "old.dll"), "new");
        EXPECT_EQ(Names(drive_), (std::set<std::string>{"old.dll", "Program Files", "Users", "Windows"}));
        EXPECT_FALSE(fs::exists(list));
    };
    EXPECT_EQ(machine::RunPendingOperations(), 0u);
    expectDone();
    EXPECT_EQ(machine::RunPendingOperations(), 0u);  // an empty list
    expectDone();

    // A run interrupted after every operation had been carried out but
    // before the list was emptied: repeating it changes nothing.
    Write(list, queued);
    // The source of the move and the files to delete are already gone. Each of these has to count
    // as done, not as an error, for the result to be 0.
    EXPECT_EQ(machine::RunPendingOperations(), 0u);
    expectDone();

    // A list edited to point outside the root is refused when it runs.
    Write(list, "DELETE\tZ:" + (package_.dir() / "Data" / "Driver.DLL").string() + "\n");
    EXPECT_EQ(machine::RunPendingOperations(), machine::kAccessDenied);
    EXPECT_TRUE(fs::exists(package_.dir() / "Data" / "Driver.DLL"));
    // The list is removed although its entry was refused, so the same entry does not fail again at
    // each start.
    EXPECT_FALSE(fs::exists(list));

    // A move whose target directory went away fails and keeps its source.
    Write(list, "MOVE\tC:\\old.dll\tC:\\Gone\\old.dll\n");
    EXPECT_EQ(machine::RunPendingOperations(), machine::kPathNotFound);
    EXPECT_TRUE(fs::exists(drive_ / "old.dll"));
    EXPECT_FALSE(fs::exists(list));
}

// Only the deletions inside one folder are carried out; the rest of the
// list waits for the next start, and so does a deletion that fails.
TEST_F(FileOperations, PendingDeletionsWithinAFolderLeaveTheRestQueued)
{
    const fs::path list = machine::RootDirectory() / "pending_operations";
    fs::create_directories(drive_ / "App" / "Install" / "Lib");
    // Installer begins with the same letters as Install, so a plain comparison of path beginnings
    // would wrongly take its file as lying inside the folder.
    fs::create_directories(drive_ / "App" / "Installer");
    fs::create_directories(drive_ / "App" / "Install" / "Full");
    for (const char* file : {"App/Install/setup", "App/Install/Lib/a.so", "App/Installer/keep", "App/Install/Full/f",
                             "new.dll", "old.dll"})
        Write(drive_ / file, "x");
    // The target of this move lies inside the folder, yet the move has to stay queued because only
    // deletions are carried out.
    ASSERT_EQ(machine::QueueMoveAtRestart("C:\\new.dll", "C:\\App\\Install\\old.dll"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\App\\Install\\setup"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\App\\Installer\\keep"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\APP\\INSTALL\\LIB\\A.SO"), 0u);
    ASSERT_EQ(machine::QueueDeleteAtRestart("C:\\App\\Install\\Full"), 0u);  // not empty: fails

    std::vector<std::string> deleted;
    // The error of the failed deletion is returned even though the other two succeeded.
    EXPECT_EQ(machine::RunPendingDeletionsWithin("C:\\App\\Install\\", deleted), machine::kDirNotEmpty);
    // The paths are reported as they were queued, not as they are spelled on disk, and the failed
    // deletion is not among them.
    EXPECT_EQ(deleted, (std::vector<std::string>{"C:\\App\\Install\\setup", "C:\\APP\\INSTALL\\LIB\\A.SO"}));
    EXPECT_FALSE(fs::exists(drive_ / "App" / "Install" / "setup"));
    EXPECT_FALSE(fs::exists(drive_ / "App" / "Install" / "Lib" / "a.so"));
    EXPECT_TRUE(fs::exists(drive_ / "App" / "Installer" / "keep"));
    // The entries that remain keep their order. The failed deletion of Full stays queued, whereas
    // RunPendingOperations drops entries that fail.
    EXPECT_EQ(Read(list), "MOVE\tC:\\new.dll\tC:\\App\\Install\\old.dll\nDELETE\tC:\\App\\Installer\\keep\n"
                          "DELETE\tC:\\App\\Install\\Full\n");
}

}  // namespace

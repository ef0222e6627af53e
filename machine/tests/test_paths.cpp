/*
 * Checks how Windows path strings become host paths and back, and what the temporary directory
 * built on them looks like on disk. Each test sets up a TempRoot first and derives the paths under
 * that root from RootDirectory() or root.dir(). Most expectations compare path values; the last
 * test goes to the file system with stat, because there the permission bits matter.
 */
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(Paths, MapsWindowsFormsToTheRoot)
{
    TempRoot root;
    const fs::path drive = machine::RootDirectory() / "drive_c";
    // These directories exist in this spelling, so the PROGRAM FILES case must find them whatever
    // the letter case. New.txt does not exist and keeps the spelling it was given.
    fs::create_directories(drive / "Program Files" / "Korvane" / "Data");

    struct Case {
        const char* windows;
        fs::path host;
    } cases[] = {
        {"C:\\Windows\\Inf", drive / "Windows" / "Inf"},
        {"c:/windows/INF", drive / "Windows" / "Inf"},
        {"C:\\PROGRAM FILES\\korvane\\data\\New.txt", drive / "Program Files" / "Korvane" / "Data" / "New.txt"},
        {"C:\\Missing\\Deeper\\File", drive / "Missing" / "Deeper" / "File"},
        {"C:\\..\\..\\etc\\passwd", drive / "etc" / "passwd"},
        {"C:\\Windows\\.\\Inf\\..\\Inf", drive / "Windows" / "Inf"},
        {"Z:\\tmp", "/tmp"},
        {"/tmp", drive / "tmp"},
        {"\\Maker\\Program", drive / "Maker" / "Program"},
        {"\\\\server\\share\\file", {}},
        {"Q:\\nothing", {}},
        {"", {}},
    };
    // An empty host means that there is no host form. Leading ".." parts stop at the drive:
    // C:\..\..\etc\passwd stays inside drive_c.
    for (const auto& c : cases)
        EXPECT_EQ(machine::ToHostPath(c.windows), c.host) << c.windows;
}

TEST(Paths, DrivesTableAddsLetters)
{
    TempRoot root;
    const fs::path media = root.dir() / "media";
    fs::create_directories(media / "Data");
    // The second line has no drive form and must not spoil the entry for D.
    std::ofstream(machine::RootDirectory() / "drives") << "D: cdrom " << media.string() << "\n"
                                                        << "garbage line\n";
    EXPECT_EQ(machine::ToHostPath("d:\\data"), media / "Data");
    EXPECT_EQ(machine::DriveType('D'), 5u);
    EXPECT_EQ(machine::DriveType('C'), 3u);
    EXPECT_EQ(machine::DriveType('Q'), 1u);
    EXPECT_EQ(machine::ToWindowsPath(media / "Data" / "x.inf"), "D:\\Data\\x.inf");
}

TEST(Paths, WindowsFormOfHostPaths)
{
    TempRoot root;
    const fs::path drive = machine::RootDirectory() / "drive_c";
    EXPECT_EQ(machine::ToWindowsPath(drive / "Windows"), "C:\\Windows");
    // The drive itself keeps its backslash, since "C:" alone means the current directory of that
    // drive in Windows.
    EXPECT_EQ(machine::ToWindowsPath(drive), "C:\\");
    EXPECT_EQ(machine::ToWindowsPath("/usr/share"), "Z:\\usr\\share");
    EXPECT_EQ(machine::ToWindowsPath("/"), "Z:\\");
    EXPECT_EQ(machine::ToHostPath(machine::ToWindowsPath("/usr/share")), "/usr/share");
}

TEST(Paths, TempDirectoryIsPrivateAndRecreated)
{
    TempRoot root;
    const std::string temp = machine::TempDirectory();
    ASSERT_EQ(temp.back(), '\\');
    fs::path host = machine::ToHostPath(temp);
    struct stat info {};
    ASSERT_EQ(stat(host.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    fs::remove_all(host);
    // Called for its effect: the directory must be made anew.
    machine::TempDirectory();
    ASSERT_EQ(stat(host.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    chmod(host.c_str(), 0755);
    machine::TempDirectory();
    ASSERT_EQ(stat(host.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Not ours to make private: no temporary directory rather than an open one.
    fs::remove_all(host);
    // The link leads to a real directory, so a check that followed links would accept it.
    fs::create_directory_symlink(root.dir(), host);
    EXPECT_EQ(machine::TempDirectory(), "");
}

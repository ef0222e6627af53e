/*
 * Edits INI files through the profile functions and compares the whole file byte by byte
 * afterwards. Content goes in with ReplaceFileContent, is changed by one or more profile calls and
 * comes back through Read, so a lost comment, blank line or line ending shows up as a difference.
 */
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/profile_file.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

namespace {

std::string Read(const std::string& path)
{
    std::string text;
    EXPECT_EQ(machine::ReadWholeFile(path, text), 0u);
    return text;
}

}  // namespace

TEST(ProfileFile, EditsOneKeyAndKeepsEveryOtherByte)
{
    TempRoot root;
    const std::string file = "C:\\setup.ini";
    const std::string original =
        "; comment line\r\n"
        "[Setup]\r\n"
        "  Name = Old value   \r\n"
        "Other=keep // not a comment here\r\n"
        "\r\n"
        "[Next]\r\n"
        "name=untouched\r\n";
    ASSERT_EQ(machine::ReplaceFileContent(file, original), 0u);

    // The matched line is written anew: indentation and blanks go, and the key takes the caller's
    // spelling. The search ends with its section, so name in [Next] stays.
    ASSERT_EQ(machine::WriteProfileString(file, "setup", "NAME", "New"), 0u);
    ASSERT_EQ(machine::WriteProfileString(file, "Setup", "Added", "1"), 0u);
    ASSERT_EQ(machine::WriteProfileString(file, "Fresh", "Key", "v"), 0u);
    EXPECT_EQ(Read(file),
              "; comment line\r\n"
              "[Setup]\r\n"
              "NAME=New\r\n"
              "Other=keep // not a comment here\r\n"
              "Added=1\r\n"
              "\r\n"
              "[Next]\r\n"
              "name=untouched\r\n"
              "[Fresh]\r\n"
              "Key=v\r\n");
}

TEST(ProfileFile, ClearSectionKeepsHeaderAndNeighbours)
{
    TempRoot root;
    const std::string file = "C:\\a.ini";
    ASSERT_EQ(machine::ReplaceFileContent(file, "[A]\na=1\nb=2\n[B]\nc=3"), 0u);
    ASSERT_EQ(machine::ClearProfileSection(file, "a"), 0u);
    // The last line has no line end, so it must be finished before d=4 is added. The new line ends
    // in \n like the rest of this file.
    ASSERT_EQ(machine::WriteProfileString(file, "B", "d", "4"), 0u);
    EXPECT_EQ(Read(file), "[A]\n[B]\nc=3\nd=4\n");
}

TEST(ProfileFile, FailureLeavesNothingBehind)
{
    TempRoot root;
    const auto missingDir = root.dir() / "drive_c" / "no" / "such" / "dir" / "x.ini";
    EXPECT_EQ(machine::WriteProfileString("C:\\no\\such\\dir\\x.ini", "S", "k", "v"), machine::kPathNotFound);
    EXPECT_FALSE(std::filesystem::exists(missingDir.parent_path()));
}

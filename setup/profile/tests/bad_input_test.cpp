// Damaged and hostile profile files: loading never crashes, keeps what it
// read before the damage, and reports the file as read.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "profile_fixture.h"

namespace {

using BadInput = ProfileFiles;

TEST_F(BadInput, DamageEndsReadingAndKeepsTheLinesBefore)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // The NUL case passes its length, 24, because a plain literal would end at the NUL after 11
    // characters; the whole line holding the NUL is dropped, B=2 included. "K=" with 4093 letters
    // makes 4095 characters and is read, while 4094 letters make 4096 and end the reading before
    // [T]. The open quote keeps the comment marks in its own line and the next. "[[[]]]" names no
    // section, so A=1 has nowhere to go.
    const Case cases[] = {
        {"NulInTheMiddle", std::string("[S]\nA=1\nB=2\0C=3\n[T]\nD=4\n", 24), "[S]A=1;"},
        {"LongestLine", "[S]\nA=1\nK=" + std::string(4093, 'v') + "\nB=2\n",
         nullptr},  // checked below: 4095 characters still fit
        {"LineOverTheLimit", "[S]\nA=1\nK=" + std::string(4094, 'v') + "\n[T]\nB=2\n", "[S]A=1;"},
        {"UnterminatedBlockComment", "[S]\nA=1 /* never closed\n[T]\nB=2\n", "[S]A=1;"},
        {"UnterminatedQuote", "[S]\nA=\"x // y\nB=2 /* z */\n", "[S]A=\"x // y;B=2 /* z */;"},
        {"NoFinalLineEnd", "[S]\r\nA=1\r\nB=2", "[S]A=1;B=2;"},
        {"EmptyFile", "", ""},
        {"HeaderOnlyBrackets", "[[[]]]\nA=1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.text);
        TestProfile profile;
        profile.Create(path.c_str(), nullptr);
        EXPECT_TRUE(profile.IsLoaded());
        CSectionList list;
        EXPECT_EQ(CProfile::LoadSectionList(path.c_str(), list), 0u);
        if (c.expected != nullptr) {
            // The dump follows a second load into the same profile, so lines left over from the
            // first one would show up as well.
            profile.Reload(path.c_str(), nullptr);
            EXPECT_EQ(Dump(profile.Sections()), c.expected);
        }
    }
    // Reads back the file the loop wrote. B is looked up too, since it comes after the long line
    // and proves that reading went on.
    TestProfile longest;
    longest.Create(Machine(m_directory / "LongestLine").c_str(), nullptr);
    char value[4096];
    EXPECT_EQ(longest.GetString("S", "K", value, sizeof value, false), 0u);
    EXPECT_EQ(std::string(value), std::string(4093, 'v'));
    EXPECT_EQ(longest.GetString("S", "B", value, sizeof value, false), 0u);
}

TEST_F(BadInput, AHugeLineEndsReadingAndAFileOverTheSizeLimitIsRefused)
{
    const auto writeWithLine = [&](const char* name, std::size_t length) {
        std::ofstream out(m_directory / name, std::ios::binary);
        out << "[S]\nA=1\nHuge=" << std::string(length, 'x') << "\n[T]\nB=2\n";
        return Machine(m_directory / name);
    };
    TestProfile huge;
    // Half the size limit gets past the size test, so what stops this file is its long line:
    // nothing from Huge onwards is kept.
    EXPECT_EQ(huge.Create(writeWithLine("huge.zni", kMaxProfileFileSize / 2).c_str(), nullptr), 0u);
    EXPECT_TRUE(huge.IsLoaded());
    EXPECT_EQ(Dump(huge.Sections()), "[S]A=1;");

    // The letters alone fill the limit and the other text adds 22 bytes. Create still returns 0
    // for such a file, so IsLoaded is what shows the refusal.
    const std::string tooLarge = writeWithLine("too_large.zni", kMaxProfileFileSize);
    CSectionList list;
    EXPECT_EQ(CProfile::LoadSectionList(tooLarge.c_str(), list), 223u);
    EXPECT_EQ(list.FindSection(nullptr), nullptr);
    TestProfile refused;
    EXPECT_EQ(refused.Create(tooLarge.c_str(), nullptr), 0u);
    EXPECT_FALSE(refused.IsLoaded());
}

// Every line costs a fixed record, so a file of short lines would cost far
// more memory than its size; such files are refused before anything is built.
TEST_F(BadInput, FilesOverTheLineOrSectionLimitAreRefusedWhole)
{
    // `count` numbered lines "<before><number><after>" under `head`.
    const auto numbered = [](std::string_view head, std::string_view before, std::string_view after,
                             std::size_t count) {
        std::string text(head);
        for (std::size_t i = 0; i < count; ++i)
            text.append(before).append(std::to_string(i)).append(after).append("\n");
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        DWORD result;
    };
    const Case cases[] = {
        {"LinesOverTheLimit", numbered("[S]\n", "k", "", kMaxProfileLines + 1), 223},
        {"SectionsOverTheLimit", numbered("", "[S", "]", kMaxProfileSections + 1), 223},
        {"SectionsAtTheLimit", numbered("", "[S", "]", kMaxProfileSections), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSectionList list;
        EXPECT_EQ(CProfile::LoadSectionList(Write(c.name, c.text).c_str(), list), c.result);
        EXPECT_EQ(list.FindSection(nullptr) != nullptr, c.result == 0);
    }
    CSectionList list;
    CProfile::LoadSectionList(Machine(m_directory / "SectionsAtTheLimit").c_str(), list);
    // Numbering starts at 0, so the last allowed section carries the limit minus one. A null
    // `next` shows that it closes the list.
    const std::string last = "[S" + std::to_string(kMaxProfileSections - 1) + "]";
    EXPECT_EQ(list.FindSection(last.c_str())->next, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
// Run in a child process: allows 64 MB more address space than the process
// has, loads the file (which needs more), and exits with 0 when every call
// reported the shortage as a result.
int LoadWithLittleMemory(const std::string& path, const std::string& defined)
{
    // The first number in statm is the process's total size in pages. The limit counts address
    // space, so what is already mapped has to be added to the 64 MB.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit memory{limit, limit};
    setrlimit(RLIMIT_AS, &memory);

    CSectionList list;
    const DWORD loaded = CProfile::LoadSectionList(path.c_str(), list);
    TestProfile profile;
    profile.Create(path.c_str(), defined.c_str());
    char value[16] = {};
    const DWORD read = profile.GetString("S", "Name", value, sizeof value, false);
    return loaded == 8 && !profile.IsLoaded() && read == 13 ? 0 : 1;
}

// With too little memory for a file within the limits (its records need
// about 140 MB), loading reports 8 instead of ending the program.
TEST_F(BadInput, RunningOutOfMemoryIsReportedAsAResult)
{
    std::string text = "[S]\nName=%N%\n";
    // Starting at 2 counts the two lines above, so the file has exactly kMaxProfileLines lines and
    // is not refused for their number. Each "k" takes two bytes on disk but, with 8-byte pointers,
    // a record of 32 + 4096 + 256 = 4384 bytes.
    for (std::size_t i = 2; i < kMaxProfileLines; ++i)
        text += "k\n";
    const std::string path = Write("many_lines.zni", text);
    const std::string defined = Write("defined.dat", "[STRINGS]\n%N%=x\n");
    // An ordinary process cannot raise its hard limit again, so it is set in the child that
    // EXPECT_EXIT starts. _Exit ends that child without running static destructors or exit
    // handlers.
    EXPECT_EXIT(std::_Exit(LoadWithLittleMemory(path, defined)), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(BadInput, BinaryGarbageLoadsWithoutHarm)
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string garbage = "[Good]\nKey=Value\n";
    for (int i = 0; i < 1 << 16; ++i)
        garbage += static_cast<char>(byte(random));
    const std::string path = Write("garbage.bin", garbage);

    TestProfile profile;
    profile.Create(path.c_str(), path.c_str());
    EXPECT_TRUE(profile.IsLoaded());
    // rfind at position 0 is a starts-with test, which leaves open what the garbage adds after the
    // good line.
    EXPECT_EQ(Dump(profile.Sections()).rfind("[Good]Key=Value;", 0), 0u);

    // Everything that walks the lists copes with what the garbage made.
    std::string buffer(1 << 16, '\0');
    profile.GetSectionName(buffer.data(), static_cast<unsigned long>(buffer.size()), true);
    for (const SECTION_LIST* section = profile.Sections().FindSection(nullptr); section; section = section->next) {
        profile.GetAllKey(section->name, buffer.data(), static_cast<unsigned long>(buffer.size()), false);
        for (const LINE_LIST* line = section->lines; line; line = line->next) {
            DWORD number = 0;
            RECT rect{};
            // Results are ignored, because garbage may rightly fail to parse; the calls only have
            // to return.
            profile.GetString(section->name, line->key, buffer.data(), 4096, true);
            profile.GetDword(section->name, line->key, &number);
            profile.GetControl(section->name, line->key, &rect);
        }
    }
    char value[16];
    EXPECT_EQ(profile.GetString("Good", "Key", value, sizeof value, true), 0u);
    EXPECT_STREQ(value, "Value");
}

TEST_F(BadInput, ADirectoryIsNotAProfile)
{
    TestProfile profile;
    CSectionList list;
    // On Linux a directory can be opened for reading and fails only when read, so a successful
    // open proves nothing. Any non-zero result will do.
    EXPECT_NE(CProfile::LoadSectionList(Machine(m_directory).c_str(), list), 0u);
    profile.Create(Machine(m_directory).c_str(), nullptr);
    EXPECT_FALSE(profile.IsLoaded());
}

}  // namespace

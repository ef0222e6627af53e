// Damaged and hostile profile files: loading never crashes, keeps what it
// read before the damage, and reports the file as read.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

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
        EXPECT_EQ(profile.LoadFile(path.c_str(), &profile.List()), 0u);
        if (c.expected != nullptr) {
            profile.Reload(path.c_str(), nullptr);
            EXPECT_EQ(Dump(profile.List()), c.expected);
        }
    }
    TestProfile longest;
    longest.Create((m_directory / "LongestLine").string().c_str(), nullptr);
    char value[4096];
    EXPECT_EQ(longest.GetString("S", "K", value, sizeof value, false), 0u);
    EXPECT_EQ(std::string(value), std::string(4093, 'v'));
    EXPECT_EQ(longest.GetString("S", "B", value, sizeof value, false), 0u);
}

TEST_F(BadInput, AHundredMegabyteLineEndsReading)
{
    const std::string path = (m_directory / "huge.zni").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "[S]\nA=1\nHuge=";
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            out << chunk;
        out << "\n[T]\nB=2\n";
    }
    TestProfile profile;
    EXPECT_EQ(profile.Create(path.c_str(), nullptr), 0u);
    EXPECT_TRUE(profile.IsLoaded());
    EXPECT_EQ(Dump(profile.List()), "[S]A=1;");
}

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
    EXPECT_EQ(Dump(profile.List()).rfind("[Good]Key=Value;", 0), 0u);

    // Everything that walks the lists copes with what the garbage made.
    std::string buffer(1 << 16, '\0');
    profile.GetSectionName(buffer.data(), static_cast<unsigned long>(buffer.size()), true);
    for (SECTION_LIST* section = profile.List().FindSection(nullptr); section; section = section->next) {
        profile.GetAllKey(section->name, buffer.data(), static_cast<unsigned long>(buffer.size()), false);
        for (LINE_LIST* line = section->lines; line; line = line->next) {
            DWORD number = 0;
            RECT rect{};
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
    EXPECT_NE(profile.LoadFile(m_directory.string().c_str(), &profile.List()), 0u);
    profile.Create(m_directory.string().c_str(), nullptr);
    EXPECT_FALSE(profile.IsLoaded());
}

}  // namespace

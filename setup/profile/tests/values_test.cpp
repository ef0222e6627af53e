/*
 * Checks how profile text becomes numbers, sizes, colours, lists and expanded strings, and what
 * comes back when it is absent, malformed or too long. The fixture tests hand profile text to Load
 * and query the object it returns; the plain tests call the number parser, the list splitter and
 * the file-name helper directly. Results are compared as bare codes: 0 is success, 13 answers a
 * missing key or an undefined name, 87 an unusable argument or list, though some getters answer 87
 * for a missing key too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "profile_fixture.h"
#include "profile/text.h"

namespace {

TEST(StringToDword, ReadsDecimalAndHexadecimalText)
{
    struct Case {
        const char* text;
        DWORD expected;
    };
    // The pair 0x marks hexadecimal even at the end, as in 1f0x, while the lone x in +7px does
    // not. Hexadecimal keeps the low 32 bits, so 0x12345678ABC loses its leading 123; decimal
    // stops at the ends of the signed range instead.
    const Case cases[] = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"1f0x", 31},
        {"0x12345678ABC", 0x45678ABC},
        {"0xG1", 1},  // a non-digit counts as 0
        {"0x", 0},
        {"42", 42},
        {"  -1", 0xFFFFFFFF},
        {"+7px", 7},
        {"abc", 0},
        {"", 0},
        {"99999999999", 0x7FFFFFFF},
        {"-99999999999", 0x80000000},
    };
    TestProfile profile;
    for (const Case& c : cases)
        EXPECT_EQ(profile.StringToDword(c.text), c.expected) << c.text;
}

using Values = ProfileFiles;

TEST_F(Values, TypedGettersReadNumbersAndLists)
{
    TestProfile& profile = Load(
        "[V]\n"
        "Number = 0x10\n"
        "Size = 640,,480,extra\n"
        "Half = 640\n"
        "Colour = 255,128,0\n"
        "Wide = 300,0,0\n"
        "Rect = 1,2,3,4\n"
        "ThreeOfFour = 1,2,3\n");
    DWORD number = 0;
    EXPECT_EQ(profile.GetDword("v", "number", &number), 0u);
    EXPECT_EQ(number, 16u);
    EXPECT_EQ(profile.GetDword("V", "Missing", &number), 13u);

    // The empty piece in 640,,480,extra is skipped, so 480 becomes cy, and the surplus piece is
    // ignored.
    SIZE size{};
    EXPECT_EQ(profile.GetControl("V", "Size", &size), 0u);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);
    EXPECT_EQ(profile.GetControl("V", "Half", &size), 87u);
    EXPECT_EQ(profile.GetControl("V", "Missing", &size), 13u);
    EXPECT_EQ(profile.GetControl("", "Size", &size), 87u);

    // The same list serves as a point, but a missing key gives 87 here and 13 for a size.
    POINT point{};
    EXPECT_EQ(profile.GetControl("V", "Size", &point), 0u);
    EXPECT_EQ(point.y, 480);
    EXPECT_EQ(profile.GetControl("V", "Missing", &point), 87u);

    // The first component lands in the lowest byte: 255,128,0 gives 0xFF + (0x80 << 8) = 0x80FF. A
    // component is cut to its low byte, so 300 (0x12C) becomes 0x2C and does not fail.
    DWORD colour = 0;
    EXPECT_EQ(profile.GetControl("V", "Colour", &colour), 0u);
    EXPECT_EQ(colour, 0x000080FFu);
    EXPECT_EQ(profile.GetControl("V", "Wide", &colour), 0u);
    EXPECT_EQ(colour, 0x0000002Cu);
    EXPECT_EQ(profile.GetControl("V", "Half", &colour), 87u);
    EXPECT_EQ(profile.GetControl("V", "Missing", &colour), 13u);

    RECT rect{};
    EXPECT_EQ(profile.GetControl("V", "Rect", &rect), 0u);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 4);
    EXPECT_EQ(profile.GetControl("V", "ThreeOfFour", &rect), 87u);
    EXPECT_EQ(profile.GetControl("V", "Missing", &rect), 87u);
}

TEST(ListItems, PiecesAreTrimmedAndEmptyOnesLeftOut)
{
    // The comma ending "XP," leaves one more, empty piece, which is dropped like the blank ones.
    // Blanks inside a piece stay.
    const struct {
        const char* list;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {" , ,\t", {}},
        {"A", {"A"}},
        {" COPY.MAIN ,\tCOPY.EXTRA\t,,COPY LAST ", {"COPY.MAIN", "COPY.EXTRA", "COPY LAST"}},
        {"XP,", {"XP"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profile_text::ListItems(c.list), c.items) << c.list;
    // Quoted device ids lose their quotes as well.
    EXPECT_EQ(profile_text::ListItems(" \"MFG:Korvane\", 'CMD:PCL' ,\"\"", " \t\"'"),
              (std::vector<std::string>{"MFG:Korvane", "CMD:PCL"}));
}

TEST(FileNameOf, WhatFollowsTheLastSeparator)
{
    EXPECT_EQ(profile_text::FileNameOf("C:\\Drivers\\lx200.inf"), "lx200.inf");
    EXPECT_EQ(profile_text::FileNameOf("data/Animation/Search.avi"), "Search.avi");
    EXPECT_EQ(profile_text::FileNameOf("setup.exe"), "setup.exe");
    EXPECT_EQ(profile_text::FileNameOf("C:\\Temp\\"), "");
}

TEST_F(Values, DefinedStringsExpand)
{
    struct Case {
        const char* key;
        bool escapes;
        const char* expected;
    };
    // A null expected text means the result is checked after the loop. Names match without regard
    // to case, and a % that opens no defined name stays.
    const Case cases[] = {
        {"Plain", false, "Product Kit"},
        {"Nested", false, "Kit 2.0 by Vendor"},
        {"Undefined", false, "%Nope% stays"},
        {"Percent", false, "100% Kit"},
        {"Twice", false, "Kit and Kit"},
        {"Escapes", true, "one\r\ntwo"},
        {"Escapes", false, "one\\r\\ntwo"},
        {"Recursive", false, nullptr},
        {"Doubling", false, "%Double% stays"},
    };
    TestProfile& profile = Load(
        "[T]\n"
        "Plain = Product %Name%\n"
        "Nested = %Full%\n"
        "Undefined = %Nope% stays\n"
        "Percent = 100% %Name%\n"
        "Twice = %Name% and %name%\n"
        "Escapes = one\\r\\ntwo\n"
        "Recursive = %Loop%\n"
        "Doubling = %Double% stays\n"
        "[STRINGS]\n"
        "%Name% = \"Kit\"\n"
        "%Full% = %Name% %Version% by Vendor\n"
        "%Version% = 2.0\n"
        "%Loop% = x%Loop%\n"
        "%Double% = %Double%%Double%\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        char buffer[512];
        ASSERT_EQ(profile.GetString("T", c.key, buffer, sizeof buffer, c.escapes), 0u);
        if (c.expected != nullptr) {
            EXPECT_STREQ(buffer, c.expected);
        }
    }
    // A definition that contains its own name expands a bounded number of
    // times; one that doubles each time outgrows the buffer and is left alone.
    char buffer[4096];
    profile.GetString("T", "Recursive", buffer, sizeof buffer, false);
    const std::string expanded = buffer;
    EXPECT_LT(expanded.size(), sizeof buffer);
    // Each expansion of %Loop% puts one more x in front and leaves the name at the end. The test
    // asks for at least three rounds, not for an exact number.
    EXPECT_EQ(expanded.substr(0, 3), "xxx");
    EXPECT_EQ(expanded.substr(expanded.size() - 6), "%Loop%");
}

TEST_F(Values, TheDefinedStringsFileComesBeforeTheProfilesOwn)
{
    TestProfile& profile = Load("[T]\nA = %Both% %Own%\n[STRINGS]\n%Both% = own\n%Own% = mine\n",
                                "[Strings]\n%Both% = \"\"defined\"\"\n");
    char buffer[64];
    EXPECT_EQ(profile.GetString("T", "A", buffer, sizeof buffer, false), 0u);
    EXPECT_STREQ(buffer, "defined mine");
    EXPECT_EQ(profile.GetStringValue("%Missing%", buffer, sizeof buffer), 13u);
    EXPECT_EQ(profile.GetStringValue("", buffer, sizeof buffer), 87u);
    EXPECT_EQ(profile.GetStringValue("%Own%", nullptr, sizeof buffer), 87u);
}

TEST_F(Values, ConvertDefinedStringLeavesTheBufferWhenTheResultDoesNotFit)
{
    TestProfile& profile = Load("[STRINGS]\n%Long% = 0123456789\n%A% = a\n");
    char buffer[12] = "x%Long%";
    // x0123456789 needs 12 bytes with its NUL, one more than the capacity given; without the x it
    // fits exactly.
    EXPECT_EQ(profile.ConvertDefinedString(buffer, 11, false), 14u);
    EXPECT_STREQ(buffer, "x%Long%");
    std::strcpy(buffer, "%Long%");
    EXPECT_EQ(profile.ConvertDefinedString(buffer, 11, false), 0u);
    EXPECT_STREQ(buffer, "0123456789");
    std::strcpy(buffer, "%A% %B%");
    // Code 13 reports the undefined %B%, yet %A% has been replaced: this failure does not leave
    // the buffer as it was.
    EXPECT_EQ(profile.ConvertDefinedString(buffer, sizeof buffer, false), 13u);
    EXPECT_STREQ(buffer, "a %B%");
    buffer[0] = '\0';
    EXPECT_EQ(profile.ConvertDefinedString(buffer, sizeof buffer, false), 87u);
    EXPECT_EQ(profile.ConvertDefinedString(nullptr, sizeof buffer, false), 87u);
}

TEST_F(Values, GetStringCutsAtTheBuffer)
{
    TestProfile& profile = Load("[T]\nA = abcdef\nU = \xC3\xA9\xC3\xA9\n");
    char buffer[8];
    EXPECT_EQ(profile.GetString("T", "A", buffer, 4, false), 0u);
    EXPECT_STREQ(buffer, "abc");
    // Three bytes would fit, but the third begins the second two-byte character, so the cut falls
    // back to two.
    EXPECT_EQ(profile.GetString("T", "U", buffer, 4, false), 0u);
    EXPECT_STREQ(buffer, "\xC3\xA9");
    EXPECT_EQ(profile.GetString("T", "A", buffer, 0, false), 87u);
    EXPECT_EQ(profile.GetString("T", nullptr, buffer, 4, false), 87u);
}

}  // namespace

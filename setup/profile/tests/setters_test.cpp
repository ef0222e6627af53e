/*
 * Checks the calls that write values into a profile file on disk. A setter changes the file and
 * leaves the loaded lists alone, so the tests read the raw file for what was written and call
 * Reload before they ask the profile for a value. Values come as text, numbers, points, sizes,
 * colours or rectangles and must survive that round trip. Input that would alter the meaning of
 * the file is refused with 87, and the file is compared with an earlier copy to show that nothing
 * was written.
 */
#include <gtest/gtest.h>

#include <string>

#include "profile_fixture.h"

namespace {

using Setters = ProfileFiles;

TEST_F(Setters, WriteTheFileButNotTheLoadedListsUntilReload)
{
    TestProfile& profile = Load("; kept as it is\r\n[S]\r\nA = old\r\nB = 2\r\n");
    const std::string path = profile.Path();
    // The file is edited in place: comments and other lines survive because it is not rebuilt from
    // the parsed list, which holds no comments.
    EXPECT_EQ(profile.SetValue("S", "A", "new"), 0u);
    char buffer[16];
    profile.GetString("S", "A", buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "old");
    EXPECT_NE(Read(path).find("; kept as it is"), std::string::npos);
    EXPECT_NE(Read(path).find("B = 2"), std::string::npos);

    profile.Reload(path.c_str(), nullptr);
    profile.GetString("S", "A", buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "new");
}

TEST_F(Setters, TypedValuesReadBackTheSame)
{
    TestProfile& profile = Load("[S]\n");
    const POINT point{-3, 4};
    const SIZE size{640, 480};
    // Colours are written lowest byte first in decimal: 0x56, 0x34, 0x12 become 86,52,18.
    const DWORD colour = 0x00123456;
    const RECT rect{1, -2, 300, 400};
    // The number is written as a signed value, so 0xFFFFFFFF appears as -1, and GetDword has to
    // turn that back into the same 32 bits.
    EXPECT_EQ(profile.SetValue("S", "Number", DWORD{0xFFFFFFFF}), 0u);
    EXPECT_EQ(profile.SetValue("S", "Point", &point), 0u);
    EXPECT_EQ(profile.SetValue("S", "Size", &size), 0u);
    EXPECT_EQ(profile.SetValue("S", "Colour", &colour), 0u);
    EXPECT_EQ(profile.SetValue("S", "Rect", &rect), 0u);
    const std::string path = profile.Path();
    const std::string text = Read(path);
    EXPECT_NE(text.find("Number=-1"), std::string::npos) << text;
    EXPECT_NE(text.find("Colour=86,52,18"), std::string::npos) << text;

    profile.Reload(path.c_str(), nullptr);
    DWORD number = 0;
    POINT readPoint{};
    SIZE readSize{};
    DWORD readColour = 0;
    RECT readRect{};
    EXPECT_EQ(profile.GetDword("S", "Number", &number), 0u);
    EXPECT_EQ(profile.GetControl("S", "Point", &readPoint), 0u);
    EXPECT_EQ(profile.GetControl("S", "Size", &readSize), 0u);
    EXPECT_EQ(profile.GetControl("S", "Colour", &readColour), 0u);
    EXPECT_EQ(profile.GetControl("S", "Rect", &readRect), 0u);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(readPoint.x, -3);
    EXPECT_EQ(readSize.cy, 480);
    EXPECT_EQ(readColour, colour);
    EXPECT_EQ(readRect.top, -2);
    EXPECT_EQ(readRect.bottom, 400);
}

TEST_F(Setters, AnEmptyKeyEmptiesTheSection)
{
    TestProfile& profile = Load("[S]\nA=1\nB=2\n[T]\nC=3\n");
    // An empty key with empty text removes all lines of the section but keeps its header.
    EXPECT_EQ(profile.SetValue("S", "", ""), 0u);
    profile.Reload(profile.Path(), nullptr);
    EXPECT_EQ(Dump(profile.Sections()), "[S][T]C=3;");
}

TEST_F(Setters, RefuseBadArgumentsAndTextThatWouldChangeTheFileLayout)
{
    TestProfile& profile = Load("[S]\nA=1\n");
    const std::string before = Read(profile.Path());
    const POINT point{1, 2};
    EXPECT_EQ(profile.SetValue("", "A", "x"), 87u);
    EXPECT_EQ(profile.SetValue(nullptr, "A", "x"), 87u);
    EXPECT_EQ(profile.SetValue("S", nullptr, "x"), 87u);
    EXPECT_EQ(profile.SetValue("S", "A", static_cast<const char*>(nullptr)), 87u);
    // The empty key has its special meaning for text alone; with a point it is a bad argument.
    EXPECT_EQ(profile.SetValue("S", "", &point), 87u);
    EXPECT_EQ(profile.SetValue("S", "A", static_cast<const RECT*>(nullptr)), 87u);
    // The line break would end the value and let the rest read as a new section header.
    EXPECT_EQ(profile.SetValue("S", "A", "x\r\n[Injected]"), 87u);
    // Lines are split at the first equal sign, so this would read back as key A with the value
    // "B=x".
    EXPECT_EQ(profile.SetValue("S", "A=B", "x"), 87u);
    EXPECT_EQ(profile.SetValue("S\nT", "A", "x"), 87u);
    EXPECT_EQ(Read(profile.Path()), before);

    // A profile that has loaded no file has nowhere to write.
    TestProfile notLoaded;
    EXPECT_EQ(notLoaded.SetValue("S", "A", "x"), 87u);
}

// What a setter writes must read back as written and leave the lines after
// it alone: comments and unbalanced quotes are refused, wherever they stand.
TEST_F(Setters, RefuseTextThatWouldChangeHowTheFileReads)
{
    // The section T stands behind S so that an opened comment or quote would show up in the lines
    // after the written one.
    TestProfile& profile = Load("[S]\nA=1\n[T]\nB=2\n");
    const std::string before = Read(profile.Path());
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    };
    // The check must look at the whole line and not at key and value apart. "[New" with "x]" would
    // form [New=x], a section header. A quote in the key closed by one in the value leaves the //
    // after it outside the quotes, so the rest would be cut.
    const Case refused[] = {
        {"S", "New", "x /* y"},        {"S", "New", "x /* y */"},  {"S", "New", "http://host"},
        {"S", "New", "say \"hi"},      {"S", "Ne//w", "x"},         {"S", "New\"", "x"},
        {"S", "[New", "x]"},           {"S/*", "New", "x"},         {"S\"", "New", "x"},
        {"S", "New\"", "a\" // b"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.text);
        EXPECT_EQ(profile.SetValue(c.section, c.key, c.text), 87u);
    }
    // Emptying a section writes no value, but the section name is checked all the same.
    EXPECT_EQ(profile.SetValue("S/*", "", ""), 87u);
    EXPECT_EQ(Read(profile.Path()), before);

    // Inside double quotes the same characters are plain text.
    const Case accepted[] = {
        {"S", "Url", "\"http://host/*x\""}, {"S", "Ends", "a */ b"},
        {"S", "Quote\"", "a // b\""},        {"New \"Q\"", "K", "v"},
    };
    for (const Case& c : accepted)
        EXPECT_EQ(profile.SetValue(c.section, c.key, c.text), 0u) << c.key;
    profile.Reload(profile.Path(), nullptr);
    // The section New "Q" reads back without its last quote, since quotes at the ends of a name
    // are stripped.
    EXPECT_EQ(Dump(profile.Sections()),
              "[S]A=1;Url=\"http://host/*x\";Ends=a */ b;Quote\"=a // b\";[T]B=2;[New \"Q]K=v;");
}

TEST_F(Setters, KeepAByteOrderMarkAndTheFirstSectionBehindIt)
{
    TestProfile& profile = Load("\xEF\xBB\xBF[S]\r\nA=1\r\n");
    EXPECT_EQ(profile.SetValue("S", "B", "2"), 0u);
    // B must land in the existing section. If the mark hid the first header, S would not be found
    // in the file.
    EXPECT_EQ(Read(profile.Path()), "\xEF\xBB\xBF[S]\r\nA=1\r\nB=2\r\n");
    profile.Reload(profile.Path(), nullptr);
    EXPECT_EQ(Dump(profile.Sections()), "[S]A=1;B=2;");
}

}  // namespace

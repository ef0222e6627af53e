/*
 * Checks loading at three depths: text run through ProcessData and Parsing in memory, the single
 * steps ReadOneLine and IsSection, and real files opened through Create, Reload and LoadFile.
 * Parsed results are mostly flattened with Dump, so one string comparison covers section order,
 * line order and values. Calls report through numeric codes: 0 is success, 87 a bad argument, 13 a
 * section or key that is not there, 14 a buffer that is too small. ReadOneLine adds 259 when no
 * complete line is left, and LoadFile gives 2 for a missing file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "profile_fixture.h"

namespace {

// Runs the loader's steps over text in memory, as LoadFile does.
std::string ParseText(std::string text)
{
    TestProfile profile;
    // ReadOneLine does not accept a line without a line end, so one is added for texts such as
    // "[S]\nA=1\nB=2", whose last line would otherwise be incomplete.
    text += "\r\n";
    // ProcessData is told the input length but not the size of its output, so the caller must
    // provide enough room. The zero fill also leaves the result terminated for Parsing.
    std::string processed(text.size() * 2 + 1, '\0');
    profile.ProcessData(text.data(), processed.data(), static_cast<unsigned long>(text.size()));
    CSectionList list;
    profile.Parsing(processed.c_str(), &list);
    return Dump(list);
}

// The name becomes part of the test's name, so it must be unique and made of characters GoogleTest
// accepts there, which excludes spaces.
struct FormatCase {
    const char* name;
    std::string text;
    const char* expected;
};

// GoogleTest finds this overload by argument type and prints the case name in reports instead of
// the raw contents of the struct.
void PrintTo(const FormatCase& formatCase, std::ostream* out)
{
    *out << formatCase.name;
}

class TextFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextFormat, ParsesToTheExpectedList)
{
    EXPECT_EQ(ParseText(GetParam().text), GetParam().expected);
}

const FormatCase kFormatCases[] = {
    {"RepeatedHeaderContinuesTheSection",
     "[Setup]\nA=1\n[Other]\nB=2\n[ SETUP ]\nC=3\n", "[Setup]A=1;C=3;[Other]B=2;"},
    {"SplitsAtTheFirstEqualSign", "[S]\nName = a = b\n", "[S]Name=a = b;"},
    {"QuotedDoubleSlashStays", "[S]\nUrl = \"http://x.org\" // note\n", "[S]Url=\"http://x.org\";"},
    {"UnquotedDoubleSlashCuts", "[S]\nUrl = http://x.org\nNext=1\n", "[S]Url=http:;Next=1;"},
    {"BlockCommentJoinsAKey", "[S]\na/* note */b=1\n", "[S]ab=1;"},
    {"BlockCommentAcrossLines", "[S]\nA=1 /* one\ntwo */\nB=2\n", "[S]A=1;B=2;"},
    {"LoneQuoteKeepsCommentsForTheRestOfTheFile",
     "[S]\nA=\"open\nB=1 // kept\nC=/* kept */\n", "[S]A=\"open;B=1 // kept;C=/* kept */;"},
    {"LastLineWithoutLineEnd", "[S]\nA=1\nB=2", "[S]A=1;B=2;"},
    {"LinesBeforeTheFirstHeaderAreDropped", "Orphan=1\n[S]\nA=1\n", "[S]A=1;"},
    {"AllLineEndsAndBlankLines", "[S]\r\n\r\nA=1\rB=2\n\n \t \nC=3\r\n", "[S]A=1;B=2;C=3;"},
    {"CommentOnlyLinesAndTrailingComments",
     "// head\n[S] // the section\n  // indented\nA = 1 // one\n", "[S]A=1;"},
    {"DuplicateKeysAreKept", "[S]\nK=1\nk=2\n", "[S]K=1;k=2;"},
    {"EmptyHeaderDropsItsLines", "[]\nA=1\n[S]\nB=2\n", "[S]B=2;"},
    {"UnterminatedBlockCommentKeepsTheTextBefore", "[S]\nA=1\nB=2 /* open\nC=3\n", "[S]A=1;B=2;"},
    {"KeyWithoutValue", "[S]\nFlag\nOther =\n", "[S]Flag;Other;"},
    {"QuotesInsideAComment", "[S]\nA=1 // \"x\nB=2\n", "[S]A=1;B=2;"},
};

INSTANTIATE_TEST_SUITE_P(Profile, TextFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReadOneLine, TakesOneTrimmedLineAndReportsTheBytesConsumed)
{
    // A null line means that the text is not compared, either because the call fails or because
    // the line is too long to spell out.
    struct Case {
        std::string data;
        DWORD result;
        const char* line;
        unsigned long consumed;
    };
    // The consumed count covers trimmed blanks and the line end: "  a b \t\r\n" is 2 + 3 + 2 + 2 =
    // 9 bytes. A NUL ends the data, so "a\0b\n" holds no complete line. A 4096-byte buffer takes
    // 4095 characters and the terminator. Trimming comes before that limit is applied, so 4095
    // characters with two blanks on either side still fit and consume 2 + 4095 + 2 + 1 = 4100.
    const Case cases[] = {
        {"  a b \t\r\nnext", 0, "a b", 9},
        {"a\rb\nnext", 0, "a\rb", 4},  // a lone CR is an ordinary byte
        {"\r\n", 0, "", 2},
        {"partial", 259, nullptr, 0},
        {std::string("a\0b\n", 4), 259, nullptr, 0},
        {std::string(4095, 'x') + "\r\n", 0, nullptr, 4097},
        {std::string(4096, 'x') + "\r\n", 14, nullptr, 0},
        {"  " + std::string(4095, 'x') + "  \n", 0, nullptr, 4100},
    };
    TestProfile profile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 20));
        std::vector<char> line(4096, '?');
        // Capacity goes in as the buffer size and comes back as the bytes consumed, so it has to
        // be set again before every call.
        unsigned long capacity = 4096;
        ASSERT_EQ(profile.ReadOneLine(c.data.c_str(), line.data(), &capacity), c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(capacity, c.consumed);
        if (c.line != nullptr) {
            EXPECT_STREQ(line.data(), c.line);
        }
    }
    char line[8];
    unsigned long zero = 0;
    unsigned long capacity = sizeof line;
    EXPECT_EQ(profile.ReadOneLine("a\n", line, &zero), 87u);
    EXPECT_EQ(profile.ReadOneLine(nullptr, line, &capacity), 87u);
    EXPECT_EQ(profile.ReadOneLine("a\n", line, nullptr), 87u);
}

TEST(IsSection, NeedsBracketsAtBothEnds)
{
    // Blanks around the brackets are ignored. An empty "[]" passes here as a header; that its
    // lines are dropped is decided later, in parsing.
    TestProfile profile;
    EXPECT_TRUE(profile.IsSection("[S]"));
    EXPECT_TRUE(profile.IsSection("  [S] "));
    EXPECT_TRUE(profile.IsSection("[]"));
    EXPECT_FALSE(profile.IsSection("[S"));
    EXPECT_FALSE(profile.IsSection("S]"));
    EXPECT_FALSE(profile.IsSection("["));
    EXPECT_FALSE(profile.IsSection(nullptr));
}

using Loading = ProfileFiles;

TEST_F(Loading, CreateLoadsTheFileAndItsDefinedStrings)
{
    // The value is stored with its placeholder, and GetString replaces %Name% from the second
    // file, without the quotes around World.
    TestProfile& profile = Load("[S]\nA=%Name%\n", "[STRINGS]\n%Name%=\"World\"\n");
    EXPECT_TRUE(profile.IsLoaded());
    EXPECT_TRUE(profile.IsDefinedLoaded());
    EXPECT_EQ(std::string(profile.Path()), Machine(m_directory / "main.zni"));
    char buffer[32];
    EXPECT_EQ(profile.GetString("S", "A", buffer, sizeof buffer, false), 0u);
    EXPECT_STREQ(buffer, "World");
}

TEST_F(Loading, AMissingFileGivesAnEmptyProfileAndCreateStillSucceeds)
{
    TestProfile profile;
    const std::string missing = Machine(m_directory / "missing.zni");
    // Create returns 0 even though nothing was read, so a caller has to ask IsLoaded. LoadFile is
    // the call that reports the missing file.
    EXPECT_EQ(profile.Create(missing.c_str(), nullptr), 0u);
    EXPECT_FALSE(profile.IsLoaded());
    CSectionList list;
    EXPECT_EQ(profile.LoadFile(missing.c_str(), &list), 2u);
    EXPECT_EQ(profile.LoadFile("", &list), 87u);
    char buffer[16];
    EXPECT_EQ(profile.GetString("S", "A", buffer, sizeof buffer, false), 13u);
    EXPECT_EQ(profile.GetSectionName(buffer, sizeof buffer, true), 13u);

    // Without the main file the defined-strings file is not read either.
    const std::string defined = Write("defined.dat", "[STRINGS]\n%A%=1\n");
    profile.Create(missing.c_str(), defined.c_str());
    EXPECT_FALSE(profile.IsDefinedLoaded());
}

TEST_F(Loading, ReloadForgetsWhatWasLoaded)
{
    TestProfile& profile = Load("[Old]\nA=1\n");
    const std::string next = Write("next.zni", "[New]\nB=2\n");
    EXPECT_EQ(profile.Reload(next.c_str(), nullptr), 0u);
    EXPECT_EQ(Dump(profile.Sections()), "[New]B=2;");
    // Reloading from a missing file also succeeds, but it still discards the sections loaded
    // before.
    EXPECT_EQ(profile.Reload(Machine(m_directory / "missing").c_str(), nullptr), 0u);
    EXPECT_FALSE(profile.IsLoaded());
    EXPECT_EQ(Dump(profile.Sections()), "");
}

TEST_F(Loading, AByteOrderMarkAtTheStartIsSkipped)
{
    // The same three bytes inside a value are ordinary text; they are skipped just at the start of
    // the file.
    TestProfile& profile = Load("\xEF\xBB\xBF[First]\r\nA=1\r\n[Second]\r\nB=\xEF\xBB\xBF\r\n");
    EXPECT_EQ(Dump(profile.Sections()), "[First]A=1;[Second]B=\xEF\xBB\xBF;");
}

TEST_F(Loading, GetSectionNameInBothForms)
{
    TestProfile& profile = Load("[Setup]\n[Dialog]\n[End]\n");
    char buffer[32];
    EXPECT_EQ(profile.GetSectionName(buffer, sizeof buffer, true), 0u);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"Setup", "Dialog", "End"}));

    EXPECT_EQ(profile.GetSectionName(buffer, sizeof buffer, false), 0u);
    // The spaced form fills the rest of the buffer with blanks: 16 characters of names, 15 spaces
    // and the terminator make 32.
    EXPECT_EQ(std::string(buffer), "Setup Dialog End" + std::string(31 - 16, ' '));

    // "Setup\0Dialog\0End\0" and the closing empty string need 18 bytes.
    EXPECT_EQ(profile.GetSectionName(buffer, 16, true), 14u);
    EXPECT_EQ(profile.GetSectionName(buffer, 17, true), 14u);
    EXPECT_EQ(profile.GetSectionName(buffer, 18, true), 0u);
    // The spaced form is refused at 17 bytes as well, although 16 characters and a terminator come
    // to 17.
    EXPECT_EQ(profile.GetSectionName(buffer, 17, false), 14u);
    EXPECT_EQ(profile.GetSectionName(nullptr, 18, true), 87u);
}

TEST_F(Loading, GetAllKeyBuildsEntriesWithDefinedStrings)
{
    // The doubled backslash puts a backslash and an n into the file, and GetAllKey turns the pair
    // into a real line feed. Here the placeholder is defined by a [STRINGS] section in the main
    // file itself.
    TestProfile& profile = Load("[S]\nGreeting = Hello %Who%\\nBye\nFlag\nCount = 3\n[STRINGS]\n%Who% = you\n");
    char buffer[64];
    EXPECT_EQ(profile.GetAllKey("s", buffer, sizeof buffer, false), 0u);
    EXPECT_EQ(SplitList(buffer),
              (std::vector<std::string>{"Greeting = Hello you\nBye", "Flag", "Count = 3"}));
    // With the last argument true, keys without a value are left out, so Flag disappears.
    EXPECT_EQ(profile.GetAllKey("S", buffer, sizeof buffer, true), 0u);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"Greeting = Hello you\nBye", "Count = 3"}));

    // The first entry takes 25 bytes with its terminator and Flag 5, so 30 bytes are used up
    // before Count = 3 and the closing empty string.
    EXPECT_EQ(profile.GetAllKey("S", buffer, 30, false), 14u);
    EXPECT_EQ(profile.GetAllKey("Missing", buffer, sizeof buffer, false), 13u);
    EXPECT_EQ(profile.GetAllKey("S", buffer, 0, false), 87u);
    EXPECT_EQ(profile.GetAllKey(nullptr, buffer, sizeof buffer, false), 87u);
}

}  // namespace

/*
 * Exercises the in-memory list of sections and lines on its own: adding, finding, changing,
 * deleting and saving records. Sections form one doubly linked chain and each section holds a
 * chain of lines, so the tests check the order through Sections and Keys and the back links
 * directly. Names and keys are matched without regard to case but keep the spelling they were
 * first stored with. Most tests touch no file; the last one writes the list out and sends the text
 * back through the profile's own parser.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "profile/section_list.h"
#include "profile_fixture.h"

// Names and keys hold 255 bytes and a terminator, values 4095. The cutting tests below rely on the
// 255, and code that depends on the layout needs value to stay ahead of key.
static_assert(sizeof(SECTION_LIST::name) == 256);
static_assert(sizeof(LINE_LIST::value) == 4096);
static_assert(sizeof(LINE_LIST::key) == 256);
static_assert(offsetof(LINE_LIST, value) < offsetof(LINE_LIST, key));

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an empty list.
class SectionList : public ::testing::Test {
protected:
    CSectionList m_list;
};

TEST_F(SectionList, AddSectionTrimsAndMergesNamesWithoutRegardToCase)
{
    SECTION_LIST* setup = m_list.AddSection("Setup");
    // Brackets, quotes and blanks around a name are stripped before the lookup, so both spellings
    // return the existing record, and its name stays "Setup". A name with nothing left after
    // stripping, such as "[ ]", gives null.
    EXPECT_EQ(m_list.AddSection("[ SETUP ]"), setup);
    EXPECT_EQ(m_list.AddSection(" \"setup\" "), setup);
    EXPECT_STREQ(setup->name, "Setup");
    EXPECT_EQ(setup->tag, 1);
    EXPECT_EQ(m_list.AddSection(""), nullptr);
    EXPECT_EQ(m_list.AddSection("[ ]"), nullptr);
    EXPECT_EQ(m_list.AddSection(nullptr), nullptr);
    EXPECT_EQ(Sections(m_list), std::vector<std::string>{"Setup"});
}

TEST_F(SectionList, AddSectionPlacesAfterTheNamedSectionOrAtTheEnd)
{
    m_list.AddSection("A");
    m_list.AddSection("C");
    // The second name is the section to insert behind. When it is not found, as with "missing",
    // the new section goes to the end.
    m_list.AddSection("B", "a");
    m_list.AddSection("D", "missing");
    EXPECT_EQ(Sections(m_list), (std::vector<std::string>{"A", "B", "C", "D"}));
    SECTION_LIST* b = m_list.FindSection("b");
    EXPECT_STREQ(b->previous->name, "A");
    // Inserting in the middle has to repair the back link of the following section too, not just
    // the forward chain.
    EXPECT_STREQ(b->next->previous->name, "B");
}

TEST_F(SectionList, AddLineSplitsAtTheFirstEqualSign)
{
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // Blanks are trimmed around the key and the value but kept inside them, and quotes and // stay
    // because comments are not handled at this level. "JustAKey" and "Empty =" both end with an
    // empty value, so the list does not record whether there was an equal sign.
    const Case cases[] = {
        {"Name = a = b", "Name", "a = b"},
        {"\tKey\t=\tvalue with  spaces \t", "Key", "value with  spaces"},
        {"JustAKey", "JustAKey", ""},
        {"Empty =", "Empty", ""},
        {"Quoted = \"x // y\"", "Quoted", "\"x // y\""},
    };
    SECTION_LIST* section = m_list.AddSection("S");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LINE_LIST* line = m_list.AddLine(section, c.text);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line->key, c.key);
        EXPECT_STREQ(line->value, c.value);
        EXPECT_EQ(line->section, section);
    }
}

TEST_F(SectionList, AddLineRefusesMissingSectionOrText)
{
    m_list.AddSection("S");
    EXPECT_EQ(m_list.AddLine("Missing", "k=v"), nullptr);
    EXPECT_EQ(m_list.AddLine("", "k=v"), nullptr);
    EXPECT_EQ(m_list.AddLine("S", ""), nullptr);
    EXPECT_EQ(m_list.AddLine("S", nullptr), nullptr);
    // A bare nullptr would fit both the name and the record overload, so the cast picks one.
    EXPECT_EQ(m_list.AddLine(static_cast<SECTION_LIST*>(nullptr), "k=v"), nullptr);
    EXPECT_NE(m_list.AddLine("s", "k=v"), nullptr);
}

TEST_F(SectionList, AddLineReplacesOrInsertsAfterAKey)
{
    m_list.AddSection("S");
    m_list.AddLine("S", "A=1");
    m_list.AddLine("S", "C=3");
    m_list.AddLine("S", "A=duplicate");
    // The lines stand as A, C, A here. The anchor "a" matches the first A, which gives A, B, C, A;
    // the unknown anchor then sends E to the end.
    m_list.AddLine("S", "B=2", false, "a");
    m_list.AddLine("S", "E=5", false, "missing");
    // With replace set, the matching line gets the new value in place and keeps its key as "C". F
    // has no match, so the same flag appends it.
    LINE_LIST* replaced = m_list.AddLine("S", "c = three", true);
    EXPECT_STREQ(replaced->value, "three");
    m_list.AddLine("S", "F=6", true);
    EXPECT_EQ(Keys(m_list, "S"), (std::vector<std::string>{"A", "B", "C", "A", "E", "F"}));
    SECTION_LIST* section = m_list.FindSection("S");
    for (LINE_LIST* line = section->lines; line->next != nullptr; line = line->next)
        EXPECT_EQ(line->next->previous, line);
}

TEST_F(SectionList, FindKeyCountsMatchingLinesFromZero)
{
    SECTION_LIST* section = m_list.AddSection("S");
    m_list.AddLine(section, "K=first");
    m_list.AddLine(section, "Other=x");
    m_list.AddLine(section, "K=second");
    // With a key, the index counts matching lines; without one, it is the position among all lines
    // of the section. So K with index 1 is the third line, while plain index 1 is Other.
    EXPECT_STREQ(m_list.FindKey(section, "k", 1)->value, "second");
    EXPECT_EQ(m_list.FindKey(section, "k", 2), nullptr);
    EXPECT_EQ(m_list.FindKey(section, "k", -1), nullptr);
    EXPECT_STREQ(m_list.FindKey(section, 1)->key, "Other");
    EXPECT_EQ(m_list.FindKey(section, 3), nullptr);
    EXPECT_EQ(m_list.FindKey(section, -1), nullptr);
    EXPECT_EQ(m_list.FindSection(nullptr), section);
}

TEST_F(SectionList, GetValueCutsAtTheBufferWithoutSplittingACharacter)
{
    m_list.SetValue("S", "K", "ab\xC3\xA9z");  // "abéz"
    char buffer[8];
    ASSERT_TRUE(m_list.GetValue("s", "k", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ab\xC3\xA9z");
    // Four bytes leave room for three and the terminator, which would end in the middle of the
    // two-byte é, so the cut moves back to "ab". Five bytes take the whole é. The call returns
    // true for a shortened value as well, so the caller is not told about the cut.
    ASSERT_TRUE(m_list.GetValue("S", "K", buffer, 4));
    EXPECT_STREQ(buffer, "ab");
    ASSERT_TRUE(m_list.GetValue("S", "K", buffer, 5));
    EXPECT_STREQ(buffer, "ab\xC3\xA9");
    EXPECT_FALSE(m_list.GetValue("S", "missing", buffer, sizeof buffer));
    EXPECT_FALSE(m_list.GetValue("missing", "K", buffer, sizeof buffer));
}

TEST_F(SectionList, SetValueOverwritesTheIndexedLineOrAddsOne)
{
    EXPECT_TRUE(m_list.SetValue("New", "K", "1"));
    // Index 1 names a second K that does not exist yet, so a line is added. Index 0 then
    // overwrites the first and leaves its key as "K".
    EXPECT_TRUE(m_list.SetValue("New", "K", "2", 1));
    EXPECT_TRUE(m_list.SetValue("New", "k", "changed", 0));
    EXPECT_TRUE(m_list.SetValue("New", "Flag", ""));
    // Key and value arrive separately and are not split again, so the equal sign stays in the key.
    // The setters of the profile refuse such a key, because it would not survive being read from a
    // file.
    EXPECT_TRUE(m_list.SetValue("New", "a=b", "c"));
    EXPECT_EQ(Keys(m_list, "New"), (std::vector<std::string>{"K", "K", "Flag", "a=b"}));
    char buffer[16];
    m_list.GetValue("New", "K", buffer, sizeof buffer, 0);
    EXPECT_STREQ(buffer, "changed");
    m_list.GetValue("New", "K", buffer, sizeof buffer, 1);
    EXPECT_STREQ(buffer, "2");
    EXPECT_FALSE(m_list.SetValue("", "K", "v"));
    EXPECT_FALSE(m_list.SetValue("S", "", "v"));
}

TEST_F(SectionList, NamesAndKeysAreCutAt255BytesOnACharacterBoundary)
{
    const std::string longName(254, 'n');
    // 254 letters and the two bytes of é make 256, one over the limit, so the whole é is dropped
    // and 254 bytes remain. Lookups cut the name they are given in the same way, which is why the
    // full name still finds the section.
    const std::string name = longName + "\xC3\xA9" + "tail";  // the é straddles the limit
    SECTION_LIST* section = m_list.AddSection(name.c_str());
    EXPECT_EQ(std::string(section->name), longName);
    EXPECT_EQ(m_list.FindSection(name.c_str()), section);

    const std::string key(300, 'k');
    LINE_LIST* line = m_list.AddLine(section, (key + "=v").c_str());
    EXPECT_EQ(std::strlen(line->key), 255u);
    EXPECT_EQ(m_list.FindKey(section, key.c_str(), 0), line);
}

TEST_F(SectionList, GetAllKeyListsKeysOrReportsTheSizeNeeded)
{
    m_list.SetValue("S", "One", "1");
    m_list.SetValue("S", "Two", "");
    m_list.AddSection("Empty");
    char buffer[16];
    // Length is the buffer size going in and the bytes of the list coming out, without the closing
    // empty string: "One" and "Two" with their terminators make 8.
    unsigned long length = sizeof buffer;
    unsigned long count = 99;
    EXPECT_EQ(m_list.GetAllKey("s", buffer, &length, &count), 0u);
    EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(count, 2u);

    // The list needs 9 bytes with its closing terminator. The reported length is still 8 without
    // it, so a retry must add one byte. Count is 1, since One alone leaves room for the closing
    // byte, and the buffer is zeroed so that no partial list remains.
    length = 8;  // no room for the closing empty string
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(m_list.GetAllKey("S", buffer, &length, &count), 14u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));

    length = sizeof buffer;
    EXPECT_EQ(m_list.GetAllKey("Empty", buffer, &length, nullptr), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(m_list.GetAllKey("Missing", buffer, &length, &count), 13u);
    EXPECT_EQ(m_list.GetAllKey("S", buffer, nullptr, &count), 87u);
    EXPECT_EQ(m_list.GetAllKey(nullptr, buffer, &length, &count), 87u);
}

TEST_F(SectionList, DeletionsUnlinkAndKeepTheRestInOrder)
{
    for (const char* name : {"A", "B", "C"}) {
        m_list.SetValue(name, "K1", "1");
        m_list.SetValue(name, "K2", "2");
        m_list.SetValue(name, "K3", "3");
    }
    EXPECT_TRUE(m_list.DeleteSection("b"));
    EXPECT_FALSE(m_list.DeleteSection("b"));
    EXPECT_EQ(Sections(m_list), (std::vector<std::string>{"A", "C"}));
    // Removing the middle section must join its neighbours in both directions; Sections follows
    // the forward links alone.
    EXPECT_EQ(m_list.FindSection("C")->previous, m_list.FindSection("A"));

    EXPECT_TRUE(m_list.DeleteLine("A", "k2"));
    EXPECT_FALSE(m_list.DeleteLine("A", "k2"));
    EXPECT_EQ(Keys(m_list, "A"), (std::vector<std::string>{"K1", "K3"}));
    EXPECT_TRUE(m_list.DeleteLine("A", "K1"));
    EXPECT_EQ(Keys(m_list, "A"), std::vector<std::string>{"K3"});

    // DeleteLineList removes the given line and all lines after it: starting at K2, K3 goes as
    // well and K1 is left.
    m_list.DeleteLineList(m_list.FindKey(m_list.FindSection("C"), 1));
    EXPECT_EQ(Keys(m_list, "C"), std::vector<std::string>{"K1"});
    // The section itself stays, with no lines, so it can still be found and filled again.
    EXPECT_TRUE(m_list.DeleteAllLines("C"));
    EXPECT_EQ(m_list.FindSection("C")->lines, nullptr);
    EXPECT_FALSE(m_list.DeleteAllLines("Missing"));

    // Appending after deletions still lands at the end of the section.
    m_list.SetValue("C", "New", "1");
    m_list.SetValue("C", "Newer", "2");
    EXPECT_EQ(Keys(m_list, "C"), (std::vector<std::string>{"New", "Newer"}));

    m_list.ClearAll();
    EXPECT_EQ(m_list.FindSection(nullptr), nullptr);
}

// Lookups and appends go through an index beside the records; every
// deletion has to keep it true.
TEST_F(SectionList, AppendsAndLookupsFollowDeletions)
{
    for (const char* key : {"K1", "K2", "K3"})
        m_list.AddLine(m_list.AddSection("A"), key);
    EXPECT_TRUE(m_list.DeleteLine("A", "K3"));
    // K3 was the last line. The end of the section has to move back to K2, or K4 would be attached
    // to a deleted record.
    m_list.AddLine("A", "K4");
    m_list.DeleteLineList(m_list.FindKey(m_list.FindSection("A"), "K2"));
    m_list.AddLine("A", "K5");
    EXPECT_EQ(Keys(m_list, "A"), (std::vector<std::string>{"K1", "K5"}));

    m_list.AddSection("B");
    m_list.AddSection("C");
    // C is the last section, so the end of the section chain has to fall back to B before D is
    // added.
    EXPECT_TRUE(m_list.DeleteSection("c"));
    EXPECT_EQ(m_list.FindSection("C"), nullptr);
    SECTION_LIST* d = m_list.AddSection("D");
    EXPECT_STREQ(d->previous->name, "B");
    // The deleted name must not be found again through the index: this makes a new record at the
    // end, spelled "c" and without the old lines.
    SECTION_LIST* c = m_list.AddSection("c");
    EXPECT_EQ(m_list.FindSection("C"), c);
    EXPECT_EQ(c->previous, d);
    EXPECT_EQ(c->lines, nullptr);
    m_list.AddSection("E", "D");
    // The anchor matches the new name itself, which is not in the list yet, so it counts as
    // missing and F goes to the end.
    m_list.AddSection("F", "f");
    EXPECT_EQ(Sections(m_list), (std::vector<std::string>{"A", "B", "D", "E", "c", "F"}));

    // A section record of another list is appended to by walking it.
    CSectionList other;
    SECTION_LIST* foreign = other.AddSection("A");
    other.AddLine(foreign, "X");
    // This list has a section A of its own, so the line must follow the record passed in and not
    // its name.
    m_list.AddLine(foreign, "Y");
    EXPECT_EQ(Keys(other, "A"), (std::vector<std::string>{"X", "Y"}));

    // Clearing has to empty the index together with the records; the lower-case "a" shown
    // afterwards proves that the old record is gone.
    m_list.ClearAll();
    EXPECT_EQ(m_list.FindSection("A"), nullptr);
    m_list.AddLine(m_list.AddSection("a"), "K");
    EXPECT_EQ(Dump(m_list), "[a]K;");
}

TEST_F(SectionList, SaveFileWritesAListThatReadsBackTheSame)
{
    m_list.SetValue("Setup", "Title", "\"A // B\"");
    m_list.SetValue("Setup", "Flag", "");
    m_list.SetValue("Setup", "Flag", "", 1);
    m_list.SetValue("Other", "Size", "10,20");

    // std::tmpfile opens the stream in binary update mode, so the CR LF pairs are compared exactly
    // as written.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(m_list.SaveFile(file), 0u);
    // A stream that was written to must be repositioned before it is read.
    std::rewind(file);
    std::string written;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        written += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(written,
              "[Setup]\r\nTitle = \"A // B\"\r\nFlag\r\nFlag\r\n\r\n"
              "[Other]\r\nSize = 10,20\r\n\r\n");

    TestProfile profile;
    std::string processed(written.size() * 2 + 1, '\0');
    // The written text already ends with a line end, so none is added here. The quotes around A //
    // B keep the comment removal from cutting the title.
    profile.ProcessData(written.c_str(), processed.data(), static_cast<unsigned long>(written.size()));
    CSectionList readBack;
    profile.Parsing(processed.c_str(), &readBack);
    EXPECT_EQ(Sections(readBack), Sections(m_list));
    EXPECT_EQ(Keys(readBack, "Setup"), Keys(m_list, "Setup"));
    EXPECT_STREQ(readBack.FindKey(readBack.FindSection("Setup"), "Title", 0)->value,
                 "\"A // B\"");
    EXPECT_EQ(m_list.SaveFile(nullptr), 87u);
}

}  // namespace

/*
 * Checks how a key tree is written to a dump file and how such a file is loaded back. A round trip
 * plants keys, saves them, deletes the tree and loads the file; without the deletion the old
 * values would satisfy the checks by themselves. Other tests write the file by hand to feed in
 * lines that saving would not produce. Since saving refuses an existing file, a test that expects
 * a save to the shared path to succeed must start without one. Omissions are gathered in a set, so
 * the order in which they are told does not matter.
 */
#include "registry/registry.h"

#include "machine/paths.h"
#include "machine_root_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <string>

namespace {

constexpr const char* kDumpFile = "C:\\dump.reg";

class DumpFileTest : public MachineRootTest {
protected:
    // Binary mode keeps each "\r\n" as it stands, so the exact comparisons hold on any host. A
    // file that cannot be opened reads as an empty string.
    static std::string ReadDump()
    {
        std::ifstream in(machine::ToHostPath(kDumpFile), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void WriteDump(const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before a test loads it.
        std::ofstream(machine::ToHostPath(kDumpFile), std::ios::binary) << text;
    }

    // Plants values that SetValue cannot: other types, empty names, data with zero bytes. A failed
    // ASSERT_EQ leaves only this helper, and the calling test goes on.
    static void SetRaw(HKEY root, const char* path, const char* name, uint32_t type,
                       const std::string& data)
    {
        MKEY key = nullptr;
        ASSERT_EQ(MachineRegCreateKey(root, path, &key), 0u);
        EXPECT_EQ(MachineRegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())), 0u);
        MachineRegCloseKey(key);
    }

    // Hands back only the error: 2 for a missing value, 87 for one that exists but is not text.
    static uint32_t ReadResult(HKEY root, const char* path, const char* name)
    {
        char buffer[4096];
        return CRegistry::GetValue(path, name, buffer, root, sizeof buffer);
    }
};

TEST_F(DumpFileTest, SaveWritesParentsBeforeSubkeysInTheFileFormat)
{
    const HKEY hkcu = HKEY_CURRENT_USER;
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane", "Name", "Printer", hkcu), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane", "Count", 42u, hkcu), 0u);
    SetRaw(hkcu, "Software\\Korvane", "Blob", MREG_BINARY, "\x01\x02");
    // The explicit length is needed, because the string would otherwise end at the first zero byte
    // and hold only "a".
    SetRaw(hkcu, "Software\\Korvane", "Multi", MREG_MULTI_SZ, std::string("a\0b\0", 4));
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane\\Sub", "Path", "C:\\new\\rates", hkcu), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane\\Sub\\Empty\\Leaf", "Web", "http://x/y", hkcu), 0u);

    ASSERT_EQ(CRegistry::SaveToFile("Software\\Korvane", kDumpFile, hkcu), 0u);
    // The order of lines is part of the check. Backslashes are written singly, 42 becomes
    // 0000002a, and "Multi" gets no line as its type is not carried. "Empty" exists only as the
    // parent of "Leaf", yet it has its own section.
    EXPECT_EQ(ReadDump(),
              "[HKEY_CURRENT_USER\\Software\\Korvane]\r\n"
              "\"Name\"=\"Printer\"\r\n"
              "\"Count\"=dword:0000002a\r\n"
              "\"Blob\"=hex:\r\n"
              "[HKEY_CURRENT_USER\\Software\\Korvane\\Sub]\r\n"
              "\"Path\"=\"C:\\new\\rates\"\r\n"
              "[HKEY_CURRENT_USER\\Software\\Korvane\\Sub\\Empty]\r\n"
              "[HKEY_CURRENT_USER\\Software\\Korvane\\Sub\\Empty\\Leaf]\r\n"
              "\"Web\"=\"http://x/y\"\r\n");
}

TEST_F(DumpFileTest, SavedTreeLoadsBackAsItWas)
{
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    // If loading decoded escapes, "\n" and "\t" in this path would come back as a line break and a
    // tab. The next value would likewise show any expansion of %TEMP%.
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane", "Dest_Dir", "C:\\new\\tab", hklm), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane", "Percent", "%TEMP% 100%", hklm), 0u);
    // The quotes around "hi" close and reopen the quoted text, so the "//" falls inside quotes and
    // must not start a comment.
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane", "Quoted", "say \"hi\" // not a comment", hklm), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\Korvane\\Items\\1", "Setup_Type", 0xFFFFFFFFu, hklm), 0u);
    SetRaw(hklm, "Software\\Korvane", "Blob", MREG_BINARY, "\x01");

    ASSERT_EQ(CRegistry::SaveToFile("Software\\Korvane", kDumpFile, hklm), 0u);
    ASSERT_EQ(CRegistry::DeleteKey("Software\\Korvane", false, hklm), 0u);
    ASSERT_EQ(CRegistry::LoadFromFile(kDumpFile), 0u);

    EXPECT_EQ(Text(hklm, "Software\\Korvane", "Dest_Dir"), "C:\\new\\tab");
    EXPECT_EQ(Text(hklm, "Software\\Korvane", "Percent"), "%TEMP% 100%");
    EXPECT_EQ(Text(hklm, "Software\\Korvane", "Quoted"), "say \"hi\" // not a comment");
    EXPECT_EQ(Number(hklm, "Software\\Korvane\\Items\\1", "Setup_Type"), 0xFFFFFFFFu);
    // A value present as raw bytes would give 87 from the type check; 2 shows that it is really
    // absent.
    EXPECT_EQ(ReadResult(hklm, "Software\\Korvane", "Blob"), 2u) << "the hex marker writes nothing";
}

// Saves a key with a sink that collects what was left out, as
// "<key>" for a whole key and "<key>|<value>" for one value.
uint32_t SaveCollecting(const char* path, HKEY root, std::set<std::string>& omitted)
{
    // A null `value` stands for a whole key. The record holds bare pointers, so its text is copied
    // into strings during the call.
    return CRegistry::SaveToFile(path, kDumpFile, root, [&omitted](const CRegistry::DumpOmission& o) {
        omitted.insert(o.value ? std::string(o.key) + "|" + o.value : std::string(o.key));
    });
}

TEST_F(DumpFileTest, ValuesTheFileCannotHoldAreLeftOutAndSaid)
{
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    // Written as it is, the second half of this text would become a section line of its own, and
    // loading would then work on "Software\Evil".
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "Break", "one\r\n[HKEY_LOCAL_MACHINE\\Software\\Evil]", hklm), 0u);
    // The single inner quote would leave the line's text with three quotes, the last one open.
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "OddQuote", "5\" disk", hklm), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "a=b", "equals in the name", hklm), 0u);
    // Here the inner quote closes the text before the "//", which would then stand outside quotes
    // and read as a comment.
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "Comment", "a\" // \"b", hklm), 0u);
    // With quotes, name and equals sign the line has 4090 + 9 = 4099 bytes, past the limit of
    // 4095.
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "Long", std::string(4090, 'l').c_str(), hklm), 0u);
    // 5000 bytes exceed the 4096-byte data buffer of EnumValue, so this value already fails at
    // reading.
    SetRaw(hklm, "Software\\K", "Longer", MREG_SZ, std::string(5000, 'l'));
    // A good value planted after the bad ones: it must still be written, and its "//" is harmless
    // inside quotes.
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "Web", "http://after", hklm), 0u);
    // A section name stands outside quotes, so "//" in it rules out the whole key. Only the key is
    // told, with no entry for its value.
    ASSERT_EQ(CRegistry::SetValue("Software\\K\\http://x", "X", "y", hklm), 0u);

    std::set<std::string> omitted;
    EXPECT_EQ(SaveCollecting("Software\\K", hklm, omitted), 13u);
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\K";
    EXPECT_EQ(omitted, (std::set<std::string>{key + "|Break", key + "|OddQuote", key + "|a=b", key + "|Comment",
                                              key + "|Long", key + "|Longer", key + "\\http://x"}));
    EXPECT_EQ(ReadDump(), "[HKEY_LOCAL_MACHINE\\Software\\K]\r\n\"Web\"=\"http://after\"\r\n");
    ASSERT_EQ(CRegistry::DeleteKey("Software\\K", false, hklm), 0u);
    ASSERT_EQ(CRegistry::LoadFromFile(kDumpFile), 0u);
    EXPECT_EQ(Text(hklm, "Software\\K", "Web"), "http://after");
    EXPECT_FALSE(KeyExists(hklm, "Software\\Evil"));
}

// Every value type with empty, quoted and bracketed names and data, in keys
// with brackets in their names: what the file carries comes back exactly,
// text and numbers it cannot carry are said, the rest is the format's.
TEST_F(DumpFileTest, RoundTripKeepsOrSaysWhatItCannotKeep)
{
    // kOmitted rows must be gone and told to the sink; kNotCarried rows must be gone without being
    // told, since their types are outside the format.
    enum Outcome { kKept, kOmitted, kNotCarried };
    struct Case {
        const char* key;
        const char* name;
        uint32_t type;
        std::string data;
        Outcome outcome;
    };
    // The length of 4 keeps the zero bytes. These are the stored bytes of the numbers 1 and
    // 0xFFFFFFFF.
    const std::string one("\x01\x00\x00\x00", 4), all("\xff\xff\xff\xff", 4);
    const Case cases[] = {
        {"Software\\RT", "Text", MREG_SZ, "hello", kKept},
        {"Software\\RT", "Empty", MREG_SZ, "", kKept},
        {"Software\\RT", "", MREG_SZ, "the default", kKept},
        {"Software\\RT", "Blanks", MREG_SZ, "  inside quotes  ", kKept},
        {"Software\\RT", "Inner \"quoted\" name", MREG_SZ, "say \"hi\" there", kKept},
        {"Software\\RT", "[bracketed]", MREG_SZ, "[value]", kKept},
        {"Software\\RT", "QuotedText", MREG_SZ, "\"quoted\"", kOmitted},
        {"Software\\RT", "TrailingQuote", MREG_SZ, "5 inch\"\"", kOmitted},
        {"Software\\RT", " padded ", MREG_SZ, "x", kOmitted},
        {"Software\\RT", "\"quoted name\"", MREG_SZ, "x", kOmitted},
        {"Software\\RT", "Number", MREG_DWORD, one, kKept},
        {"Software\\RT", "[n]", MREG_DWORD, all, kKept},
        {"Software\\RT", "\tn", MREG_DWORD, one, kOmitted},
        {"Software\\RT", "Blob", MREG_BINARY, "\x01\x02", kNotCarried},
        {"Software\\RT", "EmptyBlob", MREG_BINARY, "", kNotCarried},
        {"Software\\RT", "Expand", MREG_EXPAND_SZ, "%TEMP%", kNotCarried},
        {"Software\\RT", "Multi", MREG_MULTI_SZ, std::string("a\0b\0", 4), kNotCarried},
        {"Software\\RT\\Bad]Name", "In", MREG_SZ, "bracket inside", kKept},
        {"Software\\RT\\[Both]!", "", MREG_SZ, "", kKept},
        {"Software\\RT\\[Both]!\\Deeper[", "X", MREG_DWORD, one, kKept},
        {"Software\\RT\\ends]", "X", MREG_SZ, "lost", kOmitted},
        {"Software\\RT\\blank ", "X", MREG_SZ, "lost", kOmitted},
        {"Software\\RT\\a\"b", "X", MREG_SZ, "lost", kOmitted},
    };
    const HKEY hkcu = HKEY_CURRENT_USER;
    for (const Case& c : cases)
        SetRaw(hkcu, c.key, c.name, c.type, c.data);

    std::set<std::string> omitted;
    EXPECT_EQ(SaveCollecting("Software\\RT", hkcu, omitted), 13u);
    ASSERT_EQ(CRegistry::DeleteKey("Software\\RT", false, hkcu), 0u);
    // The omissions made saving return 13, but loading must give 0: what was written is readable,
    // and a bare "hex:" marker is not an error.
    EXPECT_EQ(CRegistry::LoadFromFile(kDumpFile), 0u);

    std::set<std::string> expectedOmitted;
    for (const Case& c : cases) {
        const std::string key = std::string("HKEY_CURRENT_USER\\") + c.key;
        // An omitted row below "Software\RT" is always omitted for its key's name, so the key
        // alone is expected. A row with a bad value in a good subkey would need a different rule
        // here.
        const bool wholeKey = std::string_view(c.key) != "Software\\RT";
        if (c.outcome == kOmitted)
            expectedOmitted.insert(wholeKey ? key : key + "|" + c.name);
        // 64 bytes hold the longest row of the table; longer test data needs a larger buffer.
        std::string data(64, '\0');
        uint32_t type = 0, size = static_cast<uint32_t>(data.size());
        MKEY open = nullptr;
        // `found` takes the error of the open or, if that succeeds, of the query. Omitted keys and
        // omitted values therefore both end as 2.
        uint32_t found = MachineRegOpenKey(hkcu, c.key, &open);
        if (found == 0) {
            found = MachineRegQueryValue(open, c.name, &type, data.data(), &size);
            MachineRegCloseKey(open);
        }
        if (c.outcome == kKept) {
            EXPECT_EQ(found, 0u) << c.key << " | " << c.name;
            EXPECT_EQ(type, c.type) << c.key << " | " << c.name;
            // `size` now holds the stored length, so "hello" must come back as exactly 5 bytes,
            // with no terminating zero added.
            EXPECT_EQ(data.substr(0, size), c.data) << c.key << " | " << c.name;
        } else {
            EXPECT_EQ(found, 2u) << c.key << " | " << c.name;
        }
    }
    // Comparing whole sets also catches a row that was told as omitted though it should be kept or
    // passed over silently.
    EXPECT_EQ(omitted, expectedOmitted);
}

TEST_F(DumpFileTest, KeysWhoseSectionNameIsTooLongAreSaid)
{
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    const std::string name(120, 'n');
    // With "HKEY_LOCAL_MACHINE\" in front, the first name has 19 + 14 + 120 = 153 bytes and fits.
    // The second adds 121 and reaches 274, past the limit of 255.
    const std::string fits = "Software\\Long\\" + name, tooLong = fits + "\\" + name;
    ASSERT_EQ(CRegistry::SetValue(fits.c_str(), "Kept", 1u, hklm), 0u);
    ASSERT_EQ(CRegistry::SetValue((tooLong + "\\below").c_str(), "Lost", 2u, hklm), 0u);

    std::set<std::string> omitted;
    EXPECT_EQ(SaveCollecting("Software\\Long", hklm, omitted), 13u);
    // Only the top of the lost subtree is told; "below" under it gets no entry of its own.
    EXPECT_EQ(omitted, std::set<std::string>{"HKEY_LOCAL_MACHINE\\" + tooLong});
    ASSERT_EQ(CRegistry::DeleteKey("Software\\Long", false, hklm), 0u);
    ASSERT_EQ(CRegistry::LoadFromFile(kDumpFile), 0u);
    EXPECT_EQ(Number(hklm, fits.c_str(), "Kept"), 1u);
    EXPECT_FALSE(KeyExists(hklm, tooLong.c_str()));
}

TEST_F(DumpFileTest, SaveNeverOverwritesAFile)
{
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "V", "x", HKEY_LOCAL_MACHINE), 0u);
    WriteDump("precious\r\n");
    EXPECT_EQ(CRegistry::SaveToFile("Software\\K", kDumpFile, HKEY_LOCAL_MACHINE), 80u);
    // The refusal must come before the file is opened for writing, or the old content would
    // already be gone.
    EXPECT_EQ(ReadDump(), "precious\r\n");
}

TEST_F(DumpFileTest, SaveOfAMissingKeyOrAnUnnamedRoot)
{
    EXPECT_EQ(CRegistry::SaveToFile("Software\\Missing", kDumpFile, HKEY_LOCAL_MACHINE), 2u);
    ASSERT_EQ(CRegistry::SetValue("Software\\K", "V", "x", HKEY_USERS), 0u);
    // HKEY_USERS has no root name in this format, so the save succeeds with an empty file and not
    // with an error.
    EXPECT_EQ(CRegistry::SaveToFile("Software\\K", "C:\\users.reg", HKEY_USERS), 0u);
    std::ifstream users(machine::ToHostPath("C:\\users.reg"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(users), {}), "");
}

TEST_F(DumpFileTest, LoadWritesGoodLinesAndReportsBadOnes)
{
    WriteDump(
        "; a stray first line before any section\r\n"
        "[HKEY_CURRENT_USER\\Software\\Load]\r\n"
        "\"Text\"=\"hello\"\r\n"
        "\"Spaced\" =   \"  two words  \"  \r\n"
        "\"Bad\"=qword:1\r\n"
        "a broken line\r\n"
        "\"Nine\"=dword:123456789\r\n"
        "\"Odd\"=DWORD:1x2z\r\n"
        "\"QuotedNumber\"=dword: \"ff\"\r\n"
        "\"Bytes\"=hex:01,02\r\n"
        "\"NoType\"=\r\n"
        "[Software\\NoRoot]\r\n"
        "\"A\"=\"1\"\r\n"
        "[HKEY_USERS\\Unnamed]\r\n"
        "\"B\"=\"2\"\r\n"
        "[hkey_classes_root\\.zni]\r\n"
        "\"\"=\"default value\"\r\n");
    EXPECT_EQ(CRegistry::LoadFromFile(kDumpFile), 13u) << "the first bad line's error";

    const HKEY hkcu = HKEY_CURRENT_USER;
    EXPECT_EQ(Text(hkcu, "Software\\Load", "Text"), "hello");
    EXPECT_EQ(Text(hkcu, "Software\\Load", "Spaced"), "  two words  ");
    // Nine digits overflow 32 bits: the leading 1 is shifted out and 23456789 remains.
    EXPECT_EQ(Number(hkcu, "Software\\Load", "Nine"), 0x23456789u) << "the last eight digits";
    // "1x2z" is read digit by digit as 1, 0, 2, 0.
    EXPECT_EQ(Number(hkcu, "Software\\Load", "Odd"), 0x1020u) << "non-digits count as 0";
    EXPECT_EQ(Number(hkcu, "Software\\Load", "QuotedNumber"), 0xFFu);
    for (const char* absent : {"Bad", "Bytes", "NoType", "a broken line"})
        EXPECT_EQ(ReadResult(hkcu, "Software\\Load", absent), 2u) << absent;

    // A section without a known root name lands under HKEY_LOCAL_MACHINE. "HKEY_USERS" is not a
    // known one, so it becomes an ordinary key there.
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "Software\\NoRoot", "A"), "1");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "HKEY_USERS\\Unnamed", "B"), "2");

    // The raw calls are needed because GetValue refuses the empty name of a default value. The
    // zeroed buffer ends the text even if it was stored without a terminating zero. Opening ".zni"
    // also shows that the lower-case root name was recognized.
    MKEY key = nullptr;
    char buffer[32] = {};
    uint32_t size = sizeof buffer;
    ASSERT_EQ(MachineRegOpenKey(HKEY_CLASSES_ROOT, ".zni", &key), 0u);
    EXPECT_EQ(MachineRegQueryValue(key, "", nullptr, buffer, &size), 0u);
    MachineRegCloseKey(key);
    EXPECT_STREQ(buffer, "default value");
}

TEST_F(DumpFileTest, LoadReportsAFailureInAnEarlySectionToo)
{
    WriteDump("[HKEY_LOCAL_MACHINE\\Software\\First]\r\n\"X\"=bad:1\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Last]\r\n\"Y\"=\"fine\"\r\n");
    // The good second section must not reset the error kept from the first.
    EXPECT_EQ(CRegistry::LoadFromFile(kDumpFile), 13u);
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, "Software\\Last", "Y"), "fine");
}

TEST_F(DumpFileTest, LoadOfAMissingFile)
{
    // A missing file gives its own error, distinct from the 13 of a bad line.
    EXPECT_EQ(CRegistry::LoadFromFile("C:\\missing.reg"), 2u);
}

}  // namespace

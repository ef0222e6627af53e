// Texts written for one language arrive as UTF-8 (with or without its
// byte-order mark) or in the ANSI code page of that language; inside they
// are UTF-8.
#include "profile/code_page.h"
#include "profile/profile.h"

#include "machine/paths.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct Sample {
    const char* language;
    uint16_t languageId;
    const char* utf8;
    const char* codePageBytes;
};

// A hex escape takes in all hex digits that follow it, so the German bytes are split before the
// "e"; "\xDFe" would be read as one oversized escape. The profile test below picks the Greek entry
// by index 1, so the order matters.
const Sample kSamples[] = {
    {"German", 0x0407, "Grüße aus Köln", "Gr\xFC\xDF" "e aus K\xF6ln"},
    {"Greek", 0x0408, "Καλημέρα κόσμε", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 \xEA\xFC\xF3\xEC\xE5"},
    {"Arabic", 0x0401, "مرحبا بالعالم", "\xE3\xD1\xCD\xC8\xC7 \xC8\xC7\xE1\xDA\xC7\xE1\xE3"},
    {"Japanese", 0x0411, "こんにちは世界", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x90\xA2\x8A\x45"},
};

TEST(CodePage, EachLanguageReadsInItsCodePageAndInUtf8)
{
    // The same code page is passed for code-page bytes, plain UTF-8 and UTF-8 behind a mark, and
    // all three must give one result. UTF-8 therefore has to be recognised before the code page is
    // applied, or text that is already UTF-8 would be converted twice.
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.language);
        const unsigned codePage = code_page::OfLanguage(s.languageId);
        EXPECT_EQ(code_page::ToUtf8(s.codePageBytes, codePage), s.utf8);
        EXPECT_EQ(code_page::ToUtf8(s.utf8, codePage), s.utf8);
        EXPECT_EQ(code_page::ToUtf8(std::string("\xEF\xBB\xBF") + s.utf8, codePage), s.utf8);
        // kAsStored switches conversion off, so even bytes that are not valid UTF-8 come back
        // unchanged.
        EXPECT_EQ(code_page::ToUtf8(s.codePageBytes, code_page::kAsStored), s.codePageBytes);
    }
}

TEST(CodePage, LanguagesMapToTheirCodePages)
{
    // The low ten bits of an id are the language, the rest the regional variant. 0x0401 and 0x0C01
    // are both Arabic and share 1256, but 0x0804 and 0x0404 are both Chinese and differ, so the
    // variant cannot be ignored. Id 0 falls back to 1252.
    const struct {
        uint16_t id;
        unsigned codePage;
    } cases[] = {
        {0x0409, 1252}, {0x0407, 1252}, {0x0419, 1251}, {0x0408, 1253}, {0x040D, 1255},
        {0x0401, 1256}, {0x0C01, 1256}, {0x0411, 932},  {0x0804, 936},  {0x0404, 950},
        {0x0C04, 950},  {0x0412, 949},  {0x0405, 1250}, {0x041F, 1254}, {0x0000, 1252},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_page::OfLanguage(c.id), c.codePage) << std::hex << c.id;
}

TEST(CodePage, BytesTheCodePageLacksBecomeReplacementCharacters)
{
    // 0x81 is undefined in windows-1253; a Shift_JIS lead byte at the end
    // has no trail byte.
    EXPECT_EQ(code_page::ToUtf8("a\x81" "b", 1253), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(code_page::ToUtf8("\x82\xB1\x82", 932), "こ\xEF\xBF\xBD");
}

TEST(CodePage, ATextMarkedAsUtf8KeepsItsCharactersAndLosesOnlyItsBrokenBytes)
{
    // The mark settles the encoding, so FC DF is not read as "üß" through 1252. A broken sequence
    // gives one replacement character per byte, not per sequence: ED A0 80 becomes three.
    const struct {
        const char* name;
        std::string marked;
        std::string utf8;
    } cases[] = {
        {"a stray byte", "\xEF\xBB\xBF" "Gr\xFC\xDF" "e", "Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e"},
        {"a character cut at the end", "\xEF\xBB\xBF" "K\xC3\xB6" "ln\xE3\x81", "K\xC3\xB6" "ln\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xEF\xBB\xBF" "\xED\xA0\x80" "x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "x"},
        {"an overlong slash", "\xEF\xBB\xBF" "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = code_page::ToUtf8(c.marked, code_page::OfLanguage(0x0407));
        EXPECT_EQ(text, c.utf8);
        EXPECT_TRUE(code_page::IsValidUtf8(text));
    }
}

TEST(CodePage, AProfileInALanguagesCodePageReadsAsUtf8)
{
    TempRoot root;
    const std::filesystem::path host = machine::ToHostPath("C:\\Lang_GK.str");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Create reads them.
    std::ofstream(host, std::ios::binary) << "[MESSAGES]\nHELLO=" << kSamples[1].codePageBytes << "\n";
    CProfile profile;
    // The code page has to be set before Create, which loads and converts the file.
    profile.SetCodePage(code_page::OfLanguage(0x0408));
    profile.Create("C:\\Lang_GK.str");
    char value[64] = {};
    ASSERT_EQ(profile.GetString("MESSAGES", "HELLO", value, sizeof value, false), 0u);
    EXPECT_STREQ(value, kSamples[1].utf8);
}

}  // namespace

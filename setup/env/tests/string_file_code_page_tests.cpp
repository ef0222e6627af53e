// A language's string file may be written in UTF-8 or in the language's
// code page; its texts reach every profile's message references as UTF-8,
// and a run-time change of language reads the new file in its own code page.
#include "env_fixture.h"

#include "machine/windows_version.h"

namespace {

TEST_F(EnvTest, StringFilesAreReadInTheCodePageOfTheirLanguageOrAsUtf8)
{
    const struct {
        const char* language;
        uint16_t id;
        const char* abbreviation;
        const char* utf8;
        // The same text as utf8, in the language's code page. The German literal is split after
        // \xDF because the e that follows is a hex digit and would otherwise become part of the
        // escape.
        const char* codePageBytes;
    } cases[] = {
        {"German", 0x0407, "GR", "Grüße aus Köln", "Gr\xFC\xDF" "e aus K\xF6ln"},
        {"Greek", 0x0408, "GK", "Καλημέρα κόσμε", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 \xEA\xFC\xF3\xEC\xE5"},
        {"Arabic", 0x0401, "AB", "مرحبا بالعالم", "\xE3\xD1\xCD\xC8\xC7 \xC8\xC7\xE1\xDA\xC7\xE1\xE3"},
        {"Japanese", 0x0411, "JP", "こんにちは世界",
         "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x90\xA2\x8A\x45"},
    };
    for (const auto& c : cases) {
        // The byte-order mark lands directly before the [MESSAGES] header, which still has to be
        // recognised.
        const struct {
            const char* form;
            const char* mark;
            const char* text;
        } forms[] = {{"code page", "", c.codePageBytes},
                     {"UTF-8", "", c.utf8},
                     {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF", c.utf8}};
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(c.language) + ", " + form.form);
            TearDown();
            SetUp();
            WriteFile(std::string("C:\\pkg\\data\\String\\Lang_") + c.abbreviation + ".str",
                      std::string(form.mark) + "[MESSAGES]\nMSG_HELLO=" + form.text + "\n");
            // The run starts in English, so Hello is read first and the later text can only come
            // from the file read on the change.
            machine::WriteUserLanguage(0x0409);
            // 0x0407, 0x0408 and 0x0401 are matched through their primary languages 7, 8 and 1;
            // 0x0411 has its own line.
            WriteData("[PROGRAM_LANG_INFO]\n9\n7\n8\n1\n0x0411\n[T]\nV=@MSG_HELLO@\n");
            ASSERT_TRUE(Initialize());
            std::string value;
            ASSERT_TRUE(Env().DataProfile().GetString("T", "V", value));
            EXPECT_EQ(value, "Hello");

            Env().SetLanguage(c.id, true);
            ASSERT_TRUE(Env().DataProfile().GetString("T", "V", value));
            EXPECT_EQ(value, c.utf8);
            // Read straight from the string file too, so the text is shown to be UTF-8 there and
            // not only once a reference is filled in.
            ASSERT_TRUE(Env().StringProfile().GetString("MESSAGES", "MSG_HELLO", value));
            EXPECT_EQ(value, c.utf8);
        }
    }
}

}  // namespace

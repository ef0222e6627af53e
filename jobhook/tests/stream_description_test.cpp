#include "job_stream_writer.h"
#include "stream_description.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jobhook {
namespace {

std::string Described(const std::string& text, std::string* error = nullptr)
{
    std::istringstream in(text);
    JobStreamWriter writer;
    const std::string message = WriteDescribedStream(in, writer);
    if (error != nullptr)
        *error = message;
    else
        EXPECT_EQ(message, "");
    return writer.bytes();
}

TEST(JobhookStreamDescription, WritesEveryKindOfBlock)
{
    JobStreamWriter expected;
    expected.command(StreamCommand::StartDoc, "A\n\"\x01");
    expected.command(StreamCommand::StartPage);
    expected.command(StreamCommand::EndPage, Le32(0x01020304));
    expected.command(9, std::string(3, 'z') + Le32(5));
    expected.data({{7, "ab"}, {0, std::string("\xff\x00", 2)}});
    expected.command(StreamCommand::UpdatePInfo);
    expected.command(StreamCommand::Abort, Le32(2));
    expected.command(StreamCommand::EndDoc);
    expected.raw("JUNK");
    EXPECT_EQ(Described("# a comment\n"
                        "start \"A\\n\\\"\\x01\"\n"
                        "page\n"
                        "\n"
                        "endpage 0x01020304\n"
                        "command 9 3*0x7a u32:5   # trailing comment\n"
                        "data 7 \"a\" \"b\" | 0 0xff00\n"
                        "pinfo\n"
                        "abort 2\n"
                        "end\n"
                        "raw \"JUNK\"\n"),
              expected.bytes());
}

TEST(JobhookStreamDescription, ReportsTheLineOfAMistake)
{
    const std::pair<const char*, const char*> cases[] = {
        {"start\nfly away", "line 2: unknown line 'fly'"},
        {"endpage", "line 1: 'endpage' takes 1 argument(s)"},
        {"data 0 \"open", "line 1: unterminated text"},
        {"data 0 0xABC", "line 1: bad bytes '0xABC'"},
        {"abort 4294967296", "line 1: bad number '4294967296'"},
        {"data | 0 \"x\"", "line 1: empty data record"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        Described(text, &error);
        EXPECT_EQ(error, message) << text;
    }
}

}  // namespace
}  // namespace jobhook

/*
 * Tests the text description of a job stream at two levels: WriteDescribedStream called directly
 * on strings, and the stream tool run as a child process on files, a device and a pipe. Direct
 * tests go through Described, which returns the bytes and either hands back the error message or
 * expects it to be empty. The tool tests share a fixture with a directory of its own for output
 * and messages. Both levels are held to the same limits on line and stream size.
 */
#include "child_process.h"
#include "job_stream_writer.h"
#include "staged_hook.h"
#include "stream_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace jobhook {
namespace {

using test::ChildSetup;
using test::ReadFile;
using test::RunChild;
using test::TempDir;
using test::WriteFile;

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
    // Arguments are joined into one payload: `3*0x7a` repeats a byte to give "zzz", and `u32:5`
    // adds Le32(5).
    expected.command(9, std::string(3, 'z') + Le32(5));
    // Texts side by side join, so "a" "b" becomes "ab", and the bar starts the next record. The
    // explicit length 2 keeps the zero byte, where a plain C string would end.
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
    // The numbers sit at edges. 4294967296 is one more than 32 bits hold, and 0xABC has an odd
    // digit, so it makes no whole bytes. 18446744073709551615 is the largest 64-bit count, which
    // would wrap if a size were added to it. 64 MiB is 67108864, so 40000000 bytes fit once, but
    // 40000000 + 30000000 do not: the limit applies to the running total, within a line and across
    // lines.
    const std::pair<const char*, const char*> cases[] = {
        {"start\nfly away", "line 2: unknown line 'fly'"},
        {"endpage", "line 1: 'endpage' takes 1 argument(s)"},
        {"data 0 \"open", "line 1: unterminated text"},
        {"data 0 0xABC", "line 1: bad bytes '0xABC'"},
        {"abort 4294967296", "line 1: bad number '4294967296'"},
        {"data | 0 \"x\"", "line 1: empty data record"},
        {"data 0 1073741824*0x41", "line 1: the stream would exceed its limit of 64 MiB"},
        {"data 0 18446744073709551615*0x41", "line 1: the stream would exceed its limit of 64 MiB"},
        {"raw 40000000*0\nraw 30000000*0", "line 2: the stream would exceed its limit of 64 MiB"},
        {"data 0 40000000*0x41 40000000*0x41", "line 1: the stream would exceed its limit of 64 MiB"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        Described(text, &error);
        EXPECT_EQ(error, message) << text;
    }
}

TEST(JobhookStreamDescription, RefusesOverlongLines)
{
    std::string error;
    // The keyword and quotes come on top of the full limit, so the second line is too long
    // whatever the limit is. The short line before it shows that the count of lines is right.
    Described("page\nraw \"" + std::string(kMaxDescriptionLine, 'x') + "\"\n", &error);
    EXPECT_EQ(error, "line 2: line longer than 1 MiB");
}

// The tool on inputs that are no description, in a process held to 1 GiB of
// address space: each gets a clear message and status 1.
class JobhookStreamTool : public ::testing::Test {
protected:
    int run(const std::string& description)
    {
        ChildSetup child;
        // prlimit limits itself and then executes the tool, so the test process keeps its own
        // address space.
        child.argv = {"prlimit", "--as=1073741824", JOBHOOK_STREAM_TOOL, description};
        child.stdoutPath = (dir.path() / "out").string();
        child.stderrPath = (dir.path() / "err").string();
        return RunChild(child);
    }

    std::string messages() { return ReadFile((dir.path() / "err").string()); }

    TempDir dir;
};

TEST_F(JobhookStreamTool, RefusesInputsThatAreNoDescription)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const std::string empty = (dir.path() / "empty").string();
    const std::string huge = (dir.path() / "huge").string();
    WriteFile(empty, "# nothing\n");
    // The file is tiny, but its repeat count asks for 1 GiB of data, more than the process has
    // room for.
    WriteFile(huge, "start\ndata 0 1073741824*0x41\n");
    // /dev/zero has no end and no newline, so only the limit on line length can stop the reading.
    const std::pair<std::string, std::string> cases[] = {
        {dir.path().string(), "it is a directory"},
        {empty, "the description has no blocks"},
        {"/dev/zero", "line 1: line longer than 1 MiB"},
        {huge, "line 2: the stream would exceed its limit of 64 MiB"},
        {(dir.path() / "missing").string(), "No such file or directory"},
    };
    for (const auto& [input, message] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(run(input), 1);
        EXPECT_NE(messages().find(message), std::string::npos) << messages();
        // A refused input must leave standard output empty, with no partial stream.
        EXPECT_EQ(ReadFile((dir.path() / "out").string()), "");
    }
}

TEST_F(JobhookStreamTool, HoldsAPipeToTheLimits)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO waits for the other end, so the writer needs its own thread while this one
    // starts the tool. The first line fits; the second brings the total to 80000000 bytes, over
    // the limit.
    std::thread writer([&] { WriteFile(fifo, "raw 40000000*0\nraw 40000000*0\n"); });
    const int status = run(fifo);
    writer.join();
    EXPECT_EQ(status, 1);
    EXPECT_NE(messages().find("line 2: the stream would exceed its limit of 64 MiB"), std::string::npos)
        << messages();
}

TEST_F(JobhookStreamTool, HelpNamesTheLimits)
{
    ChildSetup child;
    // Started directly, without prlimit, so this test needs no skip under AddressSanitizer.
    child.argv = {JOBHOOK_STREAM_TOOL, "--help"};
    child.stdoutPath = (dir.path() / "out").string();
    EXPECT_EQ(RunChild(child), 0);
    EXPECT_NE(ReadFile(child.stdoutPath).find("lines of at most 1 MiB, streams of at most 64 MiB"),
              std::string::npos);
}

}  // namespace
}  // namespace jobhook

// jobhook-filter as CUPS runs it: arguments, the stream from a file or
// standard input, output on standard output, status and messages.
#include "child_process.h"
#include "filter_stage.h"
#include "job_stream_writer.h"
#include "staged_hook.h"
#include "stream_description.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace jobhook::test {
namespace {

// Has to equal the hook's kStreamBufferSize: the tests below place blocks exactly at this limit or
// beyond it, and another value would move them off that edge.
constexpr size_t kBufferSize = 1024 * 1024;

// Turns a textual job description into stream bytes. A description that does not parse fails the
// test through EXPECT_EQ but does not stop it; the bytes written so far are still returned.
std::string Stream(const std::string& description)
{
    std::istringstream in(description);
    JobStreamWriter writer;
    EXPECT_EQ(WriteDescribedStream(in, writer), "");
    return writer.bytes();
}

// The status is that of WaitChild, so a filter killed by a signal shows up as 128 plus the signal
// number, not as its own exit status 1.
struct FilterRun {
    int status;
    std::string output;
    std::string messages;
};

// Stages the filter program afresh for each test. setup() names the output files and finish()
// reads them back, so finish() belongs after the child has ended. A second run in the same test
// truncates both files, and the first result must have been collected by then.
class JobhookFilterHost : public ::testing::Test {
protected:
    void SetUp() override { StageFilterProgram(dir.path(), JOBHOOK_SAMPLE_FILTER); }

    ChildSetup setup(std::vector<std::string> args)
    {
        ChildSetup child;
        child.argv = {(dir.path() / "jobhook-filter").string()};
        child.argv.insert(child.argv.end(), args.begin(), args.end());
        child.stdoutPath = (dir.path() / "out").string();
        child.stderrPath = (dir.path() / "err").string();
        return child;
    }

    FilterRun finish(int status)
    {
        return {status, ReadFile((dir.path() / "out").string()),
                ReadFile((dir.path() / "err").string())};
    }

    // Runs the filter on `stream` given on standard input.
    FilterRun run(const std::string& stream, const std::string& options = "")
    {
        const std::string input = (dir.path() / "in").string();
        WriteFile(input, stream);
        // These are the arguments CUPS gives a filter: job id, user, title, copies and options. A
        // sixth would name the job file; without it the filter reads standard input.
        ChildSetup child = setup({"12", "user", "title", "1", options});
        child.stdinPath = input;
        return finish(RunChild(child));
    }

    TempDir dir;
};

TEST_F(JobhookFilterHost, PrintsAWholeJobFromStandardInputOrAFile)
{
    const std::string stream = Stream(R"(start
                                          page
                                          data 0 "hello"
                                          endpage 0x02000010
                                          end)");
    const std::string expected =
        "%JOBHOOK-SAMPLE 1\nPAGE 1\nDATA 5 0\nhello\nENDPAGE 1 16 2\nEND 1\n";
    // Only this run passes options, yet both runs share one expected output: the options must not
    // change what is printed.
    const FilterRun piped = run(stream, "FilePrinting=1 FilePrinting2=0x10");
    EXPECT_EQ(piped.status, 0) << piped.messages;
    EXPECT_EQ(piped.output, expected);
    EXPECT_NE(piped.messages.find("INFO: Job done"), std::string::npos) << piped.messages;

    WriteFile((dir.path() / "job").string(), stream);
    const FilterRun fromFile =
        finish(RunChild(setup({"12", "user", "title", "1", "", (dir.path() / "job").string()})));
    EXPECT_EQ(fromFile.status, 0) << fromFile.messages;
    EXPECT_EQ(fromFile.output, expected);
}

TEST_F(JobhookFilterHost, CarriesTheLargestBlockThroughChunkedInput)
{
    // A file is mapped and a pipe read in 1 MiB blocks; either way the
    // bytes that complete the largest block also carry the start of the
    // next one and must be handed to the hook in pieces that fit beside it.
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    std::string expected = "%JOBHOOK-SAMPLE 1\n";
    // The middle block fills the stream buffer to the last byte: 1048576 - 16 bytes of data, 8 of
    // record header and 8 of block header. The small block before it shifts it off the input's 1
    // MiB boundaries, and the one after it shows that parsing goes on properly.
    for (auto [size, fill] : {std::pair{100ul, 'a'}, {kBufferSize - 16, 'b'}, {3 * kBufferSize / 4, 'c'}}) {
        writer.data({{0, std::string(size, fill)}});
        expected += "DATA " + std::to_string(size) + " 0\n" + std::string(size, fill) + "\n";
    }
    writer.command(StreamCommand::EndDoc);
    expected += "END 0\n";
    const std::string stream = writer.bytes();

    const FilterRun fromFile = run(stream);
    EXPECT_EQ(fromFile.status, 0) << fromFile.messages;
    // Compared inside EXPECT_TRUE, so that a failure prints a size and not megabytes of text.
    EXPECT_TRUE(fromFile.output == expected) << "output of " << fromFile.output.size() << " bytes";

    int input[2];
    // If the child inherited the write end as well, its own copy would keep the pipe open and it
    // would never see the end of its input. The copy that dup2 makes for standard input does not
    // carry the close-on-exec flag.
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);  // the child keeps only its standard input
    ChildSetup child = setup({"12", "user", "title", "1", ""});
    child.stdinFd = input[0];
    const pid_t pid = StartChild(child);
    close(input[0]);
    // Checked before the thread exists: returning from the test past a joinable std::thread would
    // call std::terminate.
    ASSERT_GT(pid, 0);
    std::thread feeder([&] {
        for (size_t at = 0; at < stream.size();) {
            const ssize_t put = write(input[1], stream.data() + at, stream.size() - at);
            if (put <= 0)
                break;
            // A write may take only part of what it is offered, so the loop moves on by what was
            // really taken.
            at += size_t(put);
        }
        // This is the end of input the filter waits for; without it WaitChild below would not
        // return.
        close(input[1]);
    });
    const FilterRun fromPipe = finish(WaitChild(pid));
    feeder.join();
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.messages;
    EXPECT_TRUE(fromPipe.output == expected) << "output of " << fromPipe.output.size() << " bytes";
}

TEST_F(JobhookFilterHost, BrokenJobsEndWithAnErrorLine)
{
    struct Case {
        const char* name;
        std::string stream;
        const char* message;
    };
    // The header announces 2 MiB and more than 1 MiB really follows, so the buffer limit is
    // reached before the input runs out and the job does not merely look truncated.
    const std::string tooLarge = "DMCS" + Le32(2 * kBufferSize) + std::string(kBufferSize + 1, 'x');
    // The counts follow from the block layout. Truncated: 4 bytes of tag, 4 of length and 3 of
    // "abc" leave 11. Unknown tag: the 8 bytes of the JUNK header and the 9 of the end command
    // after it, 8 of header and 1 command number, make 17. The early page fails because no filter
    // job is open yet, while the start and end after it succeed, hence exactly one failed command.
    const Case cases[] = {
        {"truncated", Stream("start\nraw \"TADS\" u32:100 \"abc\""),
         "ERROR: the job stream ends inside a block (11 bytes left over)"},
        {"unknown tag", Stream("start\nraw \"JUNK\" u32:0\nend"),
         "ERROR: the job stream has an unknown block tag (17 bytes discarded)"},
        {"block larger than the buffer", tooLarge,
         "ERROR: the job stream has a block larger than the 1 MiB stream buffer"},
        {"page before the document", Stream("page\nstart\nend"),
         "ERROR: the filter library failed 1 command(s) and 0 data block(s)"},
        {"document never ended", Stream("start\npage"),
         "ERROR: the job stream ends without ending its document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilterRun result = run(c.stream);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.messages.find(c.message), std::string::npos) << result.messages;
    }
}

TEST_F(JobhookFilterHost, RefusesToRunWithoutItsFilterLibraryOrArguments)
{
    // SetUp has already staged the library, so it is taken away again to make only the loading
    // fail.
    std::filesystem::remove(dir.path() / "libjobhook-um.so");
    const FilterRun noLibrary = run(Stream("start\nend"));
    EXPECT_EQ(noLibrary.status, 1);
    EXPECT_NE(noLibrary.messages.find("ERROR: cannot start the job"), std::string::npos)
        << noLibrary.messages;

    // Two arguments are fewer than the five a filter needs.
    const FilterRun usage = finish(RunChild(setup({"12", "user"})));
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.messages.find("Usage:"), std::string::npos);

    const FilterRun missingFile = finish(RunChild(setup({"12", "u", "t", "1", "", "/nonexistent"})));
    EXPECT_EQ(missingFile.status, 1);
    EXPECT_NE(missingFile.messages.find("ERROR: cannot open the job file"), std::string::npos);
}

TEST_F(JobhookFilterHost, AFilterLibraryThatCrashesEndsTheJobWithAnError)
{
    // Replaces the library that SetUp staged. The expected status is 1 and not 128 plus a signal
    // number, so the host must outlast the crash long enough to report it and exit by itself.
    StageFilterProgram(dir.path(), CRASHING_FILTER);
    const FilterRun result = run(Stream("start\ndata 0 \"boom\"\nend"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.messages.find("ERROR: jobhook-filter: the filter library crashed"),
              std::string::npos)
        << result.messages;
}

// The job file is mapped, so a file cut short under a running job faults
// where a read would have failed; the job still ends with a clear error.
TEST_F(JobhookFilterHost, AJobFileCutShortWhilePrintingEndsWithAnError)
{
    StageFilterProgram(dir.path(), SHRINKING_FILTER);
    const std::string input = (dir.path() / "job").string();
    WriteFile(input, Stream("start\ndata 0 \"first\"\ndata 0 \"second\"\nend"));
    ChildSetup child = setup({"12", "user", "title", "1", "", input});
    // A library has no argument vector of its own, so the path of the job file also travels in the
    // environment.
    child.environment = {"JOBHOOK_TEST_JOB_FILE=" + input};
    const FilterRun result = finish(RunChild(child));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.messages.find("ERROR: jobhook-filter: the job file was cut short while it was printed"),
              std::string::npos)
        << result.messages;
}

TEST_F(JobhookFilterHost, APrinterThatTakesNothingFailsTheJob)
{
    ChildSetup child = setup({"12", "user", "title", "1", ""});
    WriteFile((dir.path() / "in").string(), Stream("start\nend"));
    child.stdinPath = (dir.path() / "in").string();
    // /dev/full opens normally and then fails each write for lack of space, so the error arises
    // while printing and not at the start. The messages are read directly, as finish() would also
    // look for an output file this run does not create.
    child.stdoutPath = "/dev/full";
    const int status = RunChild(child);
    const std::string messages = ReadFile(child.stderrPath);
    EXPECT_EQ(status, 1);
    EXPECT_NE(messages.find("ERROR: cannot write to the printer"), std::string::npos) << messages;
}

TEST_F(JobhookFilterHost, SigtermAbortsTheJob)
{
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ChildSetup child = setup({"12", "user", "title", "1", ""});
    child.stdinFd = input[0];
    const pid_t pid = StartChild(child);
    close(input[0]);
    ASSERT_GT(pid, 0);
    const std::string start = Stream("start\npage");
    ASSERT_EQ(write(input[1], start.data(), start.size()), ssize_t(start.size()));
    // The filter is now waiting for more input; wait until it has written
    // its first page, then cancel the job the way CUPS does.
    const std::string out = (dir.path() / "out").string();
    // Waits up to 500 * 10 ms, or 5 seconds. If the page never shows up, the signal is sent all
    // the same and the output check at the end fails.
    for (int i = 0; i < 500 && ReadFile(out).find("PAGE 1") == std::string::npos; ++i)
        usleep(10'000);
    kill(pid, SIGTERM);
    const FilterRun result = finish(WaitChild(pid));
    // Closed only after the child has ended: an earlier close could let the filter see the end of
    // its input and report an unfinished document instead of a cancelled job.
    close(input[1]);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.messages.find("INFO: Job cancelled"), std::string::npos) << result.messages;
    // The whole output is compared, so an END line or anything else printed after the cancel would
    // fail the test.
    EXPECT_EQ(result.output, "%JOBHOOK-SAMPLE 1\nPAGE 1\n");
}

}  // namespace
}  // namespace jobhook::test

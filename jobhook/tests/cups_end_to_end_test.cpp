// A cupsd of the test's own carries job streams through jobhook-filter and
// the sample filter library to a socket:// printer on 127.0.0.1.
#include "child_process.h"
#include "filter_stage.h"
#include "job_stream_writer.h"
#include "loopback_listener.h"
#include "machine/testing/private_cupsd.h"
#include "staged_hook.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace jobhook::test {
namespace {

constexpr const char* kQueue = "jobhook";
constexpr const char* kStreamType = "application/vnd.korvane.jobstream";

class JobhookCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The filter program and the type and conversion files must be in place before start(),
        // because cupsd loads its type database when it starts.
        StageFilterProgram(cupsd.filterDir(), JOBHOOK_SAMPLE_FILTER);
        for (const char* file : {"jobhook.types", "jobhook.convs"})
            fs::copy_file(fs::path(JOBHOOK_CUPS_DIR) / file, cupsd.serverRoot() / file);
        // The skip leaves SetUp early and the test body does not run, but TearDown still does;
        // that is why http starts as null and is checked there.
        if (!cupsd.start())
            GTEST_SKIP() << "no private cupsd here, skipping the CUPS test: " << cupsd.whyNot();
        ChildSetup lpadmin;
        // Behind -p, -E enables the queue and lets it accept jobs; ahead of it, the same option
        // would ask for encryption.
        lpadmin.argv = {"lpadmin", "-h", cupsd.socketPath(), "-p", kQueue, "-E", "-v",
                        "socket://127.0.0.1:" + std::to_string(printer.port()), "-P",
                        JOBHOOK_CUPS_DIR "/jobhook.ppd"};
        lpadmin.environment = {"HOME=" + dir.path().string()};
        lpadmin.stderrPath = (dir.path() / "lpadmin.err").string();
        ASSERT_EQ(RunChild(lpadmin), 0) << ReadFile(lpadmin.stderrPath);
        // The socket path takes the place of a host name, so the port is 0. The 1 asks for a
        // blocking connection, and 5000 limits connecting to five seconds.
        http = httpConnect2(cupsd.socketPath().c_str(), 0, nullptr, AF_UNSPEC,
                            HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        ASSERT_NE(http, nullptr);
    }

    void TearDown() override
    {
        if (http != nullptr)
            httpClose(http);
    }

    // Returns the job id, or 0 when the job could not be submitted. The counter gives each stream
    // of a test its own file.
    int print(const std::string& stream)
    {
        const std::string file = (dir.path() / ("job" + std::to_string(++jobs))).string();
        WriteFile(file, stream);
        fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
        cups_option_t* options = nullptr;
        // Naming the type spares cupsd from guessing it from the file's contents.
        const int count = cupsAddOption("document-format", kStreamType, 0, &options);
        const int id = cupsPrintFile2(http, kQueue, file.c_str(), "jobhook test", count, options);
        cupsFreeOptions(count, options);
        return id;
    }

    // The job's state once it has stopped or ended, or its state when the
    // wait ran out.
    ipp_jstate_t settledState(int id)
    {
        // IPP job states are ordered: pending, held and processing lie below stopped, while
        // canceled, aborted and completed lie above it. One comparison therefore tells whether to
        // go on waiting. The pauses add up to 200 * 50 ms, or 10 seconds, at most.
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        for (int attempt = 0; attempt < 200 && state < IPP_JSTATE_STOPPED; ++attempt) {
            cups_job_t* list = nullptr;
            // Finished jobs must be in the list too, or a completed job would vanish from it and
            // keep its last unfinished state here.
            const int count = cupsGetJobs2(http, &list, kQueue, 0, CUPS_WHICHJOBS_ALL);
            for (int i = 0; i < count; ++i)
                if (list[i].id == id)
                    state = list[i].state;
            cupsFreeJobs(count, list);
            if (state < IPP_JSTATE_STOPPED)
                std::this_thread::sleep_for(50ms);
        }
        return state;
    }

    // The order of these members matters: cupsd is built from dir's path, and as members are
    // destroyed in reverse, the directory outlives the cupsd working in it.
    TempDir dir;
    PrivateCupsd cupsd{dir.path()};
    LoopbackListener printer;
    http_t* http = nullptr;
    int jobs = 0;
};

TEST_F(JobhookCups, ThePrinterReceivesTheSampleFiltersOutput)
{
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    writer.command(StreamCommand::StartPage);
    writer.data({{0, "hello, printer"}});
    // The filter gets this word in two parts: the low 24 bits, 0x10, are the 16 and the top byte
    // is the 2 in "ENDPAGE 1 16 2" below.
    writer.command(StreamCommand::EndPage, Le32(0x02000010));
    writer.command(StreamCommand::EndDoc);
    const int id = print(writer.bytes());
    ASSERT_GT(id, 0) << cupsLastErrorString();

    const std::optional<std::string> output = printer.received(0, 20s);
    ASSERT_TRUE(output) << cupsd.errorLog();
    EXPECT_EQ(*output,
              "%JOBHOOK-SAMPLE 1\nPAGE 1\nDATA 14 0\nhello, printer\nENDPAGE 1 16 2\nEND 1\n");
    EXPECT_EQ(settledState(id), IPP_JSTATE_COMPLETED) << cupsd.errorLog();
}

TEST_F(JobhookCups, ABrokenStreamFailsTheJobWithTheFiltersMessage)
{
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    // The header promises 100 bytes but only 9 follow, so the block never completes and is still
    // waiting in the stream buffer when the input ends.
    writer.raw("TADS" + Le32(100) + "cut short");
    const int id = print(writer.bytes());
    ASSERT_GT(id, 0) << cupsLastErrorString();

    const ipp_jstate_t state = settledState(id);
    EXPECT_TRUE(state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_STOPPED) << state;
    EXPECT_NE(cupsd.errorLog().find("the job stream ends inside a block"), std::string::npos)
        << cupsd.errorLog();
}

}  // namespace
}  // namespace jobhook::test

// The spooler entry points: starting a job (finding the filter library),
// job handles, and the end of a job.
#include "call_text.h"
#include "job_stream_writer.h"
#include "staged_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace jobhook::test {
namespace {

// The filter is found only if changing the D of the module's marker to an M of the same case gives
// the staged name. So hookUd.so leads to hookUm.so, while libjobhook-UD.so leads to
// libjobhook-UM.so and misses libjobhook-um.so.
TEST(JobhookStartDoc, FindsTheFilterLibraryByTheModulesName)
{
    struct Case {
        const char* name;
        std::string filterSource;
        const char* moduleName;
        const char* filterName;
        bool starts;
    };
    const Case cases[] = {
        {"installed names", RECORDING_FILTER, "libjobhook-ud.so", "libjobhook-um.so", true},
        {"upper-case names", RECORDING_FILTER, "LIBJOBHOOK-UD.SO", "LIBJOBHOOK-UM.SO", true},
        {"mixed case is kept", RECORDING_FILTER, "hookUd.so", "hookUm.so", true},
        {"no filter library", "", "libjobhook-ud.so", "", false},
        {"filter library without DrvFBStartDoc", RECORDING_FILTER_WITHOUT_START_DOC,
         "libjobhook-ud.so", "libjobhook-um.so", false},
        {"module name without the marker", RECORDING_FILTER, "libjobhook.so", "libjobhook-um.so",
         false},
        {"marker case must match the filter's", RECORDING_FILTER, "libjobhook-UD.so",
         "libjobhook-um.so", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedHook hook(c.filterSource, c.moduleName, c.filterName);
        TestPrinter printer;
        void* job = hook.startDoc(&printer, 1);
        EXPECT_EQ(job != nullptr, c.starts);
        // Checked for failing cases too: both values are asked for, in this order, whether or not
        // the job starts.
        EXPECT_EQ(printer.valuesAsked, (std::vector<std::string>{"FilePrinting", "FilePrinting2"}));
        // Where the start failed, `job` is null, which close refuses without harm.
        hook.close(job);
    }
}

TEST(JobhookStartDoc, StartsAJobWithoutSpoolerServices)
{
    StagedHook hook;
    // The StagedHook constructor has already set the test spooler, so it has to be taken away
    // before the job starts.
    hook.setSpooler(nullptr);
    void* job = hook.startDoc(nullptr, 1);
    ASSERT_NE(job, nullptr);
    JobHookJobInfo info{};
    ASSERT_TRUE(hook.getJobInfo(job, &info));
    EXPECT_EQ(info.status, JOBHOOK_STATUS_STARTED);
    hook.close(job);
}

// Every entry point on `handle` refuses it as no job, with errno EBADF.
void ExpectRefused(StagedHook& hook, void* handle)
{
    auto refused = [](bool result) { return !result && errno == EBADF; };
    uint32_t written = 0;
    // Cleared before each call, since an EBADF left by the previous one would otherwise pass for a
    // new refusal.
    errno = 0;
    EXPECT_TRUE(refused(hook.writePrinter(handle, "DMCS", 4, &written)));
    errno = 0;
    EXPECT_TRUE(refused(hook.startPage(handle)));
    errno = 0;
    EXPECT_TRUE(refused(hook.endPage(handle)));
    JobHookJobInfo info{};
    errno = 0;
    EXPECT_TRUE(refused(hook.getJobInfo(handle, &info)));
    // These calls share one function type, so one loop covers them, and errno is the only sign of
    // refusal it looks at.
    for (auto* call : {hook.endDoc, hook.abort, hook.close}) {
        errno = 0;
        call(handle);
        EXPECT_EQ(errno, EBADF);
    }
}

TEST(JobhookHandles, EntryPointsRefuseHandlesThatAreNoJob)
{
    StagedHook hook;
    TestPrinter printer;
    // Readable memory that is no job: a hook that looks behind the handle finds a wrong value
    // instead of faulting, and the comparison below shows any write to it.
    std::vector<uint32_t> notAJob(64, 0x12345678);
    void* liveBefore = hook.startDoc(&printer, 1);
    {
        SCOPED_TRACE("null");
        ExpectRefused(hook, nullptr);
    }
    {
        SCOPED_TRACE("forged");
        ExpectRefused(hook, notAJob.data());
        EXPECT_EQ(notAJob, std::vector<uint32_t>(64, 0x12345678));
    }
    {
        SCOPED_TRACE("closed, and closed again");
        void* closed = hook.startDoc(&printer, 2);
        ASSERT_NE(closed, nullptr);
        hook.close(closed);
        void* next = hook.startDoc(&printer, 3);  // may reuse the freed memory
        // The old handle must fail while `next` still answers, so the two handles have to differ
        // even if both jobs were given the same memory.
        ExpectRefused(hook, closed);
        JobHookJobInfo info{};
        EXPECT_TRUE(hook.getJobInfo(next, &info));
        hook.close(next);
    }
    JobHookJobInfo info{};
    EXPECT_TRUE(hook.getJobInfo(liveBefore, &info)) << "other jobs stay live";
    hook.close(liveBefore);
}

// Jobs start, run and close on several threads at once while another thread
// throws stale handles at the hook; each job sees only its own blocks.
TEST(JobhookHandles, JobsOnSeveralThreadsKeepToTheirOwnHandles)
{
    // Uses the sample filter because the recording one keeps a single call list and a single port
    // for all jobs, with no lock.
    StagedHook hook(JOBHOOK_SAMPLE_FILTER);
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 50;
    std::atomic<bool> running{true};
    std::vector<void*> closed;
    std::mutex closedMutex;
    // Each thread writes only its own slot, so no lock is needed, and the slots are compared after
    // the threads have been joined.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kJobsEach; ++n) {
                TestPrinter printer;
                void* job = hook.startDoc(&printer, uint32_t(n));
                JobStreamWriter writer;
                writer.command(StreamCommand::StartDoc);
                writer.data({{0, std::to_string(t)}});
                writer.command(StreamCommand::EndDoc);
                uint32_t written = 0;
                if (!hook.writePrinter(job, writer.bytes().data(), uint32_t(writer.bytes().size()),
                                       &written))
                    failures[t] = "write refused";
                hook.endDoc(job);
                hook.close(job);
                // The thread number is the data. Thread 2 must find "DATA 1 0" followed by a line
                // "2" in its own port; a block that went to the wrong job would show another
                // digit.
                if (printer.port.find("DATA 1 0\n" + std::to_string(t) + "\n") == std::string::npos)
                    failures[t] = "port: " + printer.port;
                // The handle is published only after its job is closed, so the other thread is
                // never handed one that is still in use.
                std::lock_guard lock(closedMutex);
                closed.push_back(job);
            }
        });
    }
    std::thread stale([&] {
        while (running) {
            std::vector<void*> handles;
            {
                std::lock_guard lock(closedMutex);
                // Copied under the lock and closed outside it, so the stale calls overlap with the
                // workers instead of holding them up.
                handles = closed;
            }
            for (void* handle : handles)
                hook.close(handle);
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // Cleared only after the workers are joined, which keeps the stale calls coming for as long as
    // jobs run.
    running = false;
    stale.join();
    EXPECT_EQ(failures, std::vector<std::string>(kThreads));
}

TEST(JobhookHandles, WritesWithoutBytesOrCountAreRefused)
{
    StagedHook hook;
    TestPrinter printer;
    void* job = hook.startDoc(&printer, 1);
    ASSERT_NE(job, nullptr);
    // A marker value: it must still be 99 after the refusals, which shows that they neither store
    // a count nor reset it to 0.
    uint32_t written = 99;
    EXPECT_FALSE(hook.writePrinter(job, nullptr, 4, &written));
    EXPECT_FALSE(hook.writePrinter(job, "DMCS", 0, &written));
    EXPECT_FALSE(hook.writePrinter(job, "DMCS", 4, nullptr));
    EXPECT_EQ(written, 99u);
    // The refused writes must leave the job usable, so it still takes page calls.
    EXPECT_TRUE(hook.startPage(job));
    EXPECT_TRUE(hook.endPage(job));
    hook.close(job);
}

// Gives each test a job that has already received StartDoc and StartPage blocks, so the recording
// starts at two calls. The tests close the job themselves, as there is no TearDown.
class JobhookJobEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        job = hook.startDoc(&printer, 1);
        ASSERT_NE(job, nullptr);
        JobStreamWriter writer;
        writer.command(StreamCommand::StartDoc);
        writer.command(StreamCommand::StartPage);
        ASSERT_TRUE(write(writer.bytes()));
    }

    bool write(const std::string& bytes)
    {
        uint32_t written = 0;
        return hook.writePrinter(job, bytes.data(), uint32_t(bytes.size()), &written);
    }

    uint32_t status()
    {
        JobHookJobInfo info{};
        EXPECT_TRUE(hook.getJobInfo(job, &info));
        return info.status;
    }

    StagedHook hook;
    TestPrinter printer;
    void* job = nullptr;
};

TEST_F(JobhookJobEnd, CloseAfterAbortFreesTheJobWithoutCallingTheFilter)
{
    hook.abort(job);
    // The end of a job adds its flag to STARTED and does not replace it.
    EXPECT_EQ(status(), JOBHOOK_STATUS_STARTED | JOBHOOK_STATUS_ABORTED);
    hook.close(job);
    // Only the calls from SetUp are listed, so neither abort nor close reached the filter. They
    // can be read after the close because StagedHook holds its own handle to the library.
    EXPECT_EQ(CallTexts(hook.calls()), (std::vector<std::string>{"StartDoc", "StartPage(5ec0,0,0,0,0,payload)"}));
}

TEST_F(JobhookJobEnd, BlocksAfterTheEndOfTheJobReachNoFilter)
{
    hook.endDoc(job);
    EXPECT_EQ(status(), JOBHOOK_STATUS_STARTED | JOBHOOK_STATUS_ENDED);
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    writer.data({{0, "late"}});
    // A late write still reports success, but its blocks go no further. The count below stays at
    // 2, which also shows that endDoc itself made no filter call.
    EXPECT_TRUE(write(writer.bytes()));
    EXPECT_EQ(hook.calls().size(), 2u);
    hook.close(job);
}

TEST_F(JobhookJobEnd, CloseWithoutEndReleasesTheFilterLibrary)
{
    hook.close(job);
    // Closing a job that was never ended sends the filter no closing call either, so the two calls
    // from SetUp remain the only ones.
    EXPECT_EQ(hook.calls().size(), 2u);
}

}  // namespace
}  // namespace jobhook::test

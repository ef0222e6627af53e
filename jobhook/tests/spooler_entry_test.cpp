// The spooler entry points: starting a job (finding the filter library),
// job handles, and the end of a job.
#include "call_text.h"
#include "job_stream_writer.h"
#include "staged_hook.h"

#include <gtest/gtest.h>

namespace jobhook::test {
namespace {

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
        EXPECT_EQ(printer.valuesAsked, (std::vector<std::string>{"FilePrinting", "FilePrinting2"}));
        hook.close(job);
    }
}

TEST(JobhookStartDoc, StartsAJobWithoutSpoolerServices)
{
    StagedHook hook;
    hook.setSpooler(nullptr);
    void* job = hook.startDoc(nullptr, 1);
    ASSERT_NE(job, nullptr);
    JobHookJobInfo info{};
    ASSERT_TRUE(hook.getJobInfo(job, &info));
    EXPECT_EQ(info.status, JOBHOOK_STATUS_STARTED);
    hook.close(job);
}

TEST(JobhookHandles, EntryPointsRefuseHandlesThatAreNoJob)
{
    StagedHook hook;
    std::vector<uint32_t> notAJob(64, 0x12345678);
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(notAJob.data())}) {
        uint32_t written = 0;
        EXPECT_FALSE(hook.writePrinter(handle, "DMCS", 4, &written));
        EXPECT_FALSE(hook.startPage(handle));
        EXPECT_FALSE(hook.endPage(handle));
        JobHookJobInfo info{};
        EXPECT_FALSE(hook.getJobInfo(handle, &info));
        hook.endDoc(handle);
        hook.abort(handle);
        hook.close(handle);
    }
    EXPECT_EQ(notAJob, std::vector<uint32_t>(64, 0x12345678));
}

TEST(JobhookHandles, WritesWithoutBytesOrCountAreRefused)
{
    StagedHook hook;
    TestPrinter printer;
    void* job = hook.startDoc(&printer, 1);
    ASSERT_NE(job, nullptr);
    uint32_t written = 99;
    EXPECT_FALSE(hook.writePrinter(job, nullptr, 4, &written));
    EXPECT_FALSE(hook.writePrinter(job, "DMCS", 0, &written));
    EXPECT_FALSE(hook.writePrinter(job, "DMCS", 4, nullptr));
    EXPECT_EQ(written, 99u);
    EXPECT_TRUE(hook.startPage(job));
    EXPECT_TRUE(hook.endPage(job));
    hook.close(job);
}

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
    EXPECT_EQ(status(), JOBHOOK_STATUS_STARTED | JOBHOOK_STATUS_ABORTED);
    hook.close(job);
    EXPECT_EQ(CallTexts(hook.calls()), (std::vector<std::string>{"StartDoc", "StartPage(5ec0,0,0,0,0,payload)"}));
}

TEST_F(JobhookJobEnd, BlocksAfterTheEndOfTheJobReachNoFilter)
{
    hook.endDoc(job);
    EXPECT_EQ(status(), JOBHOOK_STATUS_STARTED | JOBHOOK_STATUS_ENDED);
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    writer.data({{0, "late"}});
    EXPECT_TRUE(write(writer.bytes()));
    EXPECT_EQ(hook.calls().size(), 2u);
    hook.close(job);
}

TEST_F(JobhookJobEnd, CloseWithoutEndReleasesTheFilterLibrary)
{
    hook.close(job);
    EXPECT_EQ(hook.calls().size(), 2u);
}

}  // namespace
}  // namespace jobhook::test

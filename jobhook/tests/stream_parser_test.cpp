// The job stream as the filter library sees it: block splitting, command and
// data calls with their arguments, the buffer limit and broken streams.
#include "call_text.h"
#include "job_stream_writer.h"
#include "staged_hook.h"
#include "stream_description.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jobhook::test {
namespace {

using Texts = std::vector<std::string>;

// Tests compare bufferedBytes with this value and build blocks that just reach it, so it must
// equal the hook's own limit.
constexpr size_t kBufferSize = 1024 * 1024;

// Turns a description into stream bytes. A faulty description marks the test as failed but does
// not stop it, so the bytes of the lines before the fault still come back.
std::string Stream(const std::string& description)
{
    std::istringstream in(description);
    JobStreamWriter writer;
    const std::string error = WriteDescribedStream(in, writer);
    EXPECT_EQ(error, "");
    return writer.bytes();
}

// Gives a test one open job, the record of the filter's calls and a printer whose port collects
// the output. Tests that try several streams call closeJob and startJob between them, which also
// resets the record and the printer.
class JobhookStream : public ::testing::Test {
protected:
    void SetUp() override { startJob(); }
    void TearDown() override { closeJob(); }

    void startJob()
    {
        hook.calls().clear();
        printer = TestPrinter{};
        job = hook.startDoc(&printer, 7);
        ASSERT_NE(job, nullptr);
    }

    void closeJob()
    {
        if (job != nullptr) {
            hook.endDoc(job);
            hook.close(job);
        }
        job = nullptr;
    }

    // One DrvSplWritePrinter call; a taken write must report every byte.
    bool write(std::string_view bytes)
    {
        // The odd start value shows whether the count was touched: a taken write must replace it
        // with the length, and a refused one must leave it as it was.
        uint32_t written = 0xDEADBEEF;
        const bool taken = hook.writePrinter(job, bytes.data(), uint32_t(bytes.size()), &written);
        EXPECT_EQ(written, taken ? bytes.size() : 0xDEADBEEF);
        return taken;
    }

    Texts texts() { return CallTexts(hook.calls()); }

    JobHookJobInfo info()
    {
        JobHookJobInfo result{};
        EXPECT_TRUE(hook.getJobInfo(job, &result));
        return result;
    }

    StagedHook hook;
    TestPrinter printer;
    void* job = nullptr;
};

TEST_F(JobhookStream, CommandsReachTheFilterWithTheirArguments)
{
    // The end page word reaches the filter as two arguments: 0x02000010 gives 16 from its low end
    // and 2 from its top byte.
    ASSERT_TRUE(write(Stream(R"(start "DOC1"
                                 page "PG01"
                                 pinfo "INFO"
                                 data 0 "hello"
                                 endpage 0x02000010
                                 end)")));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "StartPage(5ec0,0,0,0,0,payload)",
                              "UpdatePInfo(5ec0,0,0,0,0,payload)", "WritePrinter(5ec0,5,0,0,0,hello)",
                              "EndPage(5ec0,16,2,0,0,0)", "EndDoc(5ec0,0,0,0,0,0)"}));
    EXPECT_EQ(hook.calls()[0].bytes, "DOC1");
    EXPECT_EQ(hook.calls()[1].bytes, "PG01");
    EXPECT_EQ(hook.calls()[2].bytes, "INFO");
    EXPECT_EQ(printer.port, "hello");
    EXPECT_FALSE(info().documentOpen);
}

TEST_F(JobhookStream, AbortEndsTheFilterJob)
{
    // 0x11223344 is 287454020 in decimal and is passed whole, unlike the word of an end page. The
    // page and data after it must reach neither the filter nor the port.
    ASSERT_TRUE(write(Stream("start\nabort 0x11223344\npage\ndata 0 \"lost\"")));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "Abort(5ec0,287454020,0,0,0,0)"}));
    EXPECT_EQ(printer.port, "");
}

TEST_F(JobhookStream, StartDocHandsOverThePrinterAndThePortWriter)
{
    ASSERT_TRUE(write(Stream("start u32:42")));
    ASSERT_EQ(hook.calls().size(), 1u);
    const auto& args = hook.calls()[0].args;
    EXPECT_EQ(args[0], reinterpret_cast<uintptr_t>(&printer));
    EXPECT_EQ(args[2], reinterpret_cast<uintptr_t>(&printer));
    EXPECT_EQ(args[3], 0u);
    EXPECT_EQ(args[4], 0u);
    EXPECT_EQ(hook.calls()[0].bytes, Le32(42));

    auto* writePort = reinterpret_cast<JobHookWritePort*>(args[1]);
    ASSERT_NE(writePort, nullptr);
    EXPECT_TRUE(writePort(&printer, "xy", 2));
    // A null printer, null bytes or a zero length count as success but write nothing, so the port
    // still holds xy from the first call.
    EXPECT_TRUE(writePort(nullptr, "zz", 2));
    EXPECT_TRUE(writePort(&printer, nullptr, 2));
    EXPECT_TRUE(writePort(&printer, "zz", 0));
    EXPECT_EQ(printer.port, "xy");
    hook.setSpooler(nullptr);
    EXPECT_FALSE(writePort(&printer, "zz", 2)) << "no spooler, no port";
}

// The number in front of a record's bytes tells how many bytes of its unit follow that record.
// Later records are cut where that rest runs out, so one call does not mix bytes from both sides
// of a unit end.
TEST_F(JobhookStream, DataRecordsAreSplitAtUnitEnds)
{
    struct Case {
        const char* name;
        const char* description;
        Texts calls;
    };
    // After data 50 with 100 a's, 50 bytes remain, so the 100 b's go out as 50 and 50. With 30 and
    // then 40, the 20 b's bring the rest from 30 to 10; the 40 is passed on but does not replace
    // that rest, so the 50 c's split into 10 and 40.
    const Case cases[] = {
        {"second record straddles the unit end", "data 50 100*0x61 | 0 100*0x62",
         {"WritePrinter(5ec0,100,50,0,0,100*a)", "WritePrinter(5ec0,50,0,0,0,50*b)",
          "WritePrinter(5ec0,50,0,0,0,50*b)"}},
        {"unit outlasts the record, 50 bytes remain",
         "data 150 100*0x61 | 0 100*0x62\ndata 0 100*0x63",
         {"WritePrinter(5ec0,100,150,0,0,100*a)", "WritePrinter(5ec0,100,0,0,0,100*b)",
          "WritePrinter(5ec0,50,0,0,0,50*c)", "WritePrinter(5ec0,50,0,0,0,50*c)"}},
        {"unit ends with the record", "data 100 100*0x61 | 0 100*0x62",
         {"WritePrinter(5ec0,100,100,0,0,100*a)", "WritePrinter(5ec0,100,0,0,0,100*b)"}},
        {"the rest of a unit counts down across records", "data 30 10*0x61 | 40 20*0x62 | 0 50*0x63",
         {"WritePrinter(5ec0,10,30,0,0,aaaaaaaaaa)", "WritePrinter(5ec0,20,40,0,0,20*b)",
          "WritePrinter(5ec0,10,0,0,0,cccccccccc)", "WritePrinter(5ec0,40,0,0,0,40*c)"}},
        {"a command ends the unit", "data 150 100*0x61\npinfo\ndata 0 100*0x62",
         {"WritePrinter(5ec0,100,150,0,0,100*a)", "UpdatePInfo(5ec0,0,0,0,0,payload)",
          "WritePrinter(5ec0,100,0,0,0,100*b)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeJob();
        startJob();
        ASSERT_TRUE(write(Stream(std::string("start\n") + c.description)));
        Texts expected{"StartDoc"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(texts(), expected);
    }
}

TEST_F(JobhookStream, BlocksSplitAcrossWritesAtEveryPositionGiveTheSameCalls)
{
    const std::string stream = Stream(R"(start "DOC1"
                                          page "PG01"
                                          data 6 "abcd" | 0 "efgh"
                                          raw "DMCS" u32:5 0x03 u32:7
                                          data 0 ""
                                          end)");
    ASSERT_TRUE(write(stream));
    const Texts whole = texts();
    const std::string wholePort = printer.port;
    // The seven are start, page, two data records, end page, the empty record, which still makes a
    // call, and end.
    ASSERT_EQ(whole.size(), 7u);

    // Starting at 1 and stopping before the size keeps both halves non-empty, so the cut falls
    // inside tags, lengths and bodies as well as between blocks.
    for (size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        closeJob();
        startJob();
        ASSERT_TRUE(write(stream.substr(0, split)));
        ASSERT_TRUE(write(stream.substr(split)));
        EXPECT_EQ(texts(), whole);
        EXPECT_EQ(printer.port, wholePort);
        EXPECT_EQ(info().bufferedBytes, 0u);
    }

    closeJob();
    startJob();
    for (char byte : stream)
        ASSERT_TRUE(write(std::string(1, byte)));
    EXPECT_EQ(texts(), whole);
}

// Blocks that lie whole in a write are handed over from the caller's bytes;
// a block split across writes is completed in the stream buffer first.
TEST_F(JobhookStream, BlocksWholeInAWriteReachTheFilterUncopied)
{
    ASSERT_TRUE(write(Stream("start\npage \"PG01\"")));
    const std::string data = Stream(R"(data 0 "abcd" | 0 "efgh")");
    // Comparing addresses works because write takes a view and hands on the address of the test's
    // own string.
    auto inside = [](uintptr_t address, const std::string& bytes) {
        const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
        return address >= begin && address < begin + bytes.size();
    };

    // The data block is 32 bytes long: 8 of header and 12 for each record. Ten bytes of the next
    // one are its header and half of the first record's length.
    const std::string whole = data + data.substr(0, 10);   // one block whole, the next begun
    hook.calls().clear();
    ASSERT_TRUE(write(whole));
    ASSERT_EQ(texts(), (Texts{"WritePrinter(5ec0,4,0,0,0,abcd)", "WritePrinter(5ec0,4,0,0,0,efgh)"}));
    for (const RecordedCall& call : hook.calls())
        EXPECT_TRUE(inside(call.args[5], whole));

    const std::string rest = data.substr(10);
    hook.calls().clear();
    ASSERT_TRUE(write(rest));
    ASSERT_EQ(texts(), (Texts{"WritePrinter(5ec0,4,0,0,0,abcd)", "WritePrinter(5ec0,4,0,0,0,efgh)"}));
    for (const RecordedCall& call : hook.calls())
        EXPECT_FALSE(inside(call.args[5], whole) || inside(call.args[5], rest));
    EXPECT_EQ(info().bufferedBytes, 0u);
}

TEST_F(JobhookStream, ABlockRunsOnlyOnceItsBodyHasArrived)
{
    ASSERT_TRUE(write(Stream("start")));
    const std::string page = Stream("page \"PG01\"");
    // The page block has 13 bytes. The writes end inside the tag, at the end of the header and one
    // byte before the end of the body, so 12 bytes wait and StartDoc stays the single call.
    ASSERT_TRUE(write(page.substr(0, 3)));
    ASSERT_TRUE(write(page.substr(3, 5)));
    ASSERT_TRUE(write(page.substr(8, page.size() - 9)));
    EXPECT_EQ(hook.calls().size(), 1u);
    EXPECT_EQ(info().bufferedBytes, page.size() - 1);
    ASSERT_TRUE(write(page.substr(page.size() - 1)));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "StartPage(5ec0,0,0,0,0,payload)"}));
}

TEST_F(JobhookStream, TheBufferHoldsExactlyOneMebibyte)
{
    // A block that never completes keeps everything buffered.
    const std::string header = "TADS" + Le32(2 * kBufferSize);
    // The header announces a body of 2 MiB. With its 8 bytes this write fills the buffer up to one
    // byte, the next fills it, and the third must be refused without changing the count.
    ASSERT_TRUE(write(header + std::string(kBufferSize - header.size() - 1, 'x')));
    ASSERT_TRUE(write("x"));
    EXPECT_EQ(info().bufferedBytes, kBufferSize);
    EXPECT_FALSE(write("x"));
    EXPECT_EQ(info().bufferedBytes, kBufferSize);
}

TEST_F(JobhookStream, TheLargestBlockPassesAndARefusedWriteChangesNothing)
{
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    ASSERT_TRUE(write(writer.take()));
    // The block header and the record header take 8 bytes each, so this block is exactly as large
    // as the buffer.
    writer.data({{0, std::string(kBufferSize - 16, 'L')}});
    writer.data({{0, "next"}});
    const std::string stream = writer.take();
    const size_t largest = kBufferSize;  // 8 + 8 + (1 MiB - 16)

    ASSERT_TRUE(write(stream.substr(0, largest - 100)));
    // The first 100 of these 200 bytes would complete the block, yet the write is refused as a
    // whole. Sending those 100 bytes again then completes it, which shows that no part of the
    // refused write was kept.
    EXPECT_FALSE(write(stream.substr(largest - 100, 200))) << "100 bytes too many";
    ASSERT_TRUE(write(stream.substr(largest - 100, 100)));
    ASSERT_TRUE(write(stream.substr(largest)));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "WritePrinter(5ec0,1048560,0,0,0,1048560*L)",
                              "WritePrinter(5ec0,4,0,0,0,next)"}));
}

TEST_F(JobhookStream, ABlockWaitingAtTheEndOfTheBufferIsCompletedAtItsFront)
{
    JobStreamWriter writer;
    writer.command(StreamCommand::StartDoc);
    writer.data({{0, std::string(kBufferSize - 1000, 'L')}});
    writer.data({{0, std::string(600, 'm')}});
    writer.data({{0, "next"}});
    const std::string stream = writer.take();
    // The 600-byte block takes 616 bytes with its headers and the last one 20, so this is the
    // offset where the 600-byte block starts, 1047601.
    const size_t waitingBlock = stream.size() - 616 - 20;

    // The first write leaves the start of the 600-byte block at the end of
    // the buffer; the second does not fit behind it.
    ASSERT_TRUE(write(stream.substr(0, waitingBlock + 300)));
    EXPECT_EQ(info().bufferedBytes, 300u);
    ASSERT_TRUE(write(stream.substr(waitingBlock + 300)));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "WritePrinter(5ec0,1047576,0,0,0,1047576*L)",
                              "WritePrinter(5ec0,600,0,0,0,600*m)",
                              "WritePrinter(5ec0,4,0,0,0,next)"}));
}

TEST_F(JobhookStream, AnUnknownTagDiscardsEverythingBuffered)
{
    // The unknown block is well formed, but its length is not used to skip it: its 10 bytes and
    // the 13 of the page behind it are discarded together. The write still succeeds, and the next
    // one is parsed afresh.
    const std::string junk = "JUNK" + Le32(2) + "zz";
    const std::string page = Stream("page \"PG01\"");
    ASSERT_TRUE(write(Stream("start") + junk + page));
    EXPECT_EQ(texts(), (Texts{"StartDoc"}));
    EXPECT_EQ(info().discardedBytes, junk.size() + page.size());
    EXPECT_EQ(info().bufferedBytes, 0u);

    ASSERT_TRUE(write(page));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "StartPage(5ec0,0,0,0,0,payload)"}));
}

TEST_F(JobhookStream, BlocksBeforeTheDocumentIsOpenFailSilently)
{
    const char* blocks[] = {"page", "endpage 1", "end", "pinfo", "abort 1", "data 0 \"lost\""};
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        closeJob();
        startJob();
        EXPECT_TRUE(write(Stream(block)));
        EXPECT_TRUE(hook.calls().empty());
        EXPECT_EQ(info().failedCommands + info().failedDataBlocks, 1u);
    }
    EXPECT_EQ(printer.port, "");
}

TEST_F(JobhookStream, AFilterThatFailsEveryCallIsCountedAndItsJobEnds)
{
    // The first value is what StartDoc returns as the job handle, the second what the later calls
    // return, here 0 for failure.
    hook.setFilterResults(0x5EC0, 0);
    ASSERT_TRUE(write(Stream("start\npage\ndata 0 \"abc\"\nendpage 1\nend\npage")));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "StartPage(5ec0,0,0,0,0,payload)",
                              "WritePrinter(5ec0,3,0,0,0,abc)", "EndPage(5ec0,1,0,0,0,0)",
                              "EndDoc(5ec0,0,0,0,0,0)"}));
    // The four are page, endpage, end and the last page. That page does not reach the filter,
    // since an end that failed has already closed the filter job.
    EXPECT_EQ(info().failedCommands, 4u);
    EXPECT_EQ(info().failedDataBlocks, 1u);
    EXPECT_FALSE(info().filterJobOpen);
}

TEST_F(JobhookStream, NothingFollowsAFilterJobThatDidNotStart)
{
    hook.setFilterResults(0, 1);
    ASSERT_TRUE(write(Stream("start\npage")));
    EXPECT_EQ(texts(), (Texts{"StartDoc"}));
    EXPECT_FALSE(info().filterJobOpen);
}

// What a filter job handle means after the end of its document is the
// filter's business: a successful end keeps it, and later blocks reach it.
TEST_F(JobhookStream, TheFilterKeepsItsJobAfterASuccessfulEndOfDocument)
{
    ASSERT_TRUE(write(Stream("start\nend\npage\ndata 0 \"late\"")));
    EXPECT_EQ(texts(), (Texts{"StartDoc", "EndDoc(5ec0,0,0,0,0,0)", "StartPage(5ec0,0,0,0,0,payload)",
                              "WritePrinter(5ec0,4,0,0,0,late)"}));
    EXPECT_TRUE(info().filterJobOpen);
    EXPECT_FALSE(info().documentOpen);
}

TEST(JobhookStreamEnd, AFilterWithoutEndOfDocumentHasNoJobAfterTheEnd)
{
    StagedHook hook(RECORDING_FILTER_WITHOUT_END_DOC);
    TestPrinter printer;
    void* job = hook.startDoc(&printer, 1);
    ASSERT_NE(job, nullptr);
    uint32_t written = 0;
    const std::string stream = Stream("start\nend\npage");
    ASSERT_TRUE(hook.writePrinter(job, stream.data(), uint32_t(stream.size()), &written));
    EXPECT_EQ(CallTexts(hook.calls()), (Texts{"StartDoc"}));
    JobHookJobInfo info{};
    ASSERT_TRUE(hook.getJobInfo(job, &info));
    EXPECT_FALSE(info.filterJobOpen);
    // The end itself is not counted as failed, though the filter offers nothing to call for it.
    EXPECT_EQ(info.failedCommands, 1u) << "the page after the end";
    hook.close(job);
}

TEST_F(JobhookStream, AnAbortWithoutItsWordStillEndsTheFilterJob)
{
    // One block has no word at all and the other just two of its four bytes. The filter's Abort is
    // not called, but its job ends all the same, so the data block behind it fails too.
    for (const char* abort : {"raw \"DMCS\" u32:1 0x06", "raw \"DMCS\" u32:3 0x06 0x1122"}) {
        SCOPED_TRACE(abort);
        closeJob();
        startJob();
        ASSERT_TRUE(write(Stream(std::string("start\n") + abort + "\ndata 0 \"lost\"")));
        EXPECT_EQ(texts(), (Texts{"StartDoc"}));
        EXPECT_FALSE(info().filterJobOpen);
        EXPECT_FALSE(info().documentOpen);
        EXPECT_EQ(info().failedCommands, 1u);
        EXPECT_EQ(info().failedDataBlocks, 1u);
    }
}

TEST_F(JobhookStream, MalformedBlocksAreRefusedAndParsingGoesOn)
{
    struct Case {
        const char* name;
        const char* description;
        Texts calls;
    };
    // Each block length here matches the bytes that follow, so the parser can find the next block.
    // The good record ahead of the stray bytes has already gone out when the fault is found.
    const Case cases[] = {
        {"record longer than its block", "raw \"TADS\" u32:12 u32:100 u32:0 \"abcd\"", {}},
        {"stray bytes after the last record", "raw \"TADS\" u32:15 u32:4 u32:0 \"abcd\" 0x010203",
         {"WritePrinter(5ec0,4,0,0,0,abcd)"}},
        {"end page without its word", "raw \"DMCS\" u32:3 0x03 0x1000", {}},
        {"command block without a command number", "raw \"DMCS\" u32:0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeJob();
        startJob();
        ASSERT_TRUE(write(Stream(std::string("start\n") + c.description + "\ndata 0 \"ok\"")));
        Texts expected{"StartDoc"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.push_back("WritePrinter(5ec0,2,0,0,0,ok)");
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(info().failedCommands + info().failedDataBlocks, 1u);
    }
}

TEST_F(JobhookStream, UnknownCommandNumbersDoNothing)
{
    // Command 0 stands before the start, where a known command would count as failed; an unknown
    // number is passed over without a count.
    ASSERT_TRUE(write(Stream("command 0\nstart\ncommand 7 \"x\"\ncommand 255")));
    EXPECT_EQ(texts(), (Texts{"StartDoc"}));
    EXPECT_EQ(info().failedCommands, 0u);
}

}  // namespace
}  // namespace jobhook::test

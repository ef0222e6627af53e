// The demo printer end to end (examples/network-print): a CUPS queue of a
// private cupsd, made through the machine layer's spooler with the demo
// package's PPD and a TCP/IP port of a simulated network printer, prints
// the test page through jobhook-filter, the sample filter library and
// libcolorxf.so; the printer receives the page framed as the sample filter
// writes it, with the colour bars as inks.
#include "machine/errors.h"
#include "machine/testing/temp_root.h"
#include "network_print_rig.h"

#include <gtest/gtest.h>

#include <array>

using namespace machine;

namespace {

constexpr const char* kPrinter = "Korvane LX-200 Series";
constexpr const char* kDriver = "Korvane LX-200 Series Driver";
constexpr unsigned kBars = 8, kBarWidth = 8, kRows = 8;

class NetworkPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rig.Start())
            GTEST_SKIP() << "no private cupsd here, skipping the network print test: " << rig.whyNot();
    }

    TempRoot root;
    TempDir work;
    NetworkPrintRig rig{work.dir(), {JOBHOOK_MODULE_DIR, JOBHOOK_CUPS_DIR, NETPRINTER_SIM}};
};

TEST_F(NetworkPrint, TheTestPageReachesTheSimulatedPrinterAsInks)
{
    const std::string ppd = "Z:" DEMO_PACKAGE_SOURCE "/data/Drivers/win8up_x64/KVLX200.PPD";
    ASSERT_EQ(rig.AddPrinter(kPrinter, kDriver, ppd), kSuccess) << rig.spooler().lastMessage();
    ASSERT_EQ(rig.PrintTestPage(kPrinter), kSuccess) << rig.spooler().lastMessage() << rig.errorLog();

    const std::vector<std::string> jobs = rig.printer().jobs(1, 60);
    ASSERT_EQ(jobs.size(), 1u) << rig.errorLog();
    ReceivedPage page;
    ASSERT_TRUE(SplitReceivedPage(jobs[0], page)) << jobs[0];
    EXPECT_EQ(page.head.rfind("%JOBHOOK-SAMPLE 1\nPAGE 1\nDATA ", 0), 0u) << page.head;
    EXPECT_NE(page.head.find("\nTEST PAGE\nPrinter: Korvane_LX-200_Series\n"), std::string::npos) << page.head;
    EXPECT_EQ(page.raster, "RASTER 64 8 CMYK");
    EXPECT_EQ(page.tail, "ENDPAGE 1 0 0\nEND 1\n");
    ASSERT_EQ(page.inkRows.size(), kRows);

    // Every row alike; within a bar every pixel alike.
    const std::string& row = page.inkRows[0];
    for (const std::string& other : page.inkRows)
        EXPECT_EQ(other, row);
    ASSERT_EQ(row.size(), 4u * kBars * kBarWidth);
    std::array<std::array<int, 4>, kBars> bar{};
    for (unsigned b = 0; b < kBars; ++b) {
        for (int ink = 0; ink < 4; ++ink)
            bar[b][ink] = static_cast<unsigned char>(row[4 * b * kBarWidth + ink]);
        EXPECT_EQ(row.substr(4 * b * kBarWidth, 4), row.substr(4 * (b * kBarWidth + kBarWidth - 1), 4)) << b;
    }
    enum { C, M, Y, K };
    // White paper takes no ink; black is black ink alone.
    EXPECT_EQ(bar[0], (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bar[7], (std::array<int, 4>{0, 0, 0, 255}));
    // Red, green, blue, cyan, magenta, yellow: the inks that make them lead.
    const struct {
        unsigned bar;
        std::vector<int> strong, weak;
    } colours[] = {{1, {M, Y}, {C}}, {2, {C, Y}, {M}}, {3, {C, M}, {Y}},
                   {4, {C}, {M, Y}}, {5, {M}, {C, Y}}, {6, {Y}, {C, M}}};
    for (const auto& colour : colours)
        for (int strong : colour.strong)
            for (int weak : colour.weak)
                EXPECT_GT(bar[colour.bar][strong], bar[colour.bar][weak] + 50)
                    << "bar " << colour.bar << " ink " << strong << " against " << weak;
}

// A queue without the driver's PPD (a raw queue) would hand a job stream to
// the printer as it stands: it gets the test page's text.
TEST_F(NetworkPrint, ARawQueueGetsTheTestPageAsText)
{
    ASSERT_EQ(rig.AddPrinter("Plain Queue", "Plain Driver", ""), kSuccess) << rig.spooler().lastMessage();
    ASSERT_EQ(rig.PrintTestPage("Plain Queue"), kSuccess) << rig.spooler().lastMessage() << rig.errorLog();
    const std::vector<std::string> jobs = rig.printer().jobs(1, 60);
    ASSERT_EQ(jobs.size(), 1u) << rig.errorLog();
    EXPECT_EQ(jobs[0].rfind("TEST PAGE\nPrinter: Plain_Queue\n", 0), 0u) << jobs[0];
    EXPECT_EQ(jobs[0].find("DMCS"), std::string::npos);
}

}  // namespace

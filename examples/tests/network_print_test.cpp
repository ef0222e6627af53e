// The demo printer end to end: a CUPS queue of a private cupsd, made
// through the machine layer's spooler with the demo package's PPD and a
// TCP/IP port of a simulated network printer, prints the test page through
// jobhook-filter, the sample filter library and libcolorxf.so; the
// printer receives the page framed as the sample filter writes it, with
// the colour bars as inks.
#include "machine/errors.h"
#include "machine/spooler.h"
#include "machine/testing/private_cupsd.h"
#include "machine/testing/temp_root.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace machine;

namespace {

constexpr const char* kPrinter = "Korvane LX-200 Series";
constexpr const char* kDriver = "Korvane LX-200 Series Driver";
constexpr unsigned kBars = 8, kBarWidth = 8, kRows = 8;

void Install(const fs::path& from, const fs::path& to, fs::perms mode)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, mode);
}

// The page as the sample filter frames it: its lines up to the raster,
// then the inks of every row (four bytes, C M Y K, a pixel).
struct ReceivedPage {
    std::string head;  // everything before "RASTER"
    std::string raster;  // the RASTER line
    std::vector<std::string> inkRows;
    std::string tail;  // everything after the last ink row
};

bool Split(const std::string& job, ReceivedPage& page)
{
    const size_t raster = job.find("RASTER ");
    if (raster == std::string::npos)
        return false;
    page.head = job.substr(0, raster);
    size_t at = job.find('\n', raster);
    page.raster = job.substr(raster, at - raster);
    ++at;
    while (job.compare(at, 4, "INK ") == 0) {
        const size_t end = job.find('\n', at);
        const size_t pixels = std::stoul(job.substr(at + 4, end - at - 4));
        page.inkRows.push_back(job.substr(end + 1, 4 * pixels));
        at = end + 1 + 4 * pixels;
        if (job.compare(at, 1, "\n") != 0)
            return false;
        ++at;
    }
    page.tail = job.substr(at);
    return true;
}

class NetworkPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // cupsd runs the filters as lp, which must reach them.
        fs::permissions(work.dir(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        const fs::path filters = cupsd.filterDir();
        const auto program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
        for (const char* file : {"jobhook-filter", "libjobhook-ud.so", "libjobhook-um.so", "libcolorxf.so"})
            Install(fs::path(JOBHOOK_MODULE_DIR) / file, filters / file, program);
        Install(fs::path(JOBHOOK_MODULE_DIR) / "libcolorxf.CTD", filters / "libcolorxf.CTD",
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        for (const char* file : {"jobhook.types", "jobhook.convs"})
            fs::copy_file(fs::path(JOBHOOK_CUPS_DIR) / file, cupsd.serverRoot() / file);
        if (!cupsd.start())
            GTEST_SKIP() << "no private cupsd here, skipping the network print test: " << cupsd.whyNot();
        ASSERT_TRUE(printer.running()) << printer.whyNot();
        std::ofstream(root.dir() / "spooler") << "cups " << cupsd.socketPath() << "\n";
        std::string why;
        ASSERT_EQ(OpenSpooler(spooler, why), kSuccess) << why;
    }

    TempRoot root;
    TempDir work;
    PrivateCupsd cupsd{work.dir() / "cups"};
    // The raw-print port of a socket:// queue is 9100.
    SimulatedPrinter printer{NETPRINTER_SIM, work.dir() / "jobs", {"--info-port", "0"}, 9100};
    std::unique_ptr<Spooler> spooler;
};

TEST_F(NetworkPrint, TheTestPageReachesTheSimulatedPrinterAsInks)
{
    const std::string ppd = "Z:" DEMO_PACKAGE_SOURCE "/data/Drivers/win8up_x64/KVLX200.PPD";
    ASSERT_EQ(spooler->AddPrinterDriver({kDriver, "", "", ppd, ""}), kSuccess) << spooler->lastMessage();
    PrinterInfo queue;
    queue.printerName = kPrinter;
    queue.driverName = kDriver;
    queue.portName = "IP_" + printer.address();
    ASSERT_EQ(spooler->AddPrinter(queue), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(spooler->PrintTestPage(kPrinter), kSuccess) << spooler->lastMessage() << cupsd.errorLog();

    const std::vector<std::string> jobs = printer.jobs(1, 60);
    ASSERT_EQ(jobs.size(), 1u) << cupsd.errorLog();
    ReceivedPage page;
    ASSERT_TRUE(Split(jobs[0], page)) << jobs[0];
    EXPECT_EQ(page.head.rfind("%JOBHOOK-SAMPLE 1\nPAGE 1\nDATA ", 0), 0u) << page.head;
    EXPECT_NE(page.head.find("\nTEST PAGE\nPrinter: Korvane_LX-200_Series\n"), std::string::npos) << page.head;
    EXPECT_EQ(page.raster, "RASTER 64 8 CMYK");
    EXPECT_EQ(page.tail, "ENDPAGE 1 0 0\nEND 1\n");
    ASSERT_EQ(page.inkRows.size(), kRows);

    // Every row alike; within a bar every pixel alike.
    for (const std::string& row : page.inkRows)
        EXPECT_EQ(row, page.inkRows[0]);
    const std::string& row = page.inkRows[0];
    ASSERT_EQ(row.size(), 4u * kBars * kBarWidth);
    std::array<std::array<int, 4>, kBars> bar{};
    for (unsigned b = 0; b < kBars; ++b)
        for (int ink = 0; ink < 4; ++ink)
            bar[b][ink] = static_cast<unsigned char>(row[4 * b * kBarWidth + ink]);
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
                EXPECT_GT(bar[colour.bar][strong], bar[colour.bar][weak] + 100)
                    << "bar " << colour.bar << " ink " << strong << " against " << weak;
}

}  // namespace

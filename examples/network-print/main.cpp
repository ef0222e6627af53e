// network-print-demo PACKAGE-DIR: prints the test page of the demo printer
// through CUPS to a simulated network printer and shows what the printer
// received. Everything lives in a temporary directory with a machine root
// of its own; exit status 0 when the page came out whole, 77 when CUPS
// cannot run here, 1 otherwise.
#include "machine/errors.h"
#include "machine/testing/temp_root.h"
#include "network_print_rig.h"

#include <cstdio>

namespace {

constexpr const char* kPrinter = "Korvane LX-200 Series";
constexpr const char* kDriver = "Korvane LX-200 Series Driver";
// Labels go to the bars by position, left to right, and the number of names also sets how many
// equal bars a row is cut into.
constexpr const char* kBarNames[] = {"white", "red", "green", "blue", "cyan", "magenta", "yellow", "black"};
constexpr int kCannotRun = 77;

// Returns the exit status, so callers can write return Fail(...); the error log of the rig's cupsd
// follows the message.
int Fail(const std::string& what, NetworkPrintRig& rig)
{
    std::fprintf(stderr, "network-print-demo: %s\n%s", what.c_str(), rig.errorLog().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: network-print-demo PACKAGE-DIR\n");
        return 2;
    }
    // AddPrinter takes a Windows-form path, so an argument of /tmp/pkg becomes
    // Z:/tmp/pkg/data/Drivers/win8up_x64/KVLX200.PPD.
    const std::string ppd = "Z:" + std::string(argv[1]) + "/data/Drivers/win8up_x64/KVLX200.PPD";
    // Declared before the rig so that it is destroyed after it: the rig still has its directory
    // while it shuts down.
    TempDir dir;
    // Must be set before Start, which writes the spooler setting below the machine root.
    setenv("KORVANE_ROOT", (dir.dir() / "machine").c_str(), 1);
    NetworkPrintRig rig(dir.dir(), {JOBHOOK_MODULE_DIR, JOBHOOK_CUPS_DIR, NETPRINTER_SIM});
    if (!rig.Start()) {
        std::printf("CUPS cannot run here, so the network print is left out: %s\n", rig.whyNot().c_str());
        return kCannotRun;
    }
    std::printf("private cupsd and a simulated network printer at %s:%u\n", rig.printer().address().c_str(),
                rig.printer().rawPort());
    if (rig.AddPrinter(kPrinter, kDriver, ppd) != machine::kSuccess)
        return Fail("the queue cannot be made: " + rig.spooler().lastMessage(), rig);
    std::printf("queue %s with the package's PPD on port IP_%s\n", kPrinter, rig.printer().address().c_str());
    if (rig.PrintTestPage(kPrinter) != machine::kSuccess)
        return Fail("the test page cannot be printed: " + rig.spooler().lastMessage(), rig);
    const std::vector<std::string> jobs = rig.printer().jobs(1, 60);
    ReceivedPage page;
    if (jobs.empty() || !SplitReceivedPage(jobs[0], page) || page.inkRows.empty())
        return Fail("the printer received no raster page", rig);
    std::printf("the printer received %zu bytes:\n%s%s\n", jobs[0].size(), page.head.c_str(), page.raster.c_str());
    const std::string& row = page.inkRows[0];
    // A pixel is four bytes, so a row of 6400 bytes holds 1600 pixels, 200 for each of the eight
    // bars. A row under 32 bytes gives 0, and the loop prints nothing.
    const size_t barWidth = row.size() / 4 / std::size(kBarNames);
    for (size_t bar = 0; bar < std::size(kBarNames) && barWidth > 0; ++bar) {
        // Samples the first pixel of the bar: at 200 pixels a bar, bar 2 starts at byte 1600.
        // Unsigned, so that inks above 127 don't print as negative numbers.
        const auto* inks = reinterpret_cast<const unsigned char*>(row.data() + 4 * bar * barWidth);
        std::printf("  %-8s C %3u  M %3u  Y %3u  K %3u\n", kBarNames[bar], inks[0], inks[1], inks[2], inks[3]);
    }
    std::printf("  (%zu rows of inks)\n%s", page.inkRows.size(), page.tail.c_str());
    return page.tail == "ENDPAGE 1 0 0\nEND 1\n" ? 0 : 1;
}

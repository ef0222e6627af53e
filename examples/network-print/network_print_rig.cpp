/*
 * Builds a private print path and takes apart what comes out of it. The constructor installs the
 * filters and their conversion files into cupsd's directories, and Start then brings up cupsd, the
 * simulated printer and the spooler, in that order. AddPrinter and PrintTestPage go through that
 * spooler, so they need a Start that returned true. SplitReceivedPage stands apart and works on
 * the bytes of one received job.
 */
#include "network_print_rig.h"

#include "machine/errors.h"
#include "machine/root.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kProgram = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kData =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// The mode replaces whatever the copy took over from the source file. A failed copy throws, so the
// target's folder must already exist.
void Install(const fs::path& from, const fs::path& to, fs::perms mode)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, mode);
}

}  // namespace

NetworkPrintRig::NetworkPrintRig(const fs::path& dir, const NetworkPrintPaths& paths)
    : dir_(dir), paths_(paths), cupsd_(dir / "cups")
{
    // cupsd runs the filters as lp, which must reach them.
    fs::permissions(dir_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    const fs::path filters = cupsd_.filterDir();
    for (const char* file : {"jobhook-filter", "libjobhook-ud.so", "libjobhook-um.so", "libcolorxf.so"})
        Install(paths_.moduleDir / file, filters / file, kProgram);
    Install(paths_.moduleDir / "libcolorxf.CTD", filters / "libcolorxf.CTD", kData);
    // cupsd reads its types and convs files when it starts, so they have to be in place before
    // Start.
    for (const char* file : {"jobhook.types", "jobhook.convs"})
        Install(paths_.cupsFilesDir / file, cupsd_.serverRoot() / file, kData);
}

bool NetworkPrintRig::Start()
{
    if (!cupsd_.start()) {
        whyNot_ = cupsd_.whyNot();
        return false;
    }
    // A socket:// queue prints to port 9100; the information port answers
    // the installer's address check.
    printer_ = std::make_unique<SimulatedPrinter>(paths_.simulator, dir_ / "jobs", std::vector<std::string>{}, 9100);
    if (!printer_->running()) {
        whyNot_ = printer_->whyNot();
        return false;
    }
    // The unnamed stream is closed at the end of this statement, so the line is on disk before
    // OpenSpooler runs.
    std::ofstream(machine::RootDirectory() / "spooler") << "cups " << cupsd_.socketPath() << "\n";
    std::string why;
    if (machine::OpenSpooler(spooler_, why) != machine::kSuccess) {
        whyNot_ = why;
        return false;
    }
    return true;
}

uint32_t NetworkPrintRig::AddPrinter(const std::string& printer, const std::string& driver, const std::string& ppd)
{
    // Any non-zero error ends here, before a queue is made that names a missing driver.
    if (const uint32_t error = spooler_->AddPrinterDriver({driver, "", "", ppd, ""}))
        return error;
    machine::PrinterInfo queue;
    queue.printerName = printer;
    queue.driverName = driver;
    queue.portName = "IP_" + printer_->address();
    return spooler_->AddPrinter(queue);
}

uint32_t NetworkPrintRig::PrintTestPage(const std::string& printer)
{
    return spooler_->PrintTestPage(printer);
}

bool SplitReceivedPage(const std::string& job, ReceivedPage& page)
{
    const size_t raster = job.find("RASTER ");
    if (raster == std::string::npos)
        return false;
    // Earlier contents are dropped only once a RASTER line is found; a later false leaves the page
    // partly filled.
    page = {};
    page.head = job.substr(0, raster);
    size_t at = job.find('\n', raster);
    if (at == std::string::npos)
        return false;
    page.raster = job.substr(raster, at - raster);
    ++at;
    while (job.compare(at, 4, "INK ") == 0) {
        const size_t end = job.find('\n', at);
        if (end == std::string::npos)
            return false;
        // The record's pixel count, not a search for a line end, gives its length, since an ink
        // byte may itself equal '\n'. For "INK 2\n" at 0, end is 5, the 8 ink bytes are 6 to 13,
        // the closing line end is 14 and the next record starts at 15.
        const size_t bytes = 4 * std::stoul(job.substr(at + 4, end - at - 4));
        if (end + 1 + bytes >= job.size() || job[end + 1 + bytes] != '\n')
            return false;
        page.inkRows.push_back(job.substr(end + 1, bytes));
        at = end + 2 + bytes;
    }
    page.tail = job.substr(at);
    return true;
}

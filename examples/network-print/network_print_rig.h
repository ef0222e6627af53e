// The demo printer on a network of its own: a private cupsd in a directory
// (machine/testing/private_cupsd.h) with the sample driver's print path
// installed as its filters (jobhook-filter, the hook, the sample filter
// library, libcolorxf.so and its colour archive), a simulated network
// printer (netprinter-sim) on a loopback address, and the machine root's
// spooler set to that cupsd. Used by the end-to-end test and the demo.
#pragma once

#include "machine/spooler.h"
#include "machine/testing/private_cupsd.h"
#include "sim_process.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct NetworkPrintPaths {
    std::filesystem::path moduleDir;      // jobhook-filter and its libraries, libcolorxf.CTD
    std::filesystem::path cupsFilesDir;   // jobhook.types, jobhook.convs
    std::filesystem::path simulator;      // netprinter-sim
};

class NetworkPrintRig {
public:
    // Lays everything out below `dir` (made reachable for cupsd's filter
    // user); the machine root is KORVANE_ROOT's.
    NetworkPrintRig(const std::filesystem::path& dir, const NetworkPrintPaths& paths);

    // Starts cupsd and the printer and points the root's spooler at cupsd;
    // false with whyNot() set when CUPS cannot run here.
    bool Start();
    const std::string& whyNot() const { return whyNot_; }

    // Adds the driver with the PPD at `ppd` (a Windows-form path) and a
    // printer on the simulated printer's TCP/IP port; a Windows error.
    uint32_t AddPrinter(const std::string& printer, const std::string& driver, const std::string& ppd);
    uint32_t PrintTestPage(const std::string& printer);

    machine::Spooler& spooler() { return *spooler_; }
    const SimulatedPrinter& printer() const { return *printer_; }
    std::string errorLog() const { return cupsd_.errorLog(); }

private:
    std::filesystem::path dir_;
    NetworkPrintPaths paths_;
    PrivateCupsd cupsd_;
    std::unique_ptr<SimulatedPrinter> printer_;
    std::unique_ptr<machine::Spooler> spooler_;
    std::string whyNot_;
};

// The page as the sample filter library frames it (docs/jobhook.md).
struct ReceivedPage {
    std::string head;                    // everything before the RASTER line
    std::string raster;                  // the RASTER line, without its line end
    std::vector<std::string> inkRows;    // the bytes of each INK record: C M Y K a pixel
    std::string tail;                    // everything after the last INK record
};

// False when the job holds no raster or an INK record is cut short.
bool SplitReceivedPage(const std::string& job, ReceivedPage& page);

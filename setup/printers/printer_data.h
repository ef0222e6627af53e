// One printer of the run's printer list: the printer a printer-driver item
// installs, what it is to be called and how it is to be set up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct PrinterData {
    std::string driverName;   // the name the printer gets when it is created
    std::string printerName;  // the name it is to have in the end
    std::string shareName;
    std::string infFile;      // the item's INF file in the install copy
    std::string sourceInfFile;  // the INF as the package names it
    std::string port;         // the port it is to use
    std::string portText;     // a second port text (empty from the item list)
    std::string machineName;  // the name its printer has on the machine, once the run found or made it
    bool isDefault = false;   // make it the default printer
    bool share = false;       // share it
    bool found = false;       // it exists after its driver was installed
    bool setPort = false;     // the port is to be applied
    int32_t number = -1;      // its position in the list (0..9)
    int32_t itemIndex = -1;   // the printer-driver item's index
};

// What the printer layer asks of the rest of the installer, wired by the
// application. The journal slots record in the install records what the
// run adds to the spooler, before the change, so that rollback and removal
// take it away; the copy slots are the copy engine's, recording each file.
// An empty slot records or copies nothing.
struct CPrinterLinks {
    // Each is false when the change cannot be recorded: it is then not made.
    std::function<bool(const std::string& printerName)> printerAdded;
    std::function<bool(const std::string& driverName)> driverAdded;
    std::function<bool(const std::string& portName)> portAdded;
    // The default printer is about to change from `previousName` (empty:
    // none); false when that cannot be recorded, and the default stays.
    std::function<bool(const std::string& previousName)> defaultChanging;
    std::function<bool(const std::string& source, const std::string& destination)> copyFile;
    std::function<bool(const std::string& source, const std::string& destination)> copyDirectory;
};

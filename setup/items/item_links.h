// What the item list asks of subsystems that are wired to it by the
// application: the printer list and the system's printer enumerations, the
// copy list, the shortcut records and the command interpreter. Every link
// may stay empty: an empty printer query answers "no", an empty writer
// writes nothing, an empty command runner runs nothing.
#pragma once

#include "commands/command_record.h"
#include "items/item_entry.h"

#include <cstdint>
#include <functional>
#include <string>

// One printer-driver item handed to the printer list.
struct ItemPrinterRecord {
    std::string driverName;
    std::string printerName;
    std::string portName;
    std::string destInfFile;
    std::string sourceInfFile;  // the INF as the package names it
    std::string shareName;
    std::string portText;  // always empty at hand-over
    bool defaultPrinter = false;
    bool sharePrinter = false;
    bool portKnown = false;
    int32_t number = 0;       // running number from 0
    int32_t entryIndex = -1;  // the item's INDEX
    int32_t itemIndex = -1;   // its position in the item list
};

// The printer list of the run (the printer subsystem implements it).
class CItemPrinterList {
public:
    virtual ~CItemPrinterList() = default;
    virtual void Clear() = 0;
    virtual void Add(const ItemPrinterRecord& record) = 0;
    // The printer name the list holds for the item at `itemIndex`; empty
    // when it has none.
    virtual std::string PrinterNameFor(int32_t itemIndex) const = 0;
    // The printer command parameters for the item (AUTO_PRINTER_CMD), the
    // uninstall form when asked; empty when there are none.
    virtual std::string CommandParams(const ITEM_ENTRY& entry, int32_t itemIndex,
                                      bool uninstall) const = 0;
};

struct CItemLinks {
    // Whether the system's printer-driver list holds the driver.
    std::function<bool(const std::string& driverName)> isDriverInstalled;
    // Whether a local printer uses the driver.
    std::function<bool(const std::string& driverName)> isDriverUsedByPrinter;
    // Writes the copy-list record of one copy section of the command file
    // (the copy engine picks the section's platform variant).
    std::function<bool(const std::string& section)> writeCopySection;
    // Writes the shortcut record of one shortcut section; true when written.
    std::function<bool(const std::string& section)> writeShortcutRecord;
    // Runs a command through the interpreter.
    std::function<bool(const CommandRecord& command)> runCommand;
};

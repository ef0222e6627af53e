// The lists of a history key. Each list is a DWORD count value and text
// values numbered from 0 in recording order ("NumOfFiles", "File0", ...).
// The replacement lists record what stood in a place before the run wrote
// over it (records/replaced_entry.h); a history without them is read as
// one in which nothing was replaced.
#pragma once

#include <array>

enum class HistoryKind {
    File, Directory, Key, Value, Shortcut, DestinationDirectory, Printer, PrinterDriver, Port,
    ReplacedFile, ReplacedValue, DefaultPrinter
};

struct HistoryList {
    HistoryKind kind;
    const char* countName;
    const char* entryPrefix;  // the entry's name is this and its number
};

inline constexpr std::array<HistoryList, 12> kHistoryLists = {{
    {HistoryKind::File, "NumOfFiles", "File"},
    {HistoryKind::Directory, "NumOfDirs", "Dir"},
    {HistoryKind::Key, "NumOfKeys", "Key"},
    {HistoryKind::Value, "NumOfValues", "Value"},
    {HistoryKind::Shortcut, "NumOfShortcuts", "Shortcut"},
    {HistoryKind::DestinationDirectory, "NumOfDestDirs", "DestDir"},
    {HistoryKind::Printer, "NumOfPrinters", "Printer"},
    {HistoryKind::PrinterDriver, "NumOfPrinterDrivers", "PrinterDriver"},
    {HistoryKind::Port, "NumOfPorts", "Port"},
    {HistoryKind::ReplacedFile, "NumOfReplacedFiles", "ReplacedFile"},
    {HistoryKind::ReplacedValue, "NumOfReplacedValues", "ReplacedValue"},
    // The default printer before the run chose one (empty: there was none).
    {HistoryKind::DefaultPrinter, "NumOfDefaultPrinters", "DefaultPrinter"},
}};

inline constexpr const HistoryList& ListOf(HistoryKind kind)
{
    for (const HistoryList& list : kHistoryLists)
        if (list.kind == kind)
            return list;
    return kHistoryLists[0];
}

// Undo takes printers before the ports and drivers they use, registry
// entries before files, and a directory's contents before the directory;
// shortcuts come last because their folders may hold nothing else. Old
// files come back after the run's own files are gone and before the
// directories, the backup folder among them, are removed. The default
// printer of before comes back once the run's printers are gone.
inline constexpr std::array<HistoryKind, 12> kUndoOrder = {
    HistoryKind::Printer, HistoryKind::DefaultPrinter, HistoryKind::Port, HistoryKind::PrinterDriver,
    HistoryKind::ReplacedValue, HistoryKind::Value, HistoryKind::Key,
    HistoryKind::File, HistoryKind::ReplacedFile,
    HistoryKind::DestinationDirectory, HistoryKind::Directory, HistoryKind::Shortcut};

// The order in which one history key's lists are appended to another.
inline constexpr std::array<HistoryKind, 12> kMergeOrder = {
    HistoryKind::Value, HistoryKind::Key, HistoryKind::File,
    HistoryKind::Directory, HistoryKind::DestinationDirectory, HistoryKind::Shortcut,
    HistoryKind::Printer, HistoryKind::PrinterDriver, HistoryKind::Port,
    HistoryKind::ReplacedFile, HistoryKind::ReplacedValue, HistoryKind::DefaultPrinter};

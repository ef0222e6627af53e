// The lists of a history key. Each list is a DWORD count value and text
// values numbered from 0 in recording order ("NumOfFiles", "File0", ...).
#pragma once

#include <array>

enum class HistoryKind {
    File, Directory, Key, Value, Shortcut, DestinationDirectory, Printer, PrinterDriver, Port
};

struct HistoryList {
    HistoryKind kind;
    const char* countName;
    const char* entryPrefix;  // the entry's name is this and its number
};

inline constexpr std::array<HistoryList, 9> kHistoryLists = {{
    {HistoryKind::File, "NumOfFiles", "File"},
    {HistoryKind::Directory, "NumOfDirs", "Dir"},
    {HistoryKind::Key, "NumOfKeys", "Key"},
    {HistoryKind::Value, "NumOfValues", "Value"},
    {HistoryKind::Shortcut, "NumOfShortcuts", "Shortcut"},
    {HistoryKind::DestinationDirectory, "NumOfDestDirs", "DestDir"},
    {HistoryKind::Printer, "NumOfPrinters", "Printer"},
    {HistoryKind::PrinterDriver, "NumOfPrinterDrivers", "PrinterDriver"},
    {HistoryKind::Port, "NumOfPorts", "Port"},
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
// shortcuts come last because their folders may hold nothing else.
inline constexpr std::array<HistoryKind, 9> kUndoOrder = {
    HistoryKind::Printer, HistoryKind::Port, HistoryKind::PrinterDriver, HistoryKind::Value, HistoryKind::Key, HistoryKind::File,
    HistoryKind::DestinationDirectory, HistoryKind::Directory, HistoryKind::Shortcut};

// The order in which one history key's lists are appended to another.
inline constexpr std::array<HistoryKind, 9> kMergeOrder = {
    HistoryKind::Value, HistoryKind::Key, HistoryKind::File,
    HistoryKind::Directory, HistoryKind::DestinationDirectory, HistoryKind::Shortcut,
    HistoryKind::Printer, HistoryKind::PrinterDriver, HistoryKind::Port};

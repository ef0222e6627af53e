// The install history: lists under a history key of the registry that
// name every file, directory and other object an installation created,
// so that a cancelled run or an uninstall can remove them again. Each list
// is a DWORD count value and text values numbered from 0 in recording
// order ("NumOfFiles", "File0", "File1" ...).
#pragma once

#include <string>

struct CRegistryKeys;

enum class HistoryKind { File, Directory, Key, Value, Shortcut, DestinationDirectory };

class CInstallHistory {
public:
    // `keys` names the installing history key, the default of every call.
    CInstallHistory(const CRegistryKeys& keys, bool wow64);

    // Appends an entry to the list of `kind` under `key` (empty: the
    // installing history). A file on a 64-bit system is recorded in upper
    // case with "\SYSTEM32\" turned into "\SYSWOW64\", where the 32-bit
    // installer's system files really are. False when the key cannot be
    // written.
    bool AddHistoryEntry(const std::string& text, HistoryKind kind, const std::string& key = {}) const;

    // Undoes every list of `key`, newest entry first: values, keys, files,
    // destination directories (trees and their empty parents), directories
    // (only when empty), shortcuts (and their empty folders). Entries that
    // cannot be read are skipped. False only for an empty key.
    bool UndoHistory(const std::string& key) const;

    const std::string& InstallingKey() const;

private:
    const CRegistryKeys& keys_;
    bool wow64_;
};

// The journal of an installation: the history lists under a history key of
// HKEY_LOCAL_MACHINE, one entry per change (file, directory, key, value,
// shortcut, destination directory). Rollback of a failed or cancelled run,
// repair and removal all replay this one journal, newest entry first.
//
// An entry is written before its change is made: a run killed between the
// two leaves an entry whose undo finds nothing to do. Entries are numbered
// 0, 1, 2 ... in recording order; the entry is written before the count
// that takes it in, so a kill between those two leaves an entry beyond
// the count, which the next entry of the list overwrites.
#pragma once

#include "records/history_kind.h"
#include "records/history_operation.h"
#include "records/undo_guard.h"

#include <memory>
#include <string>
#include <vector>

class CLog;
struct CRegistryKeys;
struct CSystemDirs;

class CHistoryJournal {
public:
    CHistoryJournal(const CRegistryKeys& keys, const CSystemDirs& dirs, CLog& log,
                    CFileUndoOps files = {});

    // Appends an entry to the list of `kind` under `key` (empty: the
    // installing history). On a 64-bit system a file is recorded in upper
    // case, and a file of the system directory under SYSWOW64, where a
    // 32-bit installer's system files are. False when the key cannot be
    // written.
    bool AddHistoryEntry(const std::string& text, HistoryKind kind, const std::string& key = {}) const;

    // Takes back the newest entry `text` of the installing history's list
    // of `kind`: its change could not be made.
    void WithdrawHistoryEntry(const std::string& text, HistoryKind kind) const;

    // The readable entries of one list, oldest first.
    std::vector<std::unique_ptr<CHistoryOperation>> Operations(const std::string& key,
                                                               HistoryKind kind) const;

    // Records in the installing history that the file at `path`, which the
    // product did not put there, is kept as `backup` while a copy whose
    // content has `digest` takes its place. `entry` receives the entry's
    // text, for WithdrawHistoryEntry. False when it cannot be written.
    bool RecordReplacedFile(const std::string& path, const std::string& backup, const std::string& digest,
                            std::string& entry) const;

    // The entries of one list in the installed and then the installing
    // history: everything the product's journal holds of that kind.
    std::vector<std::string> ProductEntries(HistoryKind kind) const;
    // The form in which the journal compares a file's path with the paths
    // of its entries.
    std::string FileKey(const std::string& path) const;

    // The run's log, for the callers that must say why a change was not
    // made.
    CLog& Log() const { return log_; }

    // Undoes every list of `key`, newest entry first, going on past every
    // entry that cannot be read or undone. The entries stay: the caller
    // deletes the key once the undo is through, so an undo cut short is
    // simply repeated. False only for an empty key.
    bool UndoHistory(const std::string& key) const;

    // Appends every list of `fromKey` to `toKey`, then deletes `fromKey`
    // with its subkeys and the ancestors left empty, all in one change of
    // the registry store. (Where the store cannot make it one, a merge cut
    // short is repeated whole: some entries then stand twice, and undoing
    // the second finds nothing left to do.)
    void MergeHistory(const std::string& fromKey, const std::string& toKey) const;

private:
    std::string RecordedText(const std::string& text, HistoryKind kind) const;

    const CRegistryKeys& keys_;
    const CSystemDirs& dirs_;
    CLog& log_;
    CFileUndoOps files_;
    CUndoGuard guard_;
};

/*
 * Records an installation's changes as numbered registry texts and plays them back to undo them.
 * AddHistoryEntry brings a text into its recorded form and appends it; Operations reads a list
 * back as objects, on which undoing, merging and listing are built. Entry and count change
 * together inside a registry transaction, which takes effect through Commit. Readers skip numbers
 * without a readable entry, so a list may have gaps.
 */
#include "records/history_journal.h"

#include "env/env_records.h"
#include "env/env_text.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/reg_key.h"
#include "machine/registry_transaction.h"
#include "records/replaced_entry.h"
#include "registry/registry.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

std::string EntryName(HistoryKind kind, uint32_t number)
{
    return ListOf(kind).entryPrefix + std::to_string(number);
}

machine::RegKey OpenHistory(const std::string& key)
{
    machine::RegKey history;
    history.Open(HKEY_LOCAL_MACHINE, key.c_str());
    return history;
}

// A missing key, a missing count and one of the wrong type or size all read as 0, that is, as an
// empty list.
uint32_t ReadCount(const machine::RegKey& history, HistoryKind kind)
{
    uint32_t type = 0;
    uint32_t count = 0;
    uint32_t size = sizeof count;
    if (!history || MachineRegQueryValue(history.get(), ListOf(kind).countName, &type, &count, &size) != 0 ||
        type != MREG_DWORD || size != sizeof count)
        return 0;
    return count;
}

// An entry's text, however long: a replaced value holds its old data.
std::optional<std::string> ReadEntry(const machine::RegKey& history, HistoryKind kind, uint32_t number)
{
    const std::string name = EntryName(kind, number);
    std::string text(256, '\0');
    for (;;) {
        uint32_t type = 0;
        uint32_t size = static_cast<uint32_t>(text.size());
        const uint32_t error = MachineRegQueryValue(history.get(), name.c_str(), &type, text.data(), &size);
        // Retrying just when the reported size exceeds the buffer makes the text grow each time
        // round, so the loop cannot repeat with the same size.
        if (error == machine::kMoreData && size > text.size()) {
            text.resize(size);
            continue;
        }
        if (error != 0 || type != MREG_SZ)
            return std::nullopt;
        // The reported size may include the terminating NUL: "abc" stored in 4 bytes is cut to 3.
        // Without a NUL, find returns npos and the size decides.
        text.resize(std::min<size_t>(size, text.find('\0')));
        return text;
    }
}

// The subdirectories of the system directory that a 64-bit system shares
// between 32- and 64-bit programs: files there are where they were put.
bool IsSharedSystemSubdirectory(std::string_view rest)
{
    // `rest` must already be in upper case. The closing backslash makes a whole directory name
    // match, so SPOOLER.DLL is not taken for something under SPOOL.
    for (std::string_view shared :
         {"CATROOT\\", "CATROOT2\\", "DRIVERSTORE\\", "DRIVERS\\ETC\\", "LOGFILES\\", "SPOOL\\"})
        if (rest.substr(0, shared.size()) == shared)
            return true;
    return false;
}

}  // namespace

// Keys, directories and log are held by reference and must outlive the journal.
CHistoryJournal::CHistoryJournal(const CRegistryKeys& keys, const CSystemDirs& dirs, CLog& log,
                                 CFileUndoOps files)
    : keys_(keys), dirs_(dirs), log_(log), files_(std::move(files)), guard_(dirs)
{
}

std::string CHistoryJournal::RecordedText(const std::string& text, HistoryKind kind) const
{
    if (kind != HistoryKind::File || !dirs_.is64Bit)
        return text;
    std::string recorded = UpperCase(text);
    const std::string system = UpperCase(dirs_.system) + "\\";
    // The min keeps substr from throwing when the path is shorter than the system directory.
    const std::string_view rest = std::string_view(recorded).substr(std::min(system.size(), recorded.size()));
    if (recorded.compare(0, system.size(), system) == 0 && !IsSharedSystemSubdirectory(rest)) {
        const size_t leaf = system.find_last_of('\\', system.size() - 2);
        recorded.replace(leaf + 1, system.size() - leaf - 2, "SYSWOW64");
    }
    return recorded;
}

bool CHistoryJournal::AddHistoryEntry(const std::string& text, HistoryKind kind,
                                      const std::string& key) const
{
    const std::string& target = key.empty() ? keys_.installingHistory : key;
    if (target.empty())
        return false;
    // Entry and count are one change of the store.
    machine::RegistryTransaction transaction;
    // The count is also the next free number: at 2 a file becomes File2 and the count 3.
    const uint32_t count = ReadCount(OpenHistory(target), kind);
    if (CRegistry::SetValue(target.c_str(), EntryName(kind, count).c_str(),
                            RecordedText(text, kind).c_str(), HKEY_LOCAL_MACHINE) != 0 ||
        CRegistry::SetValue(target.c_str(), ListOf(kind).countName, count + 1, HKEY_LOCAL_MACHINE) != 0)
        return false;
    return transaction.Commit() == 0;
}

void CHistoryJournal::WithdrawHistoryEntry(const std::string& text, HistoryKind kind) const
{
    const std::string& key = keys_.installingHistory;
    const std::string recorded = RecordedText(text, kind);
    const machine::RegKey history = OpenHistory(key);
    const uint32_t count = ReadCount(history, kind);
    // Testing before the decrement lets the unsigned number run from count - 1 down to 0 without
    // wrapping. An unreadable entry compares unequal to the text and is passed over.
    for (uint32_t number = count; number-- > 0;) {
        if (ReadEntry(history, kind, number) != recorded)
            continue;
        machine::RegistryTransaction transaction;
        // The newest entry goes with its number; an older one leaves a gap
        // that every reader of the list passes over.
        if (number + 1 == count)
            CRegistry::SetValue(key.c_str(), ListOf(kind).countName, number, HKEY_LOCAL_MACHINE);
        CRegistry::DeleteValue(key.c_str(), EntryName(kind, number).c_str(), HKEY_LOCAL_MACHINE);
        transaction.Commit();
        return;
    }
}

// Because gaps are skipped, a position in the result need not be the entry's number.
std::vector<std::unique_ptr<CHistoryOperation>> CHistoryJournal::Operations(const std::string& key,
                                                                            HistoryKind kind) const
{
    std::vector<std::unique_ptr<CHistoryOperation>> operations;
    const machine::RegKey history = OpenHistory(key);
    const uint32_t count = ReadCount(history, kind);
    for (uint32_t number = 0; number < count; ++number)
        if (std::optional<std::string> text = ReadEntry(history, kind, number))
            operations.push_back(MakeHistoryOperation(kind, std::move(*text)));
    return operations;
}

bool CHistoryJournal::RecordReplacedFile(const std::string& path, const std::string& backup,
                                         const std::string& digest, std::string& entry) const
{
    // `entry` is filled before the write, so it holds the text even when this returns false.
    entry = FormatReplacedFile({OnDiskSpelling(path), backup, digest});
    return AddHistoryEntry(entry, HistoryKind::ReplacedFile);
}

std::vector<std::string> CHistoryJournal::ProductEntries(HistoryKind kind) const
{
    std::vector<std::string> texts;
    machine::RegistryTransaction reading;  // one read of the store, nothing written
    for (const std::string* key : {&keys_.installedHistory, &keys_.installingHistory})
        for (const auto& operation : Operations(*key, kind))
            texts.push_back(operation->Text());
    return texts;
}

std::string CHistoryJournal::FileKey(const std::string& path) const
{
    // On a 32-bit system RecordedText leaves the case alone, so the upper case has to be applied
    // here for paths to compare equal.
    return UpperCase(RecordedText(path, HistoryKind::File));
}

bool CHistoryJournal::UndoHistory(const std::string& key) const
{
    if (key.empty())
        return false;
    std::vector<std::vector<std::unique_ptr<CHistoryOperation>>> lists;
    {
        // The lists are read in one transaction of the store (nothing is
        // written, so it ends without Commit): one read instead of one per
        // entry.
        machine::RegistryTransaction reading;
        for (HistoryKind kind : kUndoOrder)
            lists.push_back(Operations(key, kind));
    }
    const CUndoContext context{files_, guard_, log_};
    machine::InUseSnapshot inUse;
    // Kinds follow kUndoOrder and newest first holds within one kind, not across the whole run:
    // File1 is undone before File0, and both before any ReplacedFile entry.
    for (const auto& operations : lists)
        for (auto it = operations.rbegin(); it != operations.rend(); ++it)
            (*it)->Undo(context);
    return true;
}

void CHistoryJournal::MergeHistory(const std::string& fromKey, const std::string& toKey) const
{
    if (fromKey.empty() || toKey.empty())
        return;
    // One change of the store: a merge is never half done.
    machine::RegistryTransaction transaction;
    // Entries get new numbers behind those of the target: File0 and File2 appended to a list of
    // five become File5 and File6, and the gap disappears.
    for (HistoryKind kind : kMergeOrder)
        for (const auto& operation : Operations(fromKey, kind))
            AddHistoryEntry(operation->Text(), kind, toKey);
    CRegistry::DeleteKey(fromKey.c_str(), false, HKEY_LOCAL_MACHINE);
    transaction.Commit();
}

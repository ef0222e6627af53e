#include "records/history_journal.h"

#include "env/env_records.h"
#include "env/env_text.h"
#include "machine/files.h"
#include "profile/text.h"
#include "registry/registry.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

constexpr uint32_t kTextBufferSize = 4096;

std::string EntryName(HistoryKind kind, uint32_t number)
{
    return ListOf(kind).entryPrefix + std::to_string(number);
}

uint32_t ReadCount(const std::string& key, HistoryKind kind)
{
    uint32_t count = 0;
    if (CRegistry::GetValue(key.c_str(), ListOf(kind).countName, &count, HKEY_LOCAL_MACHINE, 0) != 0)
        return 0;
    return count;
}

std::optional<std::string> ReadEntry(const std::string& key, HistoryKind kind, uint32_t number)
{
    std::array<char, kTextBufferSize> text{};
    if (CRegistry::GetValue(key.c_str(), EntryName(kind, number).c_str(), text.data(),
                            HKEY_LOCAL_MACHINE, text.size()) != 0)
        return std::nullopt;
    return std::string(text.data());
}

// The subdirectories of the system directory that a 64-bit system shares
// between 32- and 64-bit programs: files there are where they were put.
bool IsSharedSystemSubdirectory(std::string_view rest)
{
    for (std::string_view shared :
         {"CATROOT\\", "CATROOT2\\", "DRIVERSTORE\\", "DRIVERS\\ETC\\", "LOGFILES\\", "SPOOL\\"})
        if (rest.substr(0, shared.size()) == shared)
            return true;
    return false;
}

}  // namespace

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
    const uint32_t count = ReadCount(target, kind);
    if (CRegistry::SetValue(target.c_str(), EntryName(kind, count).c_str(),
                            RecordedText(text, kind).c_str(), HKEY_LOCAL_MACHINE) != 0)
        return false;
    return CRegistry::SetValue(target.c_str(), ListOf(kind).countName, count + 1,
                               HKEY_LOCAL_MACHINE) == 0;
}

void CHistoryJournal::WithdrawHistoryEntry(const std::string& text, HistoryKind kind) const
{
    const std::string& key = keys_.installingHistory;
    const uint32_t count = ReadCount(key, kind);
    if (count == 0 || ReadEntry(key, kind, count - 1) != RecordedText(text, kind))
        return;
    // The count goes first: a kill between the two leaves a stray entry
    // beyond the count, which the next entry overwrites.
    if (CRegistry::SetValue(key.c_str(), ListOf(kind).countName, count - 1, HKEY_LOCAL_MACHINE) == 0)
        CRegistry::DeleteValue(key.c_str(), EntryName(kind, count - 1).c_str(), HKEY_LOCAL_MACHINE);
}

std::vector<std::unique_ptr<CHistoryOperation>> CHistoryJournal::Operations(const std::string& key,
                                                                            HistoryKind kind) const
{
    std::vector<std::unique_ptr<CHistoryOperation>> operations;
    const uint32_t count = ReadCount(key, kind);
    for (uint32_t number = 0; number < count; ++number)
        if (std::optional<std::string> text = ReadEntry(key, kind, number))
            operations.push_back(MakeHistoryOperation(kind, std::move(*text)));
    return operations;
}

bool CHistoryJournal::UndoHistory(const std::string& key) const
{
    if (key.empty())
        return false;
    const CUndoContext context{files_, guard_, log_};
    machine::InUseSnapshot inUse;
    for (HistoryKind kind : kUndoOrder) {
        const auto operations = Operations(key, kind);
        for (auto it = operations.rbegin(); it != operations.rend(); ++it)
            (*it)->Undo(context);
    }
    return true;
}

void CHistoryJournal::MergeHistory(const std::string& fromKey, const std::string& toKey) const
{
    if (fromKey.empty() || toKey.empty())
        return;
    for (HistoryKind kind : kMergeOrder)
        for (const auto& operation : Operations(fromKey, kind))
            AddHistoryEntry(operation->Text(), kind, toKey);
    CRegistry::DeleteKey(fromKey.c_str(), false, HKEY_LOCAL_MACHINE);
}

void CHistoryJournal::RecordDirectories(const std::vector<std::string>& directories) const
{
    auto recorded = Operations(keys_.installingHistory, HistoryKind::Directory);
    for (auto& operation : Operations(keys_.installedHistory, HistoryKind::Directory))
        recorded.push_back(std::move(operation));
    for (const std::string& directory : directories) {
        const std::string plain = WithoutTrailingBackslash(directory);
        bool known = false;
        for (const auto& operation : recorded)
            known = known || profile_text::EqualNoCase(WithoutTrailingBackslash(operation->Text()), plain);
        if (!known)
            AddHistoryEntry(plain, HistoryKind::Directory);
    }
}

/*
 * Keeps numbered lists of created objects in the registry under HKEY_LOCAL_MACHINE and walks them
 * backwards to remove those objects again. Appending reads a list's count, stores the entry under
 * that number and then raises the count; undoing finds the entries through the same table of
 * names, so both sides agree on the layout. Each kind of entry has its own undo step, and the
 * results of these steps are not collected, so one failure does not hold up the rest.
 */
#include "commands/install_history.h"

#include "commands/file_primitives.h"
#include "commands/file_system.h"
#include "env/env_records.h"
#include "env/env_text.h"
#include "profile/text.h"
#include "machine/reg_key.h"
#include "registry/registry.h"

#include <array>
#include <optional>

namespace {

struct HistoryList {
    HistoryKind kind;
    const char* countName;
    const char* entryFormat;  // the entry's name is this and its number
};

// Appending and undoing both take their names from here; a changed name would cut undo off from
// entries already stored under the old one.
constexpr std::array<HistoryList, 6> kLists = {{
    {HistoryKind::File, "NumOfFiles", "File"},
    {HistoryKind::Directory, "NumOfDirs", "Dir"},
    {HistoryKind::Key, "NumOfKeys", "Key"},
    {HistoryKind::Value, "NumOfValues", "Value"},
    {HistoryKind::Shortcut, "NumOfShortcuts", "Shortcut"},
    {HistoryKind::DestinationDirectory, "NumOfDestDirs", "DestDir"},
}};

// Every HistoryKind has a row, so the last return serves only a value outside the enumeration. A
// new kind added without a row would share the names of the file list.
const HistoryList& ListOf(HistoryKind kind)
{
    for (const HistoryList& list : kLists)
        if (list.kind == kind)
            return list;
    return kLists[0];
}

struct RootName {
    const char* name;
    HKEY root;
};

const std::array<RootName, 7> kRoots = {{
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
}};

std::optional<HKEY> RootNamed(std::string_view name)
{
    for (const RootName& root : kRoots)
        if (profile_text::EqualNoCase(name, root.name))
            return root.root;
    return std::nullopt;
}

std::string Wow64FilePath(std::string path)
{
    // Upper case first, so the search finds the directory in any spelling. Both names have the
    // same length, and the search goes on at the closing backslash, which may open the next match.
    // A path that merely ends in "\SYSTEM32" stays as it is.
    path = UpperCase(std::move(path));
    static constexpr std::string_view kSystem = "\\SYSTEM32\\";
    for (size_t at = path.find(kSystem); at != std::string::npos; at = path.find(kSystem, at + 1))
        path.replace(at, kSystem.size(), "\\SYSWOW64\\");
    return path;
}

uint32_t ReadCount(const std::string& key, const HistoryList& list)
{
    uint32_t count = 0;
    if (CRegistry::GetValue(key.c_str(), list.countName, &count, HKEY_LOCAL_MACHINE, 0) != 0)
        return 0;
    return count;
}

// Calls `undo` with each readable entry of a list, the newest first.
template <class Undo>
void ForEachNewestFirst(const std::string& key, HistoryKind kind, Undo undo)
{
    const HistoryList& list = ListOf(kind);
    // Starts at the count itself, one past the last counted entry: with a count of 3 it tries 3,
    // 2, 1, 0. AddHistoryEntry stores the entry before the count, so an entry whose count was
    // never raised is still found; a number without an entry is skipped.
    for (uint32_t index = ReadCount(key, list) + 1; index-- > 0;) {
        char text[4096] = {};
        const std::string name = list.entryFormat + std::to_string(index);
        if (CRegistry::GetValue(key.c_str(), name.c_str(), text, HKEY_LOCAL_MACHINE, sizeof text) == 0)
            undo(std::string(text));
    }
}

void UndoValue(const std::string& entry)
{
    // The root ends at the first backslash and the value name starts after the last:
    // "HKEY_USERS\Demo\Sub\Path" gives the key "Demo\Sub" and the value "Path". With fewer than
    // two backslashes there is no key path, and the entry is ignored.
    const size_t first = entry.find('\\');
    const size_t last = entry.rfind('\\');
    if (first == std::string::npos || first == last)
        return;
    const auto root = RootNamed(std::string_view(entry).substr(0, first));
    if (!root)
        return;
    const std::string keyPath = entry.substr(first + 1, last - first - 1);
    CRegistry::DeleteValue(keyPath.c_str(), entry.substr(last + 1).c_str(), *root);
}

void UndoKey(const std::string& entry)
{
    const size_t first = entry.find('\\');
    if (first == std::string::npos)
        return;
    const HKEY root = RootNamed(std::string_view(entry).substr(0, first)).value_or(HKEY_LOCAL_MACHINE);
    CRegistry::DeleteKey(entry.substr(first + 1).c_str(), true, root);
}

void UndoShortcut(const std::string& entry)
{
    // A shortcut that could not be deleted still occupies its folder, so the folders are left
    // alone.
    if (file_system::DeleteFile(entry) != 0)
        return;
    std::string folder = entry;
    // Each round cuts off the last path component and tries the folder that remains, so the walk
    // climbs until a folder cannot be removed, for instance because it is not empty.
    for (size_t cut; (cut = folder.rfind('\\')) != std::string::npos;) {
        folder.resize(cut);
        if (file_system::RemoveEmptyDirectory(folder) != 0)
            break;
    }
}

}  // namespace

// Only a reference to the keys is kept: they must outlive this object, and a later change of the
// installing key takes effect at the next call.
CInstallHistory::CInstallHistory(const CRegistryKeys& keys, bool wow64) : keys_(keys), wow64_(wow64) {}

const std::string& CInstallHistory::InstallingKey() const { return keys_.installingHistory; }

bool CInstallHistory::AddHistoryEntry(const std::string& text, HistoryKind kind, const std::string& key) const
{
    const std::string& target = key.empty() ? keys_.installingHistory : key;
    if (target.empty())
        return false;
    const HistoryList& list = ListOf(kind);
    const std::string entry = kind == HistoryKind::File && wow64_ ? Wow64FilePath(text) : text;
    // One open key for the three steps: a history entry is written for
    // every file an installation copies.
    machine::RegKey history;
    if (history.Create(HKEY_LOCAL_MACHINE, target.c_str()) != 0)
        return false;
    uint32_t count = 0;
    uint32_t type = 0;
    uint32_t size = sizeof count;
    // A missing count, or one that is not a DWORD, starts the list again at entry 0.
    if (MachineRegQueryValue(history.get(), list.countName, &type, &count, &size) != 0 || type != MREG_DWORD)
        count = 0;
    const std::string name = list.entryFormat + std::to_string(count);
    // The entry goes in before the count. If the count cannot be written, the call fails and the
    // next append reuses the same number.
    if (MachineRegSetValue(history.get(), name.c_str(), MREG_SZ, entry.data(),
                           static_cast<uint32_t>(entry.size())) != 0)
        return false;
    ++count;
    return MachineRegSetValue(history.get(), list.countName, MREG_DWORD, &count, sizeof count) == 0;
}

bool CInstallHistory::UndoHistory(const std::string& key) const
{
    if (key.empty())
        return false;
    ForEachNewestFirst(key, HistoryKind::Value, UndoValue);
    ForEachNewestFirst(key, HistoryKind::Key, UndoKey);
    ForEachNewestFirst(key, HistoryKind::File, [](const std::string& path) { DeleteOneFile(path); });
    ForEachNewestFirst(key, HistoryKind::DestinationDirectory,
                       [](const std::string& path) { DeleteDirectory(path, true); });
    // Parents are recorded before the directories inside them, so going newest first empties a
    // parent of its recorded subdirectories before its own turn comes.
    ForEachNewestFirst(key, HistoryKind::Directory,
                       [](const std::string& path) { DeleteDirectory(path, false); });
    ForEachNewestFirst(key, HistoryKind::Shortcut, UndoShortcut);
    return true;
}

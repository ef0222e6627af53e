/*
 * Works out what a registry write is about to change and enters it in the journal, so that the
 * caller makes the change only after its undo is recorded. For keys it walks upward from the
 * deepest level until one opens; for a value it enters either the bare place or the old type and
 * data. Both use one place text, root name, key and value name joined by backslashes, which later
 * lookups compare without regard to case. No state is held between calls: each lookup reads the
 * product's entries afresh.
 */
#include "records/registry_journal.h"

#include "machine/errors.h"
#include "machine/reg_key.h"
#include "machine/registry_roots.h"
#include "profile/text.h"
#include "records/history_journal.h"
#include "records/replaced_entry.h"

#include <optional>
#include <vector>

namespace {

std::string RootName(MKEY root)
{
    // A root that is not in the table is entered under the local machine's name.
    const machine::RegistryRoot* known = machine::FindRegistryRoot(root);
    return known ? known->name : "HKEY_LOCAL_MACHINE";
}

// The value's type and data, or nothing when there is no such value.
std::optional<ReplacedValueEntry> CurrentValue(MKEY root, const std::string& key, const std::string& name)
{
    machine::RegKey opened;
    if (opened.Open(root, key.c_str()) != machine::kSuccess)
        return std::nullopt;
    ReplacedValueEntry value;
    uint32_t size = 0;
    // Without a buffer this query yields just the size; the second one fills the bytes, and the
    // last resize trims them to the length it delivered.
    if (MachineRegQueryValue(opened.get(), name.c_str(), &value.type, nullptr, &size) != machine::kSuccess)
        return std::nullopt;
    value.data.resize(size);
    if (MachineRegQueryValue(opened.get(), name.c_str(), &value.type, value.data.data(), &size) !=
        machine::kSuccess)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

bool JournalHoldsValue(const CHistoryJournal& journal, const std::string& place)
{
    for (const std::string& text : journal.ProductEntries(HistoryKind::Value))
        if (profile_text::EqualNoCase(text, place))
            return true;
    // The place sits behind the type and data in these entries, so they must be parsed before
    // comparing.
    for (const std::string& text : journal.ProductEntries(HistoryKind::ReplacedValue))
        if (const std::optional<ReplacedValueEntry> entry = ParseReplacedValue(text))
            if (profile_text::EqualNoCase(entry->place, place))
                return true;
    return false;
}

}  // namespace

bool JournalKeyCreation(const CHistoryJournal& journal, MKEY root, const std::string& key)
{
    std::vector<std::string> missing;
    for (std::string level = key; !level.empty();) {
        machine::RegKey opened;
        if (opened.Open(root, level.c_str()) == machine::kSuccess)
            break;
        // Inserting at the front turns the upward walk round: for A\B\C with only A present, the
        // list becomes A\B, then A\B\C.
        missing.insert(missing.begin(), level);
        const size_t separator = level.rfind('\\');
        level.resize(separator == std::string::npos ? 0 : separator);
    }
    for (const std::string& level : missing)
        if (!journal.AddHistoryEntry(RootName(root) + "\\" + level, HistoryKind::Key))
            return false;
    return true;
}

bool JournalValueWrite(const CHistoryJournal& journal, MKEY root, const std::string& key, const std::string& name)
{
    const std::string place = RootName(root) + "\\" + key + "\\" + name;
    if (JournalHoldsValue(journal, place))
        return true;
    std::optional<ReplacedValueEntry> old = CurrentValue(root, key, name);
    if (!old)
        return journal.AddHistoryEntry(place, HistoryKind::Value);
    // CurrentValue leaves the place empty, and without it the entry could not be matched or
    // undone.
    old->place = place;
    return journal.AddHistoryEntry(FormatReplacedValue(*old), HistoryKind::ReplacedValue);
}

bool ExistedBeforeProduct(const CHistoryJournal& journal, MKEY root, const std::string& key,
                          const std::string& name)
{
    // The closing backslash keeps a key Kv from matching entries of a key Kv2.
    const std::string keyPlace = RootName(root) + "\\" + key + "\\";
    for (const std::string& text : journal.ProductEntries(HistoryKind::ReplacedValue)) {
        const std::optional<ReplacedValueEntry> entry = ParseReplacedValue(text);
        if (!entry || entry->place.size() < keyPlace.size() ||
            !profile_text::EqualNoCase(entry->place.substr(0, keyPlace.size()), keyPlace))
            continue;
        const std::string valueName = entry->place.substr(keyPlace.size());
        // A backslash in the rest means the value belongs to a subkey, not to this key.
        if (valueName.find('\\') == std::string::npos &&
            (name.empty() || profile_text::EqualNoCase(valueName, name)))
            return true;
    }
    return false;
}

/*
 * Appends entries to the numbered lists of a run's history, so that undoing can tell what was
 * there before. RecordValueWrite searches the installed and the running history for the place and,
 * when it is new, chooses the list by the value's present state; RecordCreation appends without a
 * search. Both end in Append and must be called before the change they describe, because the old
 * data is read from the live registry.
 */
#include "installer/value_history.h"

#include "common/registry_record.h"
#include "machine/reg_key.h"
#include "machine/registry_transaction.h"
#include "records/history_kind.h"
#include "records/replaced_entry.h"

#include <strings.h>

#include <optional>
#include <vector>

namespace helper {
namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Sizes are compared first, so a place that is only the beginning of another does not match.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The entries of one list, oldest first; a gap in the numbers is passed over.
std::vector<std::string> Entries(const std::string& history, HistoryKind kind)
{
    const HistoryList& list = ListOf(kind);
    std::vector<std::string> texts;
    // A history without a count reads as an empty list.
    const uint32_t count = ReadNumber(history, list.countName).value_or(0);
    for (uint32_t number = 0; number < count; ++number)
        if (std::optional<std::string> text = ReadText(history, (list.entryPrefix + std::to_string(number)).c_str()))
            texts.push_back(std::move(*text));
    return texts;
}

bool HistoryHolds(const std::string& history, const std::string& place)
{
    for (const std::string& text : Entries(history, HistoryKind::Value))
        if (EqualNoCase(text, place))
            return true;
    // These entries carry type and data besides the place, so they are parsed before comparing; a
    // text that does not parse is passed over.
    for (const std::string& text : Entries(history, HistoryKind::ReplacedValue))
        if (const std::optional<ReplacedValueEntry> entry = ParseReplacedValue(text))
            if (EqualNoCase(entry->place, place))
                return true;
    return false;
}

std::optional<ReplacedValueEntry> CurrentValue(const std::string& key, const std::string& name)
{
    machine::RegKey opened;
    if (opened.Open(MKEY_LOCAL_MACHINE, key.c_str()) != 0)
        return std::nullopt;
    ReplacedValueEntry value;
    uint32_t size = 0;
    // Asks for the size only, with no buffer; the second query fills the data.
    if (MachineRegQueryValue(opened.get(), name.c_str(), &value.type, nullptr, &size) != 0)
        return std::nullopt;
    value.data.resize(size);
    if (MachineRegQueryValue(opened.get(), name.c_str(), &value.type, value.data.data(), &size) != 0)
        return std::nullopt;
    // Cuts the data to the length the second query reported.
    value.data.resize(size);
    return value;
}

// Appends an entry: the entry and the count that takes it in are one
// change of the store.
bool Append(const std::string& history, HistoryKind kind, const std::string& text)
{
    const HistoryList& list = ListOf(kind);
    // Opened before the count is read, so the number chosen and the new count belong to the same
    // transaction.
    machine::RegistryTransaction transaction;
    const uint32_t count = ReadNumber(history, list.countName).value_or(0);
    // With a count of 3 the entry gets number 3 and the count becomes 4, matching the range 0 to
    // count - 1 that Entries reads.
    return WriteText(history, (list.entryPrefix + std::to_string(count)).c_str(), text) &&
           WriteNumber(history, list.countName, count + 1) && transaction.Commit() == 0;
}

}  // namespace

bool RecordValueWrite(const std::string& installingKey, const std::string& key, const std::string& name)
{
    const std::string runHistory = installingKey + "\\InstHistory";
    const std::string installedHistory = ParentKey(installingKey) + "\\Installed\\InstHistory";
    const std::string place = "HKEY_LOCAL_MACHINE\\" + key + "\\" + name;
    // Without this check a second write of the same value would find the product's own first data
    // and enter that as the old state.
    if (HistoryHolds(installedHistory, place) || HistoryHolds(runHistory, place))
        return true;
    std::optional<ReplacedValueEntry> old = CurrentValue(key, name);
    if (!old)
        return Append(runHistory, HistoryKind::Value, place);
    // CurrentValue fills in only type and data, so the place is added before formatting.
    old->place = place;
    return Append(runHistory, HistoryKind::ReplacedValue, FormatReplacedValue(*old));
}

bool RecordCreation(const std::string& installingKey, HistoryKind kind, const std::string& text)
{
    return Append(installingKey + "\\InstHistory", kind, text);
}

}  // namespace helper

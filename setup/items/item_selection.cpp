/*
 * Turns the loaded items into rows of a check list and the rows' final states back into the items'
 * selection. A parsed filter and the item's install type decide whether an item gets a row and
 * with which state; applying the rows then sets Selected and adjusts install types on the entries
 * themselves. Rows refer to items by position, so the item list must not change between building
 * and applying them. The remaining functions read the recorded setup type, choose a follow-up
 * target and write a selection made from install types alone.
 */
#include "items/item_selection.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "items/item.h"
#include "log/log.h"
#include "profile/text.h"
#include "registry/registry.h"

namespace {

bool Has(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

}  // namespace

// Words are found as substrings, so the longer words are tested first:
// "NOT_INST" holds "INST", "UNCHK" holds "CHK".
ItemFilter ParseItemFilter(const std::string& itemType)
{
    const std::string text = UpperCase(itemType);
    ItemFilter filter;
    // NORMAL comes before the rest, so "NORMAL,TYPE_INST" gives show rule 0 although "TYPE_INST"
    // holds "INST".
    if (Has(text, "NORMAL"))
        filter.showRule = 0;
    else if (Has(text, "NOT_INST"))
        filter.showRule = 2;
    else if (Has(text, "INST"))
        filter.showRule = 1;
    else if (Has(text, "ALL"))
        filter.showRule = 3;
    // The three groups are read independently of one another: "not_inst,unchk,type_rein" gives
    // show rule 2, override 0x10 and operation 0x200. A group without a known word keeps its
    // default of 0.
    if (Has(text, "UNCHK"))
        filter.checkOverride = 0x10;
    else if (Has(text, "CHK"))
        filter.checkOverride = 0x20;
    if (Has(text, "TYPE_INST"))
        filter.operation = 0;
    else if (Has(text, "TYPE_UNIN"))
        filter.operation = 0x100;
    else if (Has(text, "TYPE_REIN"))
        filter.operation = 0x200;
    return filter;
}

std::optional<int> ItemRowState(CItem& items, ITEM_ENTRY& entry, const ItemFilter& filter,
                                int32_t installType)
{
    CLog& log = items.Log();
    // Install skips the uninstall check and uninstall skips the install check; reinstall (0x200)
    // has to pass both.
    const bool installValid = filter.operation == 0x100 || items.VerifyInstallItem(entry, true);
    const bool uninstallValid = filter.operation == 0 || items.VerifyUninstallItem(entry, true);
    if (!installValid || !uninstallValid) {
        const char* name = entry.DisplayName.c_str();
        if (filter.operation == 0)
            log.Write("%s item is invalid to install!!", name);
        else if (filter.operation == 0x100)
            log.Write("%s item is invalid to uninstall!!", name);
        else
            log.Write("%s item is invalid to reinstall!!", name);
        return std::nullopt;
    }

    std::optional<int> overridden;
    if (filter.checkOverride == 0x10)
        overridden = kRowUnchecked;
    else if (filter.checkOverride == 0x20)
        overridden = kRowChecked;
    if (filter.showRule == 1 && !entry.Installed)
        return std::nullopt;
    if (filter.showRule == 2 && entry.Installed)
        return std::nullopt;
    // An override needs a show rule other than 0. Coming before the switch, it also lists NO and
    // ALL items, which would otherwise get no row.
    if (filter.showRule != 0 && overridden)
        return overridden;

    switch (installType) {
    case kInstallTypeNo:
    case kInstallTypeAll:
        return std::nullopt;
    case kInstallTypeChk:
        return kRowChecked;
    case kInstallTypeGrayChk:
        return kRowCheckedFixed;
    default:
        return kRowUnchecked;
    }
}

std::vector<SelectionRow> BuildSelectionRows(CItem& items, const ItemFilter& filter)
{
    std::vector<SelectionRow> rows;
    for (int index = 0; index < items.GetItemCount(); ++index) {
        // The type asked for here follows the recorded Install_Type word, so it can differ from
        // entry.InstallType.
        const int32_t installType = items.GetInstallType(index, false);
        if (const auto state = ItemRowState(items, *items.GetItem(index), filter, installType))
            rows.push_back({index, *state});
    }
    return rows;
}

std::string RowDescription(const ITEM_ENTRY& entry, uint32_t setupType)
{
    // A setup type outside 1 to 5 gives an empty description. The name is filled in before the
    // cut, so its length counts towards the limit.
    std::string text = setupType == 1                     ? entry.InstallDescription
                       : setupType == 2                   ? entry.RemoveDescription
                       : setupType >= 3 && setupType <= 5 ? entry.RepairDescription
                                                          : std::string();
    profile_text::ReplaceAll(text, "%s", entry.DisplayName);
    return CutItemText(std::move(text));
}

void ApplyCheckAll(std::vector<SelectionRow>& rows, bool checked)
{
    for (SelectionRow& row : rows)
        if (row.state == kRowUnchecked || row.state == kRowChecked)
            row.state = checked ? kRowChecked : kRowUnchecked;
}

void ResetSelection(CItem& items, const CInstallEnv& env)
{
    // Deletes the Items subkey alone, so Setup_Type under the same key stays readable. The result
    // is not looked at: the selection is cleared either way.
    CRegistry::DeleteKey((env.RegistryKeys().installing + "\\Items").c_str(), false,
                         HKEY_LOCAL_MACHINE);
    items.ClearSelection();
}

bool AnyRowChecked(const std::vector<SelectionRow>& rows)
{
    for (const SelectionRow& row : rows)
        if (row.state == kRowChecked || row.state == kRowCheckedFixed)
            return true;
    return false;
}

// Items without a row (ALL and NO items) are decided like unchecked rows.
bool ApplySelection(CItem& items, const std::vector<SelectionRow>& rows, uint32_t setupType)
{
    std::vector<bool> checked(static_cast<size_t>(items.GetItemCount()), false);
    // A row with a position outside the list is ignored; if two rows name the same item, the later
    // one decides.
    for (const SelectionRow& row : rows)
        if (row.item >= 0 && row.item < items.GetItemCount())
            checked[static_cast<size_t>(row.item)] =
                row.state == kRowChecked || row.state == kRowCheckedFixed;

    bool printerDriver = false;
    for (int index = 0; index < items.GetItemCount(); ++index) {
        ITEM_ENTRY& entry = *items.GetItem(index);
        if (checked[static_cast<size_t>(index)]) {
            entry.Selected = true;
            if (entry.InstallType == kInstallTypeUnchk)
                entry.InstallType = kInstallTypeChk;
        } else if (entry.InstallType == kInstallTypeAll && setupType == 1) {
            // Reached by an ALL item without a checked row; in other setup types it falls to the
            // branch below and is deselected with its type unchanged.
            entry.Selected = true;
        } else {
            entry.Selected = false;
            if (entry.InstallType == kInstallTypeChk)
                entry.InstallType = kInstallTypeUnchk;
        }
        printerDriver = printerDriver || (entry.Selected && entry.IsPrinterDriver());
    }
    return printerDriver;
}

uint32_t RecordedSetupType(const CInstallEnv& env)
{
    uint32_t type = 0;
    if (CRegistry::GetValue(env.RegistryKeys().installing.c_str(), "Setup_Type", &type,
                            HKEY_LOCAL_MACHINE, sizeof(type)) != 0)
        return 1;
    return type;
}

CheckItemTarget ChooseCheckItemTarget(const CItem& items, const std::string& oneItemTarget,
                                      const std::string& otherTarget)
{
    CheckItemTarget result;
    result.noItems = items.GetItemCount() == 0;
    result.target = items.GetItemCount() == 1 ? oneItemTarget : otherTarget;
    result.isCommand =
        result.target.size() >= 3 &&
        profile_text::EqualNoCase(std::string_view(result.target).substr(0, 3), "CT_");
    return result;
}

bool WriteItemInfoCommand(CItem& items)
{
    // Selected has to be set before the write, since the records take the selection from it.
    // Unlike ApplySelection, this leaves InstallType as it is.
    for (int index = 0; index < items.GetItemCount(); ++index)
        items.GetItem(index)->Selected = IsMeantForInstall(items.GetInstallType(index, false));
    return items.WriteAllItemInfo();
}

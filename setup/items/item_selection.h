// The rules of the item selection: which items a selection page lists and
// in what check state, what its Next makes of the checks, and the two
// commands that check for items and fix the selection. The page itself
// only shows rows and calls these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CInstallEnv;
class CItem;
struct ITEM_ENTRY;

// Row states of the check list.
enum : int {
    kRowUnchecked = 0,
    kRowChecked = 1,
    kRowCheckedFixed = 2,
    kRowUncheckedFixed = 3,
};

// The page's ITEM_TYPE value, read for its words.
struct ItemFilter {
    int showRule = 0;       // 0 normal, 1 installed only, 2 not installed only, 3 all
    int checkOverride = 0;  // 0x10 all unchecked, 0x20 all checked, 0 by install type
    int operation = 0;      // 0 install, 0x100 uninstall, 0x200 reinstall
};

ItemFilter ParseItemFilter(const std::string& itemType);

// The row state an item is listed with, or nothing when it is not listed.
// Items that fail the operation's validity check are logged and left out.
std::optional<int> ItemRowState(CItem& items, ITEM_ENTRY& entry, const ItemFilter& filter,
                                int32_t installType);

// One listed row: the item's position in the item list and the row state.
struct SelectionRow {
    int item = -1;
    int state = kRowUnchecked;
};

// The rows of the page for the current setup type, in item order.
std::vector<SelectionRow> BuildSelectionRows(CItem& items, const ItemFilter& filter);

// The row's description for the setup type (1 install, 2 remove, 3-5
// repair), "%s" replaced by the display name.
std::string RowDescription(const ITEM_ENTRY& entry, uint32_t setupType);

// Check All: every row that is not fixed takes the box's state.
void ApplyCheckAll(std::vector<SelectionRow>& rows, bool checked);

// Entering the page: the run's item records go and no item is selected.
void ResetSelection(CItem& items, const CInstallEnv& env);

// Next: the rows' checks become the items' selection (an unchecked CHK
// item becomes UNCHK, a checked UNCHK item CHK; an ALL item is selected
// in an install run). True when a printer-driver item is selected.
bool ApplySelection(CItem& items, const std::vector<SelectionRow>& rows, uint32_t setupType);

// Whether any row is checked.
bool AnyRowChecked(const std::vector<SelectionRow>& rows);

// The run's Setup_Type; 1 when it cannot be read.
uint32_t RecordedSetupType(const CInstallEnv& env);

// CT_CHECK_ITEM: the target for the loaded items (parameter 1 for exactly
// one item, else parameter 2), whether there was no item at all, and
// whether the target is a command line ("CT_...") or a dialog to open.
inline constexpr const char* kNoItemMessage = "There is no item to be installed!!!!";
struct CheckItemTarget {
    std::string target;
    bool noItems = false;
    bool isCommand = false;
};
CheckItemTarget ChooseCheckItemTarget(const CItem& items, const std::string& oneItemTarget,
                                      const std::string& otherTarget);

// CT_WRITE_ITEM_INFO: items meant for installation become selected, the
// others not; then every record is written.
bool WriteItemInfoCommand(CItem& items);

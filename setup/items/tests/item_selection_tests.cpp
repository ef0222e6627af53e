/*
 * Checks how an item filter string becomes a list of rows, and how edited rows become a selection.
 * The tests load a small item list, build rows from a parsed filter, change row states and apply
 * them, then read the outcome from the items, the registry records and the recorded printers. A
 * last test covers the choice between a page and a command by item count. The list has to be
 * loaded before rows are built, since a row refers to its item by index.
 */
#include "items_fixture.h"

#include "items/item_selection.h"

namespace {

// Items of every check state; INSTALLED is marked installed by its
// uninstall value.
constexpr const char* kItems =
    "[ITEM_INFO]\nNO_ITEM\nALL_ITEM\nCHK_ITEM\nUNCHK_ITEM\nGRAY_ITEM\nINSTALLED\n"
    "[NO_ITEM]\nDISPLAY_NAME=No\nINST_CMD=C:\\pkg\\bin\\inst.exe\nDEFAULT_INST_TYPE=NO\n"
    "[ALL_ITEM]\nDISPLAY_NAME=All\nINST_CMD=C:\\pkg\\bin\\inst.exe\nDEFAULT_INST_TYPE=ALL\n"
    "[CHK_ITEM]\nDISPLAY_NAME=Chk\nINST_CMD=C:\\pkg\\bin\\inst.exe\nDEFAULT_INST_TYPE=CHK\n"
    "DRIVER_NAME=KV-100\n"
    "[UNCHK_ITEM]\nDISPLAY_NAME=Unchk\nINST_CMD=C:\\pkg\\bin\\inst.exe\nDEFAULT_INST_TYPE=UNCHK\n"
    "INST_DESC=Installs %s\nREMOVE_DESC=Removes %s\nREPAIR_DESC=Repairs\n"
    "[GRAY_ITEM]\nDISPLAY_NAME=Gray\nINST_CMD=C:\\pkg\\bin\\inst.exe\nDEFAULT_INST_TYPE=GRAYCHK\n"
    "[INSTALLED]\nDISPLAY_NAME=Installed\nINST_CMD=C:\\pkg\\bin\\inst.exe\nUNINST_KEY=KvTool\n"
    "DEFAULT_INST_TYPE=CHK\n";

// Swaps the item index of each row for the item's name and keeps the row order, so a comparison
// covers listing, order and state at once.
std::vector<std::pair<std::string, int>> Rows(CItem& items, const std::vector<SelectionRow>& rows)
{
    std::vector<std::pair<std::string, int>> named;
    for (const SelectionRow& row : rows)
        named.emplace_back(items.GetItemName(row.item), row.state);
    return named;
}

TEST_F(ItemsTest, TheItemFilterDecidesWhichItemsAreListedAndHowTheyAreChecked)
{
    // KvTool is the UNINST_KEY of INSTALLED; no other item in kItems has such a key, so this one
    // value marks that item alone.
    SetText(kUninstallInfo, "KvTool", "1");
    CItem& items = Load(kItems);
    ASSERT_EQ(items.GetItemCount(), 6);
    using R = std::vector<std::pair<std::string, int>>;
    // With no words in the filter, NO and ALL items get no row and the others start at 1, 0 or 2
    // by their default type. A check word overrides that default for the listed rows, including
    // the gray one, which drops from 2 to 1 or 0.
    struct Case {
        const char* itemType;
        R rows;
    } const cases[] = {
        {"", {{"CHK_ITEM", 1}, {"UNCHK_ITEM", 0}, {"GRAY_ITEM", 2}, {"INSTALLED", 1}}},
        {"normal chk", {{"CHK_ITEM", 1}, {"UNCHK_ITEM", 0}, {"GRAY_ITEM", 2}, {"INSTALLED", 1}}},
        {"NOT_INST CHK",
         {{"NO_ITEM", 1}, {"ALL_ITEM", 1}, {"CHK_ITEM", 1}, {"UNCHK_ITEM", 1}, {"GRAY_ITEM", 1}}},
        {"INST TYPE_UNIN", {{"INSTALLED", 1}}},
        {"ALL UNCHK",
         {{"NO_ITEM", 0},
          {"ALL_ITEM", 0},
          {"CHK_ITEM", 0},
          {"UNCHK_ITEM", 0},
          {"GRAY_ITEM", 0},
          {"INSTALLED", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemType);
        EXPECT_EQ(Rows(items, BuildSelectionRows(items, ParseItemFilter(c.itemType))), c.rows);
    }
    // Repair needs both checks; only the item with an uninstall mark passes.
    EXPECT_EQ(Rows(items, BuildSelectionRows(items, ParseItemFilter("ALL TYPE_REIN"))),
              (R{{"INSTALLED", 1}}));
    EXPECT_TRUE(Logged("Chk item is invalid to reinstall!!"));
    // The name in brackets is the DISPLAY_NAME, not the section name INSTALLED.
    EXPECT_TRUE(Logged("Verify Uninstall Item(Installed)"));

    // Lower-case words are accepted like upper-case ones, and the three words land in three
    // separate fields, so none overwrites another.
    const ItemFilter filter = ParseItemFilter("not_inst unchk type_rein");
    EXPECT_EQ(filter.showRule, 2);
    EXPECT_EQ(filter.checkOverride, 0x10);
    EXPECT_EQ(filter.operation, 0x200);
}

TEST_F(ItemsTest, NextTurnsTheChecksIntoTheSelection)
{
    CItem& items = Load(kItems);
    std::vector<SelectionRow> rows = BuildSelectionRows(items, ParseItemFilter(""));
    // Clearing the checks turns 1 into 0 but leaves state 2 alone.
    ApplyCheckAll(rows, false);
    EXPECT_EQ(Rows(items, rows),
              (std::vector<std::pair<std::string, int>>{
                  {"CHK_ITEM", 0}, {"UNCHK_ITEM", 0}, {"GRAY_ITEM", 2}, {"INSTALLED", 0}}));
    EXPECT_TRUE(AnyRowChecked(rows));  // the fixed row stays checked

    // Unchecked CHK item, checked UNCHK item, ALL item in an install run.
    rows[1].state = kRowChecked;
    // The result is false while CHK_ITEM, the one item with a DRIVER_NAME, is unchecked; the later
    // call with that row checked returns true.
    EXPECT_FALSE(ApplySelection(items, rows, 1));
    // Looks the item up by name at the time of the call, so the same helper shows the state after
    // each later step.
    const auto item = [&](const char* name) { return items.GetItem(items.FindItem(name)); };
    // ALL_ITEM has no row under this filter, so its selection comes from the item list and not
    // from the rows passed in.
    EXPECT_TRUE(item("ALL_ITEM")->Selected);
    EXPECT_FALSE(item("NO_ITEM")->Selected);
    EXPECT_FALSE(item("CHK_ITEM")->Selected);
    EXPECT_EQ(item("CHK_ITEM")->InstallType, 3);
    EXPECT_TRUE(item("UNCHK_ITEM")->Selected);
    EXPECT_EQ(item("UNCHK_ITEM")->InstallType, 2);
    EXPECT_TRUE(item("GRAY_ITEM")->Selected);

    // Not an install run: the ALL item is not selected; a printer driver is.
    rows[0].state = kRowChecked;
    EXPECT_TRUE(ApplySelection(items, rows, 3));
    // The earlier run had selected this item, so applying the rows again must also take back old
    // selections.
    EXPECT_FALSE(item("ALL_ITEM")->Selected);

    // The %s is filled with the display name; a text without %s, as for 5, comes back unchanged.
    EXPECT_EQ(RowDescription(*item("UNCHK_ITEM"), 1), "Installs Unchk");
    EXPECT_EQ(RowDescription(*item("UNCHK_ITEM"), 2), "Removes Unchk");
    EXPECT_EQ(RowDescription(*item("UNCHK_ITEM"), 5), "Repairs");

    // Entering the page again drops the records and the selection.
    ASSERT_TRUE(items.WriteAllItemInfo());
    // Proves that the record exists before the reset; otherwise the "<missing>" below would show
    // nothing.
    EXPECT_EQ(Text(ItemRecord(kInstalling, "GRAY_ITEM"), "Item_Name"), "GRAY_ITEM");
    ResetSelection(items, Env());
    EXPECT_EQ(Text(ItemRecord(kInstalling, "GRAY_ITEM"), "Item_Name"), "<missing>");
    EXPECT_FALSE(item("GRAY_ITEM")->Selected);
}

TEST_F(ItemsTest, WriteItemInfoCommandSelectsWhatIsMeantForInstallation)
{
    CItem& items = Load(kItems);
    EXPECT_EQ(RecordedSetupType(Env()), 1u);  // not recorded yet
    ASSERT_TRUE(WriteItemInfoCommand(items));
    for (const char* name : {"ALL_ITEM", "CHK_ITEM", "GRAY_ITEM", "INSTALLED"})
        EXPECT_EQ(Number(ItemRecord(kInstalling, name), "InstallNow"), 1u) << name;
    // Items left out have no InstallNow value at all, which is different from a stored 0.
    for (const char* name : {"NO_ITEM", "UNCHK_ITEM"})
        EXPECT_EQ(Number(ItemRecord(kInstalling, name), "InstallNow"), std::nullopt) << name;
    // Stops the test on a wrong count, because the next line indexes the first record.
    ASSERT_EQ(printers_.records.size(), 1u);
    EXPECT_EQ(printers_.records[0].driverName, "KV-100");
}

TEST_F(ItemsTest, CheckItemChoosesItsTargetByTheNumberOfItems)
{
    const std::string a = "[A]\nDISPLAY_NAME=A\nINST_CMD=C:\\pkg\\bin\\inst.exe\n";
    const std::string b = "[B]\nDISPLAY_NAME=B\nINST_CMD=C:\\pkg\\bin\\inst.exe\n";
    struct Case {
        std::string data;
        const char* target;
        bool noItems;
        bool isCommand;
    } const cases[] = {
        {"", "ct_open_dlg SECOND", true, true},
        {"[ITEM_INFO]\nA\n" + a, "FIRST.PAGE", false, false},
        {"[ITEM_INFO]\nA\nB\n" + a + b, "ct_open_dlg SECOND", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Items() keeps its list once built, so each case needs a fresh fixture. SetUp follows at
        // once because gtest calls TearDown again after the body. The reference from Load is valid
        // until the next TearDown.
        TearDown();
        SetUp();
        CItem& items = Load(c.data);
        const CheckItemTarget chosen =
            ChooseCheckItemTarget(items, "FIRST.PAGE", "ct_open_dlg SECOND");
        EXPECT_EQ(chosen.target, c.target);
        EXPECT_EQ(chosen.noItems, c.noItems);
        EXPECT_EQ(chosen.isCommand, c.isCommand);
    }
}

}  // namespace

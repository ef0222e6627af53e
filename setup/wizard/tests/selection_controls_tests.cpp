// The check-box list of the item page and the progress model of the
// INSTALL1. page, on their own: what a click, the space bar, Check All,
// radio mode and header sorting do to the rows, and how the bar's speed
// follows the items.
#include "wizard_fixture.h"

#include "items/item_selection.h"
#include "wizard/controls/my_list_ctrl.h"
#include "wizard/pages/install_progress_model.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

namespace {

// FIXED.DESC ends at y = 18, just above the tree that SetUp puts at y = 20, so the two do not
// overlap.
const char* const kConfigure = R"([DLG_COMMON]
DLG_RECT = 0, 0, 400, 300

[NORMAL.LIST]
NORMAL_DESC = FIXED.DESC

[FIXED.DESC]
NAME     = Choose the components
POSITION = 0, 0
SIZE     = 300, 18
)";

class CheckListTest : public WizardTest {
protected:
    void SetUp() override
    {
        // The base SetUp creates the log that Start hands to the environment, so it has to run
        // first.
        WizardTest::SetUp();
        Start(kConfigure);
        // The tree needs a current page as its parent. A failed assertion here ends SetUp, and
        // GoogleTest then skips the test body.
        ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.LIST"));
        tree_ = new QTreeWidget(Current());
        tree_->setGeometry(0, 20, 300, 200);
        tree_->show();
        list_ = new CMyListCtrl(*tree_, wizard_->Context().bitmaps);
    }

    // Fills the list with one row per state, the item number equal to the row index. With
    // checkMode false the list works in radio mode.
    void Fill(bool checkMode, const std::vector<int>& states)
    {
        list_->InitList(Current(), static_cast<int>(states.size()), checkMode, true, false);
        for (size_t i = 0; i < states.size(); ++i) {
            const int row = list_->AddRow(static_cast<int>(i), "Item " + std::to_string(i), {}, {}, states[i]);
            list_->SetRowDescription(row, "About item " + std::to_string(i));
        }
    }

    // Reads the states from the top row down, so after a sort they come in the sorted order.
    std::vector<int> States() const
    {
        std::vector<int> states;
        for (int i = 0; i < list_->RowCount(); ++i)
            states.push_back(list_->GetRowState(i));
        return states;
    }

    // Needs an open page that has a label with the object name "description".
    std::string Description() const
    {
        return Current()->findChild<QLabel*>(QStringLiteral("description"))->text().toStdString();
    }

    QTreeWidget* tree_ = nullptr;
    CMyListCtrl* list_ = nullptr;  // belongs to the tree
};

TEST_F(CheckListTest, ClicksAndCheckAllChangeOnlyRowsThatAreNotFixed)
{
    // One row of each state, so a single pass of clicks covers both the rows that change and the
    // two that must not.
    Fill(true, {kRowUnchecked, kRowChecked, kRowCheckedFixed, kRowUncheckedFixed});
    EXPECT_EQ(Description(), "Choose the components");
    // visualItemRect() gives viewport coordinates, which is why the clicks go to the viewport and
    // not to the tree itself.
    for (int row = 0; row < 4; ++row)
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {},
                          tree_->visualItemRect(tree_->topLevelItem(row)).center());
    EXPECT_EQ(States(), (std::vector<int>{kRowChecked, kRowUnchecked, kRowCheckedFixed, kRowUncheckedFixed}));
    EXPECT_EQ(Description(), "About item 3");  // a fixed row still tells what it is

    // The space bar acts on the current row. Row 1 was unchecked by its click above, so the key
    // checks it again.
    tree_->setCurrentItem(tree_->topLevelItem(1));
    QTest::keyClick(tree_, Qt::Key_Space);
    EXPECT_EQ(States(), (std::vector<int>{kRowChecked, kRowChecked, kRowCheckedFixed, kRowUncheckedFixed}));

    list_->CheckAll(false);
    EXPECT_EQ(States(), (std::vector<int>{kRowUnchecked, kRowUnchecked, kRowCheckedFixed, kRowUncheckedFixed}));
    list_->CheckAll(true);
    EXPECT_EQ(States(), (std::vector<int>{kRowChecked, kRowChecked, kRowCheckedFixed, kRowUncheckedFixed}));
}

TEST_F(CheckListTest, InRadioModeOneRowIsCheckedAndStaysChecked)
{
    // No row but row 0 starts checked; choosing row 1 must clear it and leave the fixed row alone.
    Fill(false, {kRowChecked, kRowUnchecked, kRowUncheckedFixed});
    list_->ToggleRow(1);
    EXPECT_EQ(States(), (std::vector<int>{kRowUnchecked, kRowChecked, kRowUncheckedFixed}));
    // Toggling the checked row again would leave no choice at all, so nothing may change.
    list_->ToggleRow(1);
    EXPECT_EQ(States(), (std::vector<int>{kRowUnchecked, kRowChecked, kRowUncheckedFixed}));
}

TEST_F(CheckListTest, SortingByAColumnKeepsEachRowsItemStateAndDescription)
{
    // Item numbers 7 and 3 differ from the row indexes 0 and 1, so a mix-up of row and item after
    // sorting shows up.
    list_->InitList(Current(), 2, true, true, false);
    list_->AddRow(7, "Scanner", "2.0", "Image", kRowChecked);
    list_->SetRowDescription(0, "Scans");
    list_->AddRow(3, "Monitor", "1.0", "Tool", kRowUnchecked);
    list_->SetRowDescription(1, "Watches");
    ProcessEvents();  // the header is laid out
    // Clicks five pixels inside the left edge of column 0, at half the header's height, to sort by
    // name.
    QTest::mouseClick(tree_->header()->viewport(), Qt::LeftButton, {},
                      QPoint(tree_->header()->sectionViewportPosition(0) + 5, tree_->header()->height() / 2));
    // Monitor sorts before Scanner, so item 3 moves from row 1 to row 0 and brings its unchecked
    // state along.
    EXPECT_EQ(list_->GetRowItem(0), 3);
    EXPECT_EQ(list_->GetRowState(0), kRowUnchecked);
    // The toggle makes row 0 tell its description, which must be the one given to Monitor when it
    // was still row 1.
    list_->ToggleRow(0);
    EXPECT_EQ(Description(), "Watches");
    EXPECT_EQ(list_->GetRowItem(1), 7);
    EXPECT_EQ(list_->GetRowState(1), kRowChecked);
}

TEST(InstallProgressModel, TheIncrementStartsByTheItemCountAndSlowsThroughThePeriod)
{
    struct Case {
        int items;
        int increment;
        int period;
    };
    // The period is 100000 / (items + 1) rounded down: two items give 33333, five give 16666. The
    // increments are 666 times 3, 2 or 1.
    for (const Case& c : {Case{0, 1998, 100000}, Case{1, 1998, 50000}, Case{2, 1332, 33333}, Case{5, 666, 16666}}) {
        CInstallProgressModel model;
        model.Start(c.items);
        EXPECT_EQ(model.Increment(), c.increment) << c.items;
        EXPECT_EQ(model.PeriodSize(), c.period) << c.items;
    }
    CInstallProgressModel model;
    // One item gives a period of 50000, so the steps below lie at 25000 (half), 35000 (70 %) and
    // 50000 (the end). The increment 1998 shrinks to a half, 0.3 and 0.2 of itself, rounded down:
    // 999, 599 and 399.
    model.Start(1);
    EXPECT_EQ(model.Tick(0), 1998);
    EXPECT_EQ(model.Tick(24999), 24999 + 1998);
    EXPECT_EQ(model.Tick(25000), 25000 + 999);   // past half the period
    EXPECT_EQ(model.Tick(40000), 40000 + 599);   // past 70 %
    EXPECT_EQ(model.Tick(60000), 60000 + 399);   // overrunning
    EXPECT_EQ(model.Tick(80000), 80000);         // far beyond: waits for the item
    EXPECT_EQ(model.Tick(98000), 98000);         // only the end fills the bar
}

TEST(InstallProgressModel, AnItemEndingEarlyMakesTheBarFasterALateOneSlower)
{
    CInstallProgressModel early;
    early.Start(2);  // 1332 a second, periods of 33333
    early.ItemEnded(1666);  // 5 % of its period
    // An item that ends this early makes the speed four times as high. The rest of the bar, 100000
    // - 1666 = 98334, is split in two, for the item left and the end, so the new period is 49167
    // and ends at 50833.
    EXPECT_EQ(early.Increment(), 1332 * 4);
    EXPECT_EQ(early.StartPoint(), 1666);
    EXPECT_EQ(early.PeriodSize(), (100000 - 1666) / 2);
    EXPECT_EQ(early.EndPoint(), 1666 + (100000 - 1666) / 2);

    CInstallProgressModel late;
    late.Start(20);  // 666 a second, periods of 4761
    late.ItemEnded(9000);  // 1.9 periods
    // 9000 / 4761 is about 1.9, so the speed drops to a fifth: 666 * 0.2 = 133.2, cut to 133.
    EXPECT_EQ(late.Increment(), static_cast<int>(666 * 0.2));
    // Two more late items would slow the bar further, but the speed stops at the lower limit.
    late.ItemEnded(16000);
    late.ItemEnded(23000);
    EXPECT_EQ(late.Increment(), CInstallProgressModel::kMinIncrement);
}

}  // namespace

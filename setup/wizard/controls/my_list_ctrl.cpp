/*
 * Gives a tree widget check-box or radio behaviour by keeping an item number, a state and a
 * description in each row's data. Clicks and the space key go through OnClicked to ToggleRow, and
 * state changes pass through SetState, which stores, redraws and then emits StatesChanged.
 * Hovering sends the row's description to the owner page and can also select the row. InitList has
 * to come before the first AddRow, since it sets the mode and loads the images that DrawRow uses.
 */
#include "wizard/controls/my_list_ctrl.h"

#include "env/install_env.h"
#include "wizard/controls/bitmap_lookup.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTreeWidget>

namespace {

// Row states (item_selection.h names them for the item page).
enum : int { kUnchecked = 0, kChecked = 1, kCheckedFixed = 2, kUncheckedFixed = 3 };

// The data sits in column 0 of the row itself, so it moves along when the header sorts the list;
// nothing is kept in a table by row index.
enum Role : int {
    kItemRole = Qt::UserRole,
    kStateRole,
    kDescriptionRole,
};

bool IsFixed(int state)
{
    return state == kCheckedFixed || state == kUncheckedFixed;
}

// The state image the style draws, for a package without state bitmaps.
QPixmap StyleImage(const QWidget& list, bool radio, int state)
{
    QPixmap image(CMyListCtrl::kImageSize, CMyListCtrl::kImageSize);
    image.fill(Qt::transparent);
    QStyleOptionButton option;
    option.rect = image.rect().adjusted(1, 1, -1, -1);
    option.state = (state == kChecked || state == kCheckedFixed) ? QStyle::State_On : QStyle::State_Off;
    // A fixed state is drawn without the enabled flag, so the style greys it.
    if (!IsFixed(state))
        option.state |= QStyle::State_Enabled;
    QPainter painter(&image);
    list.style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                &option, &painter, &list);
    return image;
}

}  // namespace

CMyListCtrl::CMyListCtrl(QTreeWidget& list, const CBitmapLookup& bitmaps)
    : QObject(&list), list_(list), bitmaps_(bitmaps)
{
    list_.setRootIsDecorated(false);
    list_.setUniformRowHeights(true);
    list_.setIconSize(QSize(kImageSize, kImageSize));
    list_.setSelectionMode(QAbstractItemView::SingleSelection);
    list_.setMouseTracking(true);
    // The filter sees the widget's events before the widget does; eventFilter uses this for the
    // space key and for enabling and disabling.
    list_.installEventFilter(this);
    list_.header()->setSectionsClickable(true);
    list_.header()->setSortIndicatorShown(false);
    connect(&list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { OnClicked(row); });
    connect(&list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnClicked(row); });
    connect(&list_, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* row) { OnHovered(row); });
    // Sorting by a column's text: the header turns its indicator round on
    // each click of the same column.
    connect(list_.header(), &QHeaderView::sectionClicked, this,
            [this](int column) { list_.sortItems(column, list_.header()->sortIndicatorOrder()); });
}

void CMyListCtrl::InitList(CWizardPage* owner, int /*rowCount*/, bool checkMode, bool drawCheckImages,
                           bool selectOnHover)
{
    owner_ = owner;
    checkMode_ = checkMode;
    drawImages_ = drawCheckImages;
    selectOnHover_ = selectOnHover;
    // Emits StatesChanged for the emptied list, with the new mode already set. The column count
    // goes back to 1 below because an earlier filling may have raised it to 3.
    ClearRows();
    list_.setColumnCount(1);
    list_.setHeaderHidden(true);
    list_.header()->setStretchLastSection(true);
    // Must follow the assignments above: LoadImages chooses the bitmap by checkMode_ and owner_.
    LoadImages();
}

void CMyListCtrl::LoadImages()
{
    // Without an owner the left-to-right bitmap is used.
    const bool rightToLeft = owner_ && owner_->Context().env.Options().rightAlign;
    const QPixmap strip =
        bitmaps_.Load(checkMode_ ? (rightToLeft ? kCheckBitmapRightToLeft : kCheckBitmap) : kRadioBitmap);
    for (int state = 0; state < 4; ++state) {
        // The strip must be at least 64 x 16 to hold all four images. A missing or smaller one
        // makes the style draw every state instead.
        if (strip.width() >= kImageSize * 4 && strip.height() >= kImageSize) {
            // State 2, for example, is cut from x = 32 to 47. Pixels in the palette's highlight
            // colour then become transparent.
            QPixmap image = strip.copy(state * kImageSize, 0, kImageSize, kImageSize);
            image.setMask(image.createMaskFromColor(QApplication::palette().color(QPalette::Highlight),
                                                    Qt::MaskInColor));
            images_[state] = image;
        } else {
            images_[state] = StyleImage(list_, !checkMode_, state);
        }
    }
}

int CMyListCtrl::AddRow(int item, const std::string& text, const std::string& column1,
                        const std::string& column2, int state)
{
    // The first row with text for an extra column brings up all three columns and the header;
    // later rows without such text leave them in place.
    if (!column1.empty() || !column2.empty()) {
        list_.setColumnCount(3);
        list_.setHeaderHidden(false);
    }
    auto* row = new QTreeWidgetItem(&list_);
    row->setText(0, QText(text));
    row->setText(1, QText(column1));
    row->setText(2, QText(column2));
    // Stored before SetState, whose signal may lead a receiver to ask for this row's item.
    row->setData(0, kItemRole, item);
    SetState(row, state);
    // The index is the row's present place. Sorting moves rows, so an index kept from before a
    // sort may mean another row afterwards.
    return list_.indexOfTopLevelItem(row);
}

void CMyListCtrl::SetRowDescription(int row, const std::string& text)
{
    if (QTreeWidgetItem* entry = Row(row))
        entry->setData(0, kDescriptionRole, QText(text));
}

void CMyListCtrl::SetRowTooltip(int row, const std::string& text)
{
    if (QTreeWidgetItem* entry = Row(row))
        entry->setToolTip(0, QText(text));
}

int CMyListCtrl::GetRowItem(int row) const
{
    const QTreeWidgetItem* entry = Row(row);
    return entry ? entry->data(0, kItemRole).toInt() : -1;
}

int CMyListCtrl::GetRowState(int row) const
{
    const QTreeWidgetItem* entry = Row(row);
    // A row that does not exist reads as unchecked and therefore as changeable; callers that need
    // to tell the difference must check the index.
    return entry ? entry->data(0, kStateRole).toInt() : kUnchecked;
}

int CMyListCtrl::RowCount() const
{
    return list_.topLevelItemCount();
}

void CMyListCtrl::CheckAll(bool checked)
{
    // SetState emits for each changeable row, even one that already had the wanted state, so
    // receivers can be called many times here.
    for (int i = 0; i < RowCount(); ++i)
        if (!IsFixed(GetRowState(i)))
            SetState(Row(i), checked ? kChecked : kUnchecked);
}

Qt::CheckState CMyListCtrl::CheckedTogether() const
{
    int changeable = 0;
    int checked = 0;
    for (int i = 0; i < RowCount(); ++i)
        if (const int state = GetRowState(i); !IsFixed(state)) {
            ++changeable;
            checked += state == kChecked ? 1 : 0;
        }
    // Tested first so that a list of fixed rows only, where both counts are 0, gives Unchecked and
    // not Checked. With five rows, two of them fixed and two of the others checked, the counts are
    // 3 and 2 and the result is PartiallyChecked.
    if (checked == 0)
        return Qt::Unchecked;
    return checked == changeable ? Qt::Checked : Qt::PartiallyChecked;
}

void CMyListCtrl::ToggleRow(int row)
{
    QTreeWidgetItem* entry = Row(row);
    if (!entry)
        return;
    switch (GetRowState(row)) {
    case kUnchecked:
        // In radio mode the other rows are cleared before this one is checked. Each step emits
        // StatesChanged, so receivers briefly see no changeable row checked.
        if (!checkMode_)
            for (int i = 0; i < RowCount(); ++i)
                if (!IsFixed(GetRowState(i)))
                    SetState(Row(i), kUnchecked);
        SetState(entry, kChecked);
        list_.setCurrentItem(entry);
        break;
    case kChecked:
        // A checked radio row stays checked when clicked again; it only becomes the current row.
        if (checkMode_)
            SetState(entry, kUnchecked);
        else
            list_.setCurrentItem(entry);
        break;
    default: break;  // fixed rows never change
    }
    // Reached for fixed rows too, so clicking one still shows its description.
    SendDescription(entry);
}

void CMyListCtrl::ClearRows()
{
    list_.clear();
    emit StatesChanged();
}

QTreeWidgetItem* CMyListCtrl::Row(int row) const
{
    return row >= 0 && row < RowCount() ? list_.topLevelItem(row) : nullptr;
}

void CMyListCtrl::OnClicked(QTreeWidgetItem* row)
{
    if (toggling_ || !row)
        return;
    // ToggleRow emits signals and messages the owner. A click that arrives while these are being
    // handled is dropped, so that one toggle does not start another.
    toggling_ = true;
    ToggleRow(list_.indexOfTopLevelItem(row));
    toggling_ = false;
}

void CMyListCtrl::OnHovered(QTreeWidgetItem* row)
{
    if (!row)
        return;
    if (selectOnHover_) {
        list_.setCurrentItem(row);
        // In radio mode hovering also checks the row. The test for kUnchecked leaves fixed rows
        // and the row already checked alone.
        if (!checkMode_ && GetRowState(list_.indexOfTopLevelItem(row)) == kUnchecked)
            ToggleRow(list_.indexOfTopLevelItem(row));
    }
    SendDescription(row);
}

void CMyListCtrl::SetState(QTreeWidgetItem* row, int state)
{
    // The state is stored and drawn before the signal, so a receiver that calls GetRowState or
    // CheckedTogether gets the new value.
    row->setData(0, kStateRole, state);
    DrawRow(row);
    emit StatesChanged();
}

void CMyListCtrl::DrawRow(QTreeWidgetItem* row)
{
    const int state = row->data(0, kStateRole).toInt();
    // The state doubles as the index into images_, so it must be 0 to 3. A disabled list shows
    // image 3 for every row while the stored states stay as they are, ready for when it is enabled
    // again.
    if (drawImages_)
        row->setIcon(0, QIcon(images_[list_.isEnabled() ? state : kUncheckedFixed]));
    const QPalette::ColorGroup group = state == kCheckedFixed ? QPalette::Disabled : QPalette::Active;
    row->setForeground(0, list_.palette().brush(group, QPalette::Text));
}

void CMyListCtrl::SendDescription(const QTreeWidgetItem* row)
{
    const QString description = row->data(0, kDescriptionRole).toString();
    // A row without a description leaves the page's present text standing.
    if (owner_ && !description.isEmpty())
        owner_->HandleMessage(kWmPageSetDescription, 0, StdText(description));
}

bool CMyListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &list_) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && list_.currentItem()) {
            OnClicked(list_.currentItem());
            // Reports the key as handled, so the tree widget does not act on the space as well.
            return true;
        }
        if (event->type() == QEvent::EnabledChange) {
            // A disabled list draws every row as fixed, on the button face.
            list_.setBackgroundRole(list_.isEnabled() ? QPalette::Base : QPalette::Button);
            for (int i = 0; i < RowCount(); ++i)
                DrawRow(Row(i));
        }
    }
    return QObject::eventFilter(watched, event);
}

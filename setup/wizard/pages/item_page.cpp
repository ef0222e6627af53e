/*
 * Lets the user tick items in a list and carries the ticks into the run's items. InitPageControls
 * binds the controls and reads the item filter, and PreparePage fills the list through that
 * filter. OnNext applies the rows, asks its questions and writes the records before it ends the
 * page. LeavePage stores the row states that PreparePage later puts back, and leftByNext_ tells it
 * which way the page was left.
 */
#include "wizard/pages/item_page.h"

#include "app/install_run.h"
#include "env/install_env.h"
#include "items/item.h"
#include "wizard/controls/my_list_ctrl.h"
#include "wizard/message_dlg.h"
#include "wizard/wizard_event.h"
#include "wizard/wizard.h"
#include "wizard/wizard_messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QTreeWidget>

namespace {

constexpr uint32_t kStyleOk = 0x00;
constexpr uint32_t kStyleYesNo = 0x04;

}  // namespace

CItemPage::CItemPage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CItemPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    if (auto* view = qobject_cast<QTreeWidget*>(TemplateControl(kListId))) {
        // Made and connected once; a second connection would run FollowRows twice for each change.
        if (!list_) {
            list_ = new CMyListCtrl(*view, context_.bitmaps);
            connect(list_, &CMyListCtrl::StatesChanged, this, &CItemPage::FollowRows);
        }
        ConfigureFixedControl("ITEM_LIST", view, FixedControlKind::CheckBoxList);
    }
    checkAll_ = qobject_cast<QAbstractButton*>(TemplateControl(kCheckAllId));
    changeParam_ = qobject_cast<QAbstractButton*>(TemplateControl(kChangeParamId));
    if (checkAll_) {
        checkAll_->setCheckable(true);
        ConfigureFixedControl("FIXED_CHECKBOX_ALL", checkAll_);
        // Drops every connection from the button to this page first, so a repeated call does not
        // make one click run OnCheckAll twice. The Next button below needs the same.
        disconnect(checkAll_, nullptr, this, nullptr);
        connect(checkAll_, &QAbstractButton::clicked, this, &CItemPage::OnCheckAll);
    }
    if (changeParam_) {
        changeParam_->setCheckable(true);
        ConfigureFixedControl("FIXED_CHANGE_PARAM", changeParam_);
    }
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextId))) {
        disconnect(next, nullptr, this, nullptr);
        connect(next, &QAbstractButton::clicked, this, &CItemPage::OnNext);
    }
    // An empty text switches its question off in OnNext.
    warning_.clear();
    confirm_.clear();
    Config().GetString("STR_WARNING", warning_);
    Config().GetString("STR_CONFIRM", confirm_);
    std::string itemType;
    Config().GetString("ITEM_TYPE", itemType);
    filter_ = ParseItemFilter(itemType);
    return true;
}

bool CItemPage::PreparePage()
{
    CInstallRun* run = context_.installRun;
    if (!list_ || !run)
        return true;
    CItem& items = run->Items();
    list_->InitList(this, items.GetItemCount(), true, true, false);
    const uint32_t setupType = RecordedSetupType(context_.env);
    for (SelectionRow selection : BuildSelectionRows(items, filter_)) {
        const auto kept = userStates_.find(selection.item);
        // The user's choice replaces only a plain checked or unchecked state. A row that is now
        // built with another state keeps that one, whatever was remembered. The key is the item
        // index, since row numbers depend on the filter.
        if (kept != userStates_.end() &&
            (selection.state == kRowChecked || selection.state == kRowUnchecked))
            selection.state = kept->second;
        const ITEM_ENTRY* entry = items.GetItem(selection.item);
        const int row = list_->AddRow(selection.item, entry->DisplayName, {}, {}, selection.state);
        list_->SetRowDescription(row, RowDescription(*entry, setupType));
        list_->SetRowTooltip(row, entry->Tooltip);
    }
    return true;
}

bool CItemPage::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    // Cleared on entry so that a Next from an earlier visit does not make a later Back look like
    // Next. userStates_ is left alone and outlives the reset of the selection.
    leftByNext_ = false;
    if (context_.installRun)
        ResetSelection(context_.installRun->Items(), context_.env);
    return true;
}

// Every child learns how the page is left: the destination panel resets
// the destination unless Next left it.
void CItemPage::LeavePage()
{
    // Rows in other states are skipped, so an earlier choice for such an item stays in the map.
    for (const SelectionRow& row : Rows())
        if (row.state == kRowChecked || row.state == kRowUnchecked)
            userStates_[row.item] = row.state;
    const uintptr_t otherwise = leftByNext_ ? 0 : 1;
    for (QObject* child : children())
        if (child->isWidgetType()) {
            // sendEvent delivers before it returns, so the event can live on the stack and each
            // child has handled it before the base class leaves the page. The parameter is 0 after
            // Next and 1 otherwise.
            CWizardEvent message(kWmUserDlgEnd, otherwise, {});
            QCoreApplication::sendEvent(child, &message);
        }
    CWizardPage::LeavePage();
}

std::vector<SelectionRow> CItemPage::Rows() const
{
    std::vector<SelectionRow> rows;
    if (list_)
        for (int i = 0; i < list_->RowCount(); ++i)
            rows.push_back({list_->GetRowItem(i), list_->GetRowState(i)});
    return rows;
}

// A click checks every row, or unchecks them all when all were checked;
// the box then shows what the rows show.
void CItemPage::OnCheckAll()
{
    if (list_)
        list_->CheckAll(list_->CheckedTogether() != Qt::Checked);
    // The click has already toggled the button by itself, so its state is set again from the rows.
    FollowRows();
}

void CItemPage::FollowRows()
{
    if (!checkAll_ || !list_)
        return;
    const Qt::CheckState together = list_->CheckedTogether();
    // Only a check box can show the partial state; another button shows it as unchecked. Setting
    // the state in code emits no clicked signal, so OnCheckAll does not run again.
    if (auto* box = qobject_cast<QCheckBox*>(checkAll_))
        box->setCheckState(together);
    else
        checkAll_->setChecked(together == Qt::Checked);
}

bool CItemPage::Ask(const std::string& text, uint32_t style)
{
    CMessageDlg box(context_.env, &context_.wizard);
    box.SetMessage(text, context_.env.Model().programName, style);
    return box.ShowModal() == CMessageDlg::kFirstButton;
}

void CItemPage::OnNext()
{
    CInstallRun* run = context_.installRun;
    if (!isVisible() || !run)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CItem& items = run->Items();
    const std::vector<SelectionRow> rows = Rows();
    // The checks reach the items before the questions are asked. A refusal leaves them there with
    // no records written, and the following Next applies the rows afresh.
    const bool printerSelected = ApplySelection(items, rows, RecordedSetupType(context_.env));
    // Override cursors stack, so each one set needs its restore; this one goes before a dialog can
    // open.
    QApplication::restoreOverrideCursor();
    // An empty list skips both questions. With rows but none checked, the warning keeps the user
    // on the page; without a warning text the confirmation still follows.
    if (!rows.empty() && !AnyRowChecked(rows) && !warning_.empty()) {
        Ask(warning_, kStyleOk);
        return;
    }
    if (!rows.empty() && !confirm_.empty() && !Ask(confirm_, kStyleYesNo))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    items.SetUseSecondParams(changeParam_ && changeParam_->isChecked());
    items.WriteAllItemInfo();
    QApplication::restoreOverrideCursor();
    // Set before the page ends, because LeavePage reads it.
    leftByNext_ = true;
    EndPage(printerSelected);
}

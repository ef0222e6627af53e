/*
 * Lists the printers the search matched, each with a check box, and creates the port of the
 * checked one. EnterPage shows matches already there or starts a search, whose result arrives in
 * SearchResults. RowChanged follows the check boxes, keeping the chosen result's index in
 * selection_ and Next in step. Next passes that index to the search and stores the port it gets in
 * the install paths.
 */
#include "wizard/pages/select_net_printer_page.h"

#include "env/install_env.h"
#include "printers/printer_search.h"
#include "wizard/wait_cursor.h"
#include "wizard/wizard_style.h"

#include <QTreeWidget>

namespace {

constexpr int kEntryRole = Qt::UserRole;

}  // namespace

CSelectNetPrinterPage::CSelectNetPrinterPage(CPageContext& context) : CSearchPage(context, kTemplateId) {}

bool CSelectNetPrinterPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    next_ = TemplateControl(kNextId);
    update_ = TemplateControl(kUpdateId);
    ConfigureList(2);
    ConfigureFixedControl("FIXED_UPDATE", update_);
    OnClicked(update_, [this]() { StartSearch(); });
    OnClicked(next_, [this]() { Next(); });
    if (list_) {
        disconnect(list_, nullptr, this, nullptr);
        // QTreeWidget has no signal for check boxes alone; itemChanged reports them along with
        // other changes to an item.
        connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { RowChanged(item); });
    }
    return true;
}

bool CSelectNetPrinterPage::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    selection_ = -1;
    EnableNext(false);
    if (Search() && Search()->MatchedNetwork())
        SearchResults(true);
    else
        StartSearch();
    return true;
}

void CSelectNetPrinterPage::SearchResults(bool found)
{
    if (!list_)
        return;
    // Setting the check state and data of a row already in the list emits itemChanged, which would
    // run RowChanged during the filling.
    const QSignalBlocker quiet(list_);
    list_->clear();
    selection_ = -1;
    EnableNext(false);
    if (!found || !Search())
        return;
    const std::vector<FoundPrinter> printers = Search()->Results();
    int rows = 0;
    // The limit counts rows added, not results looked at, so unmatched entries do not use it up.
    for (size_t i = 0; i < printers.size() && rows < kMaxRows; ++i) {
        if (!printers[i].matched)
            continue;
        auto* item = new QTreeWidgetItem(list_, {QText(printers[i].name), QText(printers[i].address)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kEntryRole, static_cast<int>(i));
        ++rows;
    }
}

void CSelectNetPrinterPage::RowChanged(QTreeWidgetItem* item)
{
    if (item->checkState(0) == Qt::Checked)
        selection_ = item->data(0, kEntryRole).toInt();
    // Several boxes can be checked at once, so unchecking one turns Next off only when no other is
    // left.
    bool anyChecked = false;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        anyChecked = anyChecked || list_->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (!anyChecked)
        selection_ = -1;
    EnableNext(anyChecked);
}

void CSelectNetPrinterPage::Next()
{
    {
        const WaitCursor wait;
        std::string port;
        if (Search() && Search()->CreatePortForEntry(selection_, port))
            context_.env.Paths().SetPort(port);
    }
    // Stands outside the block, so the wait cursor covers only the creation of the port.
    EndPage(true);
}

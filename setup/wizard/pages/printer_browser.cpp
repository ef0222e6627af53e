/*
 * Builds a modal dialog around a two-column list of shared printers and gives back the path of the
 * row the user picked. The constructor fills the list and ties the OK button to the selection.
 * Choose then runs the dialog and reads the path from the row's data, because the text on show
 * carries extra direction marks.
 */
#include "wizard/pages/printer_browser.h"

#include "wizard/wizard_style.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPathRole = Qt::UserRole;

// A UNC path reads left to right inside a right-to-left text too.
QString LeftToRightRun(const std::string& text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it. Both are invisible but stay in
    // the string, so the text of column 0 is not equal to the path it shows.
    return QChar(0x2066) + QText(text) + QChar(0x2069);
}

}  // namespace

CPrinterBrowser::CPrinterBrowser(QWidget* owner, const std::string& caption, const std::string& title,
                                 const std::vector<machine::SharedPrinter>& printers, bool rightToLeft)
    : QDialog(owner)
{
    setWindowTitle(QText(caption));
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QVBoxLayout(this);
    if (!title.empty())
        layout->addWidget(new QLabel(QText(title), this));
    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const machine::SharedPrinter& printer : printers) {
        auto* item = new QTreeWidgetItem(list_, {LeftToRightRun(printer.path), QText(printer.comment)});
        item->setData(0, kPathRole, QText(printer.path));
    }
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    // A new list has no selection and so emits no change signal; OK has to be turned off by hand
    // here.
    ok_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this]() { ok_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this]() { accept(); });
    resize(420, 280);
}

std::optional<std::string> CPrinterBrowser::Choose()
{
    // The selection is checked as well as the dialog's result, so that first() below is not called
    // on an empty list.
    if (exec() != QDialog::Accepted || list_->selectedItems().isEmpty())
        return std::nullopt;
    return StdText(list_->selectedItems().first()->data(0, kPathRole).toString());
}

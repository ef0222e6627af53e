// The printer browser of the shared-printer choice: the shared printers
// this machine can see (machine::Spooler::EnumSharedPrinters through
// CNetworkPrinter), each with its UNC path and what it says of itself;
// OK takes the selected one, a double click too.
#pragma once

#include "machine/spooler.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class CPrinterBrowser : public QDialog {
    Q_OBJECT
public:
    CPrinterBrowser(QWidget* owner, const std::string& caption, const std::string& title,
                    const std::vector<machine::SharedPrinter>& printers, bool rightToLeft);

    // The UNC path of the printer chosen; nothing when the user cancelled
    // or there was none to choose.
    std::optional<std::string> Choose();

    QTreeWidget* List() const { return list_; }
    QPushButton* OkButton() const { return ok_; }

private:
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

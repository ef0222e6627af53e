// SELECT_NET_PRINTER1.: the kind of port — a found network printer or a
// local port, a shared printer by its UNC path (typed, or chosen in the
// printer browser), or a new TCP/IP port typed in by address and name —
// and, on Next, the port itself.
#pragma once

#include "wizard/pages/search_page.h"

class QLineEdit;

class CSelectNetPrinter1Page : public CSearchPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 141;
    enum Kind { kTcpIpOrLocal, kUnc, kNewPort };

    explicit CSelectNetPrinter1Page(CPageContext& context);
    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;

private:
    // What the selected row stands for.
    enum Selection { kNotFoundRow = 0, kFoundRow = 1, kEmptyRow = 2, kNoRow = -1 };

    void SearchResults(bool found) override;
    void SelectKind(Kind kind);
    void UpdateNext();
    void RowSelected();
    void AddressEdited();
    void BrowseSharedPrinters();
    void Next();
    bool NextFoundRow(std::string& port, bool& local);

    Kind kind_ = kTcpIpOrLocal;
    Selection selection_ = kNoRow;
    bool noLocal_ = false;
    bool wirelessOff_ = false;
    std::vector<QWidget*> configured_;  // the group controls that are configured
    QLineEdit* uncName_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* portName_ = nullptr;
    QWidget* setIp_ = nullptr;
};

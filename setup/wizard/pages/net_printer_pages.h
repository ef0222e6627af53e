// The pages that choose where the printer prints: the network printer
// list (SELECT_NET_PRINTER.), the port kind choice with the found
// printers, a shared printer or a new TCP/IP port (SELECT_NET_PRINTER1.),
// the new TCP/IP port alone (ADD_TCPIP_PORT.) and the IP settings of a
// device on the network (SET_IP.). The port a page obtains goes to the
// install paths and to every printer of the list.
#pragma once

#include "wizard/pages/search_page.h"

class QLineEdit;
class QTreeWidgetItem;

// An IP address field holds four numbers of 0..255 separated by dots.
bool IsCompleteAddress(const QString& text);

class CSelectNetPrinterPage : public CSearchPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 139;
    static constexpr int kMaxRows = 1000;

    explicit CSelectNetPrinterPage(CPageContext& context);
    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;

private:
    void SearchResults(bool found) override;
    void RowChanged(QTreeWidgetItem* item);
    void Next();

    int selection_ = -1;  // the entry of the last checked row
};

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

class CAddTcpIpPortPage : public CSearchPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 142;

    explicit CAddTcpIpPortPage(CPageContext& context);
    bool InitPageControls() override;

private:
    void SearchResults(bool) override {}
    void Next();

    QLineEdit* address_ = nullptr;
    QLineEdit* portName_ = nullptr;
};

class CSetIpPage : public CSearchPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 143;

    explicit CSetIpPage(CPageContext& context);
    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;

private:
    struct Values {
        std::string mac, ip, subnetMask, gateway;
    };
    void SearchResults(bool found) override;
    void RowSelected();
    void UpdateButtons(bool afterSelection);
    void MacEdited();
    Values Shown() const;
    void Show(const Values& values);
    bool Differs() const;
    // Sends the shown values to the device; `searchAgain` after success.
    bool Apply(bool searchAgain);
    void LaunchEws();
    void Next();

    QLineEdit* mac_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QLineEdit* subnet_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QWidget* setConfigure_ = nullptr;
    QWidget* ews_ = nullptr;
    Values remembered_;
    bool openEwsAfterNext_ = false;
};

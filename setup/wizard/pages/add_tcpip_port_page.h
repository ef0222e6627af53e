// ADD_TCPIP_PORT.: a new TCP/IP port typed in by its address and, when the
// user wants one of their own, its name; the port is made on Next.
#pragma once

#include "wizard/pages/search_page.h"

class QLineEdit;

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

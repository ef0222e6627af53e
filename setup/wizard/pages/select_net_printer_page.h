// SELECT_NET_PRINTER.: the network printers of this driver that the search
// found; the checked one gets its port on Next.
#pragma once

#include "wizard/pages/search_page.h"

class QTreeWidgetItem;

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

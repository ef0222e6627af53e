// The item selection page (CUSTOM.): the items that the page's ITEM_TYPE
// admits, each a row of the check-box list with its check state; Check
// All (ticked while every row the user can change is, partly while some
// are), Change Param and the destination panel. Next writes the checks into
// the items, writes the item records and goes on, to CMD_PARAM2 of
// FIXED_NEXT when no printer-driver item is selected. The list is built
// anew each time the page shows, and entering the page drops the run's
// item records; the checks the user gave a row stay with it when the page
// is left and shown again (Back, then Next).
#pragma once

#include "items/item_selection.h"
#include "wizard/wizard_page.h"

#include <map>
#include <string>

class CMyListCtrl;
class QAbstractButton;

class CItemPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 134;
    static constexpr int kListId = 1009;
    static constexpr int kNextId = 1004;
    static constexpr int kCheckAllId = 1077;
    static constexpr int kChangeParamId = 1081;

    explicit CItemPage(CPageContext& context);

    bool InitPageControls() override;
    bool PreparePage() override;
    bool EnterPage(const std::string& parameter) override;
    void LeavePage() override;

    CMyListCtrl* List() const { return list_; }

private:
    void OnNext();
    void OnCheckAll();
    void FollowRows();
    std::vector<SelectionRow> Rows() const;
    bool Ask(const std::string& text, uint32_t style);

    CMyListCtrl* list_ = nullptr;  // belongs to the template's list view
    QAbstractButton* checkAll_ = nullptr;
    QAbstractButton* changeParam_ = nullptr;
    std::string warning_;
    std::string confirm_;
    ItemFilter filter_;
    bool leftByNext_ = false;
    std::map<int, int> userStates_;  // item index -> row state the user left
};

// The agreement page (LICENSE.): the agreement text from a file, rich text
// or plain, and the agree / disagree choice; Next stays disabled while
// "disagree" is chosen, when both choices are configured.
#pragma once

#include "wizard/wizard_page.h"

#include <optional>

class QAbstractButton;
class QTextBrowser;

class CLicensePage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 149;
    static constexpr int kTextId = 1087;
    static constexpr int kAgreeId = 1084;
    static constexpr int kDisagreeId = 1085;
    static constexpr int kNextId = 1004;

    explicit CLicensePage(CPageContext& context);

    bool EnterPage(const std::string& parameter) override;
    bool InitPageControls() override;

    // The agreement is rich text when it starts with "{\rtf" and ends with "}".
    static bool IsRichText(const std::string& text);

private:
    void LoadAgreement(const std::string& fileName);
    void ExchangeToControls();

    QTextBrowser* text_ = nullptr;
    QAbstractButton* agree_ = nullptr;
    QAbstractButton* disagree_ = nullptr;
    QWidget* next_ = nullptr;
    int choice_ = -1;
    std::optional<DWORD> agreeColour_;
    std::optional<DWORD> disagreeColour_;
};

// The test page page (TEST_PAGE.): asks, with a check box or a Yes / No
// pair, whether a test page is wanted; Next prints it once the device is
// connected, asking to connect it (DEVICE_CONNECT_MSG) until it is or the
// user cancels. From the moment it is entered the close box is gone.
#pragma once

#include "wizard/pages/test_print.h"
#include "wizard/wizard_page.h"

class QAbstractButton;

class CTestPagePage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 137;
    static constexpr int kNextId = 1004;
    static constexpr int kCheckBoxId = 1017;
    static constexpr int kYesId = 1071;
    static constexpr int kNoId = 1072;

    explicit CTestPagePage(CPageContext& context);

    bool EnterPage(const std::string& parameter) override;
    bool IsCancelBlocked() const override { return true; }
    bool InitPageControls() override;

private:
    void OnNext();
    void DiagnoseAndPrint();

    QAbstractButton* checkBox_ = nullptr;
    QAbstractButton* yes_ = nullptr;
    QAbstractButton* no_ = nullptr;
    std::string deviceMessage_;
    TestPageType testPageType_ = kStandardTestPage;
};

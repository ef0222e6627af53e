// The finish page (FINISH.): End opens the online address and prints a
// test page when the user ticked them, runs the end command section and
// ends the program. From the moment it is entered the close box is gone.
#pragma once

#include "wizard/pages/test_print.h"
#include "wizard/wizard_page.h"

#include <optional>

class QAbstractButton;

class CFinishPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kOnlineId = 1021;
    static constexpr int kEndId = 1019;
    static constexpr int kTestPrintId = 1052;
    static constexpr int kRebootId = 1069;
    static constexpr int kRestartNowId = 1070;
    static constexpr int kRestartLaterId = 1071;

    explicit CFinishPage(CPageContext& context);

    bool EnterPage(const std::string& parameter) override;
    bool IsCancelBlocked() const override { return true; }
    bool InitPageControls() override;

private:
    void OnEnd();

    QAbstractButton* online_ = nullptr;
    QAbstractButton* testPrint_ = nullptr;
    QAbstractButton* reboot_ = nullptr;
    QAbstractButton* restartNow_ = nullptr;
    QAbstractButton* restartLater_ = nullptr;
    int restartChoice_ = -1;
    std::string onlineAddress_;
    TestPageType testPageType_ = kStandardTestPage;
};

// The small window shown while the wizard is busy before it can show a
// page (template 131): configured from a section like a page (caption,
// background, objects), its progress bar placed by the object section
// that PROGRESS_BAR names. It cannot be closed by the user.
#pragma once

#include "wizard/wizard_page.h"

class QProgressBar;

class CProgressWindow : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kProgressBarId = 1000;

    explicit CProgressWindow(CPageContext& context);

    bool InitPageControls() override;
    // WM_PROGRESS_STEP: with both numbers the step becomes share / count;
    // with none the bar advances by one step.
    void Step(uintptr_t share, uintptr_t count);
    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;
    int Value() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_ = nullptr;
    int step_ = 1;
};

// The UI port of a run with a wizard: the core's requests become the
// wizard's doings on the GUI thread. Posted messages travel as Qt events
// (safe from any thread); a request that needs an answer is made directly
// on the GUI thread, and from a worker thread as a blocking queued call.
#pragma once

#include "ui/ui_port.h"
#include "wizard/cancel_question.h"

#include <atomic>

class CWizard;

class CQtUiPort : public CUiPort {
public:
    explicit CQtUiPort(CWizard& wizard);

    // The user confirmed the cancel question during this run.
    bool Cancelled() const { return cancelled_.load(); }

    void PostToWizard(uint32_t message, uintptr_t param, const std::string& text) override;
    void SendToWizard(uint32_t message, uintptr_t param, const std::string& text) override;
    void PostToPage(uint32_t message, uintptr_t param, const std::string& text) override;
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool ShowProgressWindow(const std::string& section) override;
    void CloseProgressWindow() override;
    void ShowWizard(bool show) override;
    void EnableWizard(bool enable, bool bringToFront) override;
    void SetRightToLeft(bool rightToLeft) override;
    void UpdateBackground() override;
    void RebuildPages() override;
    bool OpenPage(const std::string& section) override;
    bool PreviousPage() override;
    bool RunModalPage(const std::string& section) override;
    bool ConfirmCancel() override;
    bool ToggleObjects(const std::vector<std::string>& names) override;
    void SendToPage(uint32_t message, uintptr_t param, const std::string& text) override;
    void PostQuit() override;

private:
    template <typename Result, typename Function>
    Result OnGuiThread(Function function);

    CWizard& wizard_;
    CCancelQuestion cancelQuestion_;
    std::atomic<bool> cancelled_{false};
};

// The system's message box for the core's warnings and questions: `style`
// and the result follow the system's flags and button ids (MB_OK ... and
// IDOK, IDCANCEL, IDYES, IDNO ...); right to left with RIGHT_ALIGN.
int ShowSystemMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                         uint32_t style, bool rightToLeft);

// A UI port that hands every call on to another one, chosen while the
// program runs. The application object is built before it knows whether a
// wizard will be shown, so its environment and interpreter hold this port;
// it answers as the null port until the wizard takes over, and again after
// the wizard is gone.
#pragma once

#include "ui/ui_port.h"

#include <atomic>

class CForwardingUiPort : public CUiPort {
public:
    // Null: back to the port of a run without a display.
    void SetTarget(CUiPort* target) { target_.store(target ? target : &null_); }

    void PostToWizard(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Target().PostToWizard(message, param, text);
    }
    void SendToWizard(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Target().SendToWizard(message, param, text);
    }
    void PostToPage(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Target().PostToPage(message, param, text);
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override
    {
        return Target().ShowMessageBox(text, caption, style);
    }
    void BeginWaitCursor() override { Target().BeginWaitCursor(); }
    void EndWaitCursor() override { Target().EndWaitCursor(); }
    bool ShowProgressWindow(const std::string& section) override
    {
        return Target().ShowProgressWindow(section);
    }
    void CloseProgressWindow() override { Target().CloseProgressWindow(); }
    void ShowWizard(bool show) override { Target().ShowWizard(show); }
    void EnableWizard(bool enable, bool bringToFront) override
    {
        Target().EnableWizard(enable, bringToFront);
    }
    void SetRightToLeft(bool rightToLeft) override { Target().SetRightToLeft(rightToLeft); }
    void UpdateBackground() override { Target().UpdateBackground(); }
    void RebuildPages() override { Target().RebuildPages(); }
    bool OpenPage(const std::string& section) override { return Target().OpenPage(section); }
    bool PreviousPage() override { return Target().PreviousPage(); }
    bool RunModalPage(const std::string& section) override { return Target().RunModalPage(section); }
    bool ConfirmCancel() override { return Target().ConfirmCancel(); }
    bool ToggleObjects(const std::vector<std::string>& names) override
    {
        return Target().ToggleObjects(names);
    }
    void SendToPage(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Target().SendToPage(message, param, text);
    }
    void PostQuit() override { Target().PostQuit(); }

private:
    CUiPort& Target() { return *target_.load(); }

    CNullUiPort null_;
    std::atomic<CUiPort*> target_{&null_};
};

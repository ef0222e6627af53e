// What the installer's core asks of the user interface. The core never
// includes a toolkit header; the wizard implements this port, and the
// silent run (and every test of the core) uses CNullUiPort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The private window message that opens a page (no name: the current one).
inline constexpr uint32_t kWmWizardOpenPage = 0x7FA;
// The private window message that enables the wizard again after a waited-for
// program ended; its parameter is non-zero when the wizard also comes to the
// front.
inline constexpr uint32_t kWmWizardEnable = 0x7F8;

class CUiPort {
public:
    virtual ~CUiPort() = default;

    // Posted messages are handled later on the wizard thread; sent ones
    // before the call returns. `text` travels with the message.
    virtual void PostToWizard(uint32_t message, uintptr_t param, const std::string& text) = 0;
    virtual void SendToWizard(uint32_t message, uintptr_t param, const std::string& text) = 0;
    virtual void PostToPage(uint32_t message, uintptr_t param, const std::string& text) = 0;

    // A message box; the result is the button chosen (the system's IDOK...).
    virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                               uint32_t style) = 0;

    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // The window of a configure section shown while the language changes;
    // false when it could not be created.
    virtual bool ShowProgressWindow(const std::string& section) = 0;
    virtual void CloseProgressWindow() = 0;

    virtual void ShowWizard(bool show) = 0;
    // Enables or disables the wizard and the background window; enabling
    // with `bringToFront` also makes the wizard the foreground window.
    virtual void EnableWizard(bool enable, bool bringToFront) = 0;
    virtual void SetRightToLeft(bool rightToLeft) = 0;
    virtual void UpdateBackground() = 0;
    // Builds the wizard's pages again from the configure file.
    virtual void RebuildPages() = 0;

    // What the command interpreter asks of the wizard.
    // Opens the page of a dialog section ("NAME" or "NAME - word"; empty:
    // the current page); false when no page was opened.
    virtual bool OpenPage(const std::string& section) = 0;
    // Goes back to the previous page.
    virtual bool PreviousPage() = 0;
    // Runs the page of a dialog section as a modal dialog.
    virtual bool RunModalPage(const std::string& section) = 0;
    // Asks the configured cancel question; true when the user chose to end
    // the run.
    virtual bool ConfirmCancel() = 0;
    // Shows the hidden and hides the visible objects of the current page
    // that bear these names; false when no page is current.
    virtual bool ToggleObjects(const std::vector<std::string>& names) = 0;
    // Sent to the current page (the copy progress), handled before the call
    // returns.
    virtual void SendToPage(uint32_t message, uintptr_t param, const std::string& text) = 0;
    // Ends the wizard's message loop; the program shuts down.
    virtual void PostQuit() = 0;
};

// The interface of a run without a display: nothing is shown, message
// boxes answer with their default button.
class CNullUiPort : public CUiPort {
public:
    static constexpr int kIdOk = 1;

    void PostToWizard(uint32_t, uintptr_t, const std::string&) override {}
    void SendToWizard(uint32_t, uintptr_t, const std::string&) override {}
    void PostToPage(uint32_t, uintptr_t, const std::string&) override {}
    int ShowMessageBox(const std::string&, const std::string&, uint32_t) override { return kIdOk; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool ShowProgressWindow(const std::string&) override { return false; }
    void CloseProgressWindow() override {}
    void ShowWizard(bool) override {}
    void EnableWizard(bool, bool) override {}
    void SetRightToLeft(bool) override {}
    void UpdateBackground() override {}
    void RebuildPages() override {}
    bool OpenPage(const std::string&) override { return false; }
    bool PreviousPage() override { return false; }
    bool RunModalPage(const std::string&) override { return true; }
    bool ConfirmCancel() override { return false; }
    bool ToggleObjects(const std::vector<std::string>&) override { return false; }
    void SendToPage(uint32_t, uintptr_t, const std::string&) override {}
    void PostQuit() override {}
};

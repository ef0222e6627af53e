// A UI port for tests: records every call as one line ("OpenPage(NAME)",
// "SendToWizard(0x7f5,2,)") and answers with settable results. Calls may
// come from worker threads.
#pragma once

#include "ui/ui_port.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Each override formats its arguments into a line and hands it to Record, which appends it under
// the mutex; nothing is shown, posted or delivered. The answer fields are read without that mutex,
// so set them before worker threads begin calling. Overrides with a result record first, then
// return their answer.
class CRecordingUiPort : public CUiPort {
public:
    // The answers the port gives.
    int messageBoxAnswer = 1;
    // Shared by OpenPage and PreviousPage; RunModalPage has no switch and answers true.
    bool pageOpens = true;
    bool cancelConfirmed = false;
    bool pageCurrent = true;
    bool progressWindowShown = true;

    std::vector<std::string> Calls() const
    {
        // The copy is made under the lock, so a test can walk it while other threads still record.
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // The calls whose line starts with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Works on a snapshot from Calls(), which takes the lock itself; holding the mutex here as
        // well would lock it twice. An empty prefix matches every line.
        for (const std::string& call : Calls())
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }

    void PostToWizard(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Record("PostToWizard(" + Message(message, param, text) + ")");
    }
    void SendToWizard(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Record("SendToWizard(" + Message(message, param, text) + ")");
    }
    void PostToPage(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Record("PostToPage(" + Message(message, param, text) + ")");
    }
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override
    {
        // The style is written in decimal, unlike the hexadecimal message numbers: a style of 0x24
        // is recorded as 36.
        Record("ShowMessageBox(" + text + "," + caption + "," + std::to_string(style) + ")");
        return messageBoxAnswer;
    }
    void BeginWaitCursor() override { Record("BeginWaitCursor()"); }
    void EndWaitCursor() override { Record("EndWaitCursor()"); }
    bool ShowProgressWindow(const std::string& section) override
    {
        Record("ShowProgressWindow(" + section + ")");
        return progressWindowShown;
    }
    void CloseProgressWindow() override { Record("CloseProgressWindow()"); }
    void ShowWizard(bool show) override { Record(std::string("ShowWizard(") + (show ? "1" : "0") + ")"); }
    void EnableWizard(bool enable, bool bringToFront) override
    {
        Record(std::string("EnableWizard(") + (enable ? "1" : "0") + "," + (bringToFront ? "1" : "0") + ")");
    }
    void SetRightToLeft(bool rightToLeft) override
    {
        Record(std::string("SetRightToLeft(") + (rightToLeft ? "1" : "0") + ")");
    }
    void UpdateBackground() override { Record("UpdateBackground()"); }
    void RebuildPages() override { Record("RebuildPages()"); }
    bool OpenPage(const std::string& section) override
    {
        Record("OpenPage(" + section + ")");
        return pageOpens;
    }
    bool PreviousPage() override
    {
        Record("PreviousPage()");
        return pageOpens;
    }
    bool RunModalPage(const std::string& section) override
    {
        Record("RunModalPage(" + section + ")");
        return true;
    }
    bool ConfirmCancel() override
    {
        Record("ConfirmCancel()");
        return cancelConfirmed;
    }
    bool ToggleObjects(const std::vector<std::string>& names) override
    {
        std::string line = "ToggleObjects(";
        // Names are joined with a bar, none before the first: A and B give "ToggleObjects(A|B)",
        // an empty list gives "ToggleObjects()".
        for (size_t i = 0; i < names.size(); ++i)
            line += (i ? "|" : "") + names[i];
        Record(line + ")");
        return pageCurrent;
    }
    void SendToPage(uint32_t message, uintptr_t param, const std::string& text) override
    {
        Record("SendToPage(" + Message(message, param, text) + ")");
    }
    void PostQuit() override { Record("PostQuit()"); }

private:
    static std::string Message(uint32_t message, uintptr_t param, const std::string& text)
    {
        char head[64];
        // At most 32 characters: 10 for the hexadecimal message, 20 for a 64-bit param and two
        // commas, so 64 bytes suffice. The text is appended outside the buffer and is not cut. The
        // cast matches %llu whatever the width of uintptr_t.
        std::snprintf(head, sizeof head, "0x%x,%llu,", message, static_cast<unsigned long long>(param));
        return head + text;
    }
    void Record(std::string line)
    {
        // Lines from several threads stand in the order in which they got the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

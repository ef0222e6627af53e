// Install records for tests: settable answers, every call recorded.
#pragma once

#include "commands/install_records_port.h"

#include <string>
#include <vector>

// Tests set the public fields before or between commands and read the list of calls afterwards.
class FakeRecords : public CInstallRecordsPort {
public:
    int itemCount = 0;
    bool installedItems = false;
    bool removableInstall = true;
    std::vector<std::string> calls;

    bool WriteItemInfo(const CommandRecord&) override { return Call("WriteItemInfo"); }
    bool InstallUpdate(const CommandRecord&) override { return Call("InstallUpdate"); }
    bool DeleteAll(const CommandRecord&) override { return Call("DeleteAll"); }
    // The queries only return their fields and add nothing to the list, so tests can compare it
    // exactly with the actions taken.
    int LoadedItemCount() const override { return itemCount; }
    bool HasInstalledItems() const override { return installedItems; }
    bool HasRemovableInstall() const override { return removableInstall; }
    // The two spellings let a test tell a cancelled end from a normal one.
    void EndRun(bool cancelled) override { Call(cancelled ? "EndRun(cancelled)" : "EndRun"); }
    void AddShortcutHistory(const std::string& linkPath) override
    {
        Call("AddShortcutHistory(" + linkPath + ")");
    }

private:
    // Returns true so that each recorded action reports success.
    bool Call(const std::string& name)
    {
        calls.push_back(name);
        return true;
    }
};

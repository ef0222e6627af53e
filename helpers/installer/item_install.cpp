#include "installer/item_install.h"

#include "common/registry_record.h"
#include "installer/item_record.h"
#include "installer/run_command.h"
#include "machine/cancel.h"
#include "machine/files.h"

#include <thread>

namespace helper {
namespace {

constexpr uint32_t kInstalledNow = 2;
constexpr std::chrono::milliseconds kPollInterval{100};

struct Command {
    const std::string& program;
    const std::string& parameters;
};

Command CommandFor(ItemAction action, const ItemRecord& item)
{
    switch (action) {
    case ItemAction::kUninstall:
        return {item.uninstallCommand, item.uninstallParam};
    case ItemAction::kReinstall:
        return {item.reinstallCommand, item.reinstallParam};
    case ItemAction::kInstall:
        break;
    }
    return {item.installCommand, item.installParam};
}

// The registry condition of the record: the key exists and, when a value
// or data is named, the value exists with that data.
bool RegistryConditionMet(const ItemRecord& item)
{
    if (item.waitRegKey.empty())
        return true;
    if (!KeyExists(item.waitRegKey))
        return false;
    const char* value = item.waitRegValue.c_str();
    if (item.waitRegStrData && ReadText(item.waitRegKey, value) != item.waitRegStrData)
        return false;
    if (item.waitRegIntData && ReadNumber(item.waitRegKey, value) != item.waitRegIntData)
        return false;
    return item.waitRegValue.empty() || ValueExists(item.waitRegKey, value);
}

bool ResultsPresent(const ItemRecord& item)
{
    return (item.waitFile.empty() || machine::FileExists(item.waitFile)) &&
           RegistryConditionMet(item);
}

// Until the results are there, the item's time is up or the installer's
// run is cancelled.
bool WaitForResults(const ItemRecord& item, Deadline deadline)
{
    for (;;) {
        if (ResultsPresent(item))
            return true;
        if (std::chrono::steady_clock::now() >= deadline || machine::CancelRequested())
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string UninstallInfoKey(const std::string& installingKey)
{
    return ParentKey(installingKey) + "\\UninstallInfo";
}

// Appends a value entry to the run's history (the entry, then the count
// that takes it in), so that undoing the run removes the value again.
void RecordValueInHistory(const std::string& installingKey, const std::string& key,
                          const std::string& value)
{
    const std::string history = installingKey + "\\InstHistory";
    const uint32_t count = ReadNumber(history, "NumOfValues").value_or(0);
    if (WriteText(history, ("Value" + std::to_string(count)).c_str(),
                  "HKEY_LOCAL_MACHINE\\" + key + "\\" + value))
        WriteNumber(history, "NumOfValues", count + 1);
}

void MarkInstalled(const std::string& installingKey, const std::string& itemKey,
                   const ItemRecord& item)
{
    WriteNumber(itemKey, "InstallNow", kInstalledNow);
    if (item.uninstallValueName.empty())
        return;
    std::string uninstallCommand = item.uninstallCommand.empty() ? item.name : item.uninstallCommand;
    if (!item.uninstallCommand.empty() && !item.uninstallParam.empty())
        uninstallCommand += " " + item.uninstallParam;
    // The history entry comes first: a run stopped in between leaves an
    // entry whose undo finds nothing, never a value nothing would remove.
    const std::string key = UninstallInfoKey(installingKey);
    RecordValueInHistory(installingKey, key, item.uninstallValueName);
    WriteText(key, item.uninstallValueName.c_str(), uninstallCommand);
}

}  // namespace

bool InstallItem(const std::string& installingKey, const std::string& itemKey, bool installed)
{
    const ItemRecord item = ReadItemRecord(itemKey);
    const ItemAction action = ChooseAction(installingKey, installed, item);
    const Command command = CommandFor(action, item);
    const Deadline deadline = ItemDeadline();

    // A cancelled run starts nothing more.
    if ((command.program.empty() && action != ItemAction::kUninstall) || machine::CancelRequested())
        return false;
    if (!command.program.empty()) {
        const std::optional<int> exitCode = RunUntil(command.program, command.parameters, deadline);
        if (!exitCode || static_cast<uint32_t>(*exitCode) != item.successReturn)
            return false;
    }
    if (action == ItemAction::kUninstall) {
        if (!item.uninstallValueName.empty())
            DeleteValue(UninstallInfoKey(installingKey), item.uninstallValueName.c_str());
        return true;
    }
    if (!WaitForResults(item, deadline))
        return false;
    MarkInstalled(installingKey, itemKey, item);
    return true;
}

}  // namespace helper

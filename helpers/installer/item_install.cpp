#include "installer/item_install.h"

#include "common/registry_record.h"
#include "installer/item_record.h"
#include "installer/run_command.h"
#include "installer/value_history.h"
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

// Marks the item installed and enters its uninstall value. The history
// entry comes first: a run stopped in between leaves an entry whose undo
// finds nothing, never a value nothing would remove; a value whose entry
// cannot be written is not written, and the item fails.
bool MarkInstalled(const std::string& installingKey, const std::string& itemKey, const ItemRecord& item)
{
    if (!item.uninstallValueName.empty()) {
        std::string uninstallCommand = item.uninstallCommand.empty() ? item.name : item.uninstallCommand;
        if (!item.uninstallCommand.empty() && !item.uninstallParam.empty())
            uninstallCommand += " " + item.uninstallParam;
        const std::string key = UninstallInfoKey(installingKey);
        if (!RecordValueWrite(installingKey, key, item.uninstallValueName) ||
            !WriteText(key, item.uninstallValueName.c_str(), uninstallCommand))
            return false;
    }
    return WriteNumber(itemKey, "InstallNow", kInstalledNow);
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
    if (MarkInstalled(installingKey, itemKey, item))
        return true;
    // The item's program changed the machine, but the records that would
    // let a removal take it back cannot be written (the store is busy, the
    // disk full): it is taken back now, and the item fails.
    const Command takeBack = CommandFor(ItemAction::kUninstall, item);
    if (action == ItemAction::kInstall && !takeBack.program.empty())
        RunUntil(takeBack.program, takeBack.parameters, ItemDeadline());
    return false;
}

}  // namespace helper

/*
 * Reads an item's registry record into memory and decides what the run does with it. The record is
 * read first and then handed to ChooseAction, which takes the setup type from the installing key;
 * neither step writes to the registry.
 */
#include "installer/item_record.h"

#include "common/registry_record.h"

namespace helper {
namespace {

constexpr uint32_t kUninstallRun = 2;
constexpr uint32_t kDeleteAllRun = 6;

// A missing value becomes an empty text, so the two look the same to callers.
std::string Text(const std::string& key, const char* name)
{
    return ReadText(key, name).value_or(std::string());
}

}  // namespace

ItemRecord ReadItemRecord(const std::string& itemKey)
{
    ItemRecord item;
    item.name = Text(itemKey, "Item_Name");
    item.installCommand = Text(itemKey, "InstCmd");
    item.installParam = Text(itemKey, "InstParam");
    item.uninstallCommand = Text(itemKey, "UninstCmd");
    item.uninstallParam = Text(itemKey, "UninstParam");
    item.reinstallCommand = Text(itemKey, "ReinstCmd");
    item.reinstallParam = Text(itemKey, "ReinstParam");
    item.uninstallValueName = Text(itemKey, "Uninstall_Value_Name");
    item.successReturn = ReadNumber(itemKey, "Success_Return").value_or(0);
    item.waitFile = Text(itemKey, "WaitFile");
    item.waitRegKey = Text(itemKey, "WaitRegKey");
    item.waitRegValue = Text(itemKey, "WaitRegValue");
    // These two stay optional: a stored empty text or 0 is a condition to check, an absent value
    // is none.
    item.waitRegStrData = ReadText(itemKey, "WaitRegStrData");
    item.waitRegIntData = ReadNumber(itemKey, "WaitRegIntData");
    return item;
}

ItemAction ChooseAction(const std::string& installingKey, bool installed, const ItemRecord& item)
{
    // A missing setup type counts as 1, which is not a removal.
    const uint32_t setupType = ReadNumber(installingKey, "Setup_Type").value_or(1);
    if (setupType == kUninstallRun || setupType == kDeleteAllRun)
        return ItemAction::kUninstall;
    if (installed && !item.reinstallCommand.empty())
        return ItemAction::kReinstall;
    return ItemAction::kInstall;
}

}  // namespace helper

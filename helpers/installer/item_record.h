// An item record as the installer writes it under its installing key
// ("<installing>\Items\<item>") before the installation run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace helper {

// What one installation run does with an item.
enum class ItemAction { kInstall, kReinstall, kUninstall };

struct ItemRecord {
    std::string name;
    std::string installCommand, installParam;
    std::string uninstallCommand, uninstallParam;
    std::string reinstallCommand, reinstallParam;
    std::string uninstallValueName;
    uint32_t successReturn = 0;
    std::string waitFile;
    std::string waitRegKey, waitRegValue;
    std::optional<std::string> waitRegStrData;
    std::optional<uint32_t> waitRegIntData;
};

ItemRecord ReadItemRecord(const std::string& itemKey);

// The run's setup type decides: an uninstall or delete-all run uninstalls;
// any other run reinstalls an installed item that has a reinstall command
// and installs everything else.
ItemAction ChooseAction(const std::string& installingKey, bool installed, const ItemRecord& item);

}  // namespace helper

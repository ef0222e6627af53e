// The install items of the package: loaded from the item list section of
// the data file, filtered by platform and validity, with their check
// states, their installed state, their commands (configured or derived from
// an installer class) and the per-item records of the run in the registry.
//
// Records live below HKEY_LOCAL_MACHINE:
//   <installing>\Items\<name>      the item record of this run
//   <installing>\CopyFiles\<name>  the copy list
//   <installing>\Shortcut\<name>   the shortcut records
//   <installed>\Items\<name>       the records of what an earlier run installed
#pragma once

#include "items/item_entry.h"
#include "items/item_links.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CInstallEnv;
class CLog;

class CItem {
public:
    static constexpr const char* kDefaultItemSection = "ITEM_INFO";
    static constexpr const char* kDefaultUninstallRegSection = "ADD_REG.UNINSTKEY";

    // Called with (wParam, lParam) of the progress step message: first the
    // range (10 or 70, the item count), then (0, 0) after every item.
    using ProgressStep = std::function<void(uint32_t, uint32_t)>;

    explicit CItem(CInstallEnv& env, CItemLinks links = {});
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    void SetLinks(CItemLinks links) { links_ = std::move(links); }
    void SetPrinterList(CItemPrinterList* list) { printerList_ = list; }

    bool LoadItems(const std::string& section = {}, const ProgressStep& progress = {});
    bool ReloadItems(const ProgressStep& progress = {});
    bool LoadItem(const std::string& section);
    void LoadInstallerClasses();

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // Null for an index out of range.
    ITEM_ENTRY* GetItem(int index);
    const ITEM_ENTRY* GetItem(int index) const;
    // Empty for an index out of range.
    std::string GetItemName(int index) const;
    int FindItem(const std::string& section) const;
    int GetInstallType(int index, bool keep);

    bool VerifyInstallItem(ITEM_ENTRY& entry, bool flag);
    bool VerifyUninstallItem(ITEM_ENTRY& entry, bool flag);
    bool BuildFromInstallerClass(ITEM_ENTRY& entry, bool keepCommands);

    // `entry` may be null: the item is then found by name.
    bool IsItemInstalled(const std::string& section, const ITEM_ENTRY* entry,
                         bool printerCheck) const;
    // True when any item is installed now (also those this run installed).
    bool AnyItemInstalled() const;
    bool HasRemovableInstall() const;

    bool WriteItemInfo(ITEM_ENTRY& entry, int index);
    // The naming page's choice for the item's printer: value Share of the
    // item's record of this run. False, logged, when it cannot be written.
    bool RecordPrinterShare(int index, bool share);
    bool WriteAllItemInfo();
    void FillPrinterList(CItemPrinterList& list, bool selectedOnly) const;
    bool DeleteItemRecord(int index);
    // An item this run has removed: no longer Installed, its record of this
    // run and its record under the installed key go, so that it no longer
    // counts as installed. The installation run calls it for every item it
    // removed successfully.
    bool RecordItemRemoved(int index);
    // The installed record of the item comes from a run killed while the
    // item's own commands ran.
    bool InstallWasInterrupted(int index) const;

    void ClearSelection();
    void SetDeleteAllItems();
    bool ChangePrinterParam(int index);
    void SetPortParam(std::string& buffer, size_t size, int32_t index,
                      const std::string& driverName) const;
    bool RegisterUninstall();
    bool UnregisterUninstall();

    // The second parameter set of the items (INST_PARAM2...) is written
    // into the records instead of the first (the selection page's "Change
    // Param" box).
    void SetUseSecondParams(bool on) { useSecondParams_ = on; }
    bool UseSecondParams() const { return useSecondParams_; }

    const std::vector<std::string>& ShortcutNames() const { return shortcutNames_; }
    CLog& Log() const { return log_; }
    const std::string& ItemSection() const { return itemSection_; }
    const std::string& UninstallRegSection() const { return uninstallRegSection_; }
    const std::vector<std::unique_ptr<INSTALLER_CLASS>>& InstallerClasses() const
    {
        return classes_;
    }

private:
    // Reading the item's section.
    bool ReadText(const std::string& section, const char* key, std::string& value,
                  const ITEM_ENTRY* language = nullptr) const;
    bool ReadPlatformFirst(const std::string& section, const char* key, std::string& value,
                           const ITEM_ENTRY* language = nullptr, bool expand = true) const;
    void SetItemLanguage(ITEM_ENTRY& entry, uint16_t languageId) const;
    void ReadItemKeys(ITEM_ENTRY& entry);
    int32_t ResolveKeyword(const ITEM_ENTRY& entry, const std::string& keyword) const;
    int32_t CheckDevice(const ITEM_ENTRY& entry) const;
    void ReadParameterLines(ITEM_ENTRY& entry) const;
    bool IsPlatformUnsupported(const ITEM_ENTRY& entry) const;
    bool FileCanBeOpened(const std::string& path) const;
    std::string ToInstallDir(const std::string& path) const;

    // Records.
    std::string ItemKey(const std::string& base, const std::string& name) const;
    bool InstalledByRecord(const ITEM_ENTRY& entry) const;
    bool UninstallValueExists(const std::string& valueName, bool withContent) const;
    void WriteParameters(const ITEM_ENTRY& entry, int index, const std::string& key) const;
    void WritePrinterValues(const ITEM_ENTRY& entry, const std::string& key) const;
    void WriteCopyAndShortcutRecords();
    bool RunSection(const char* commandType);
    uint32_t SetupType(bool& known) const;

    CInstallEnv& env_;
    CLog& log_;
    CItemLinks links_;
    CItemPrinterList* printerList_ = nullptr;
    std::vector<std::unique_ptr<ITEM_ENTRY>> items_;
    std::vector<std::string> shortcutNames_;
    std::vector<std::unique_ptr<INSTALLER_CLASS>> classes_;
    std::string itemSection_;
    std::string uninstallRegSection_ = kDefaultUninstallRegSection;
    bool useSecondParams_ = false;
};

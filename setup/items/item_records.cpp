// The item records of a run and the installed state they give.
#include "items/item.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/reg_key.h"
#include "profile/text.h"
#include "records/item_marks.h"
#include "registry/registry.h"

#include <vector>

namespace {

// Run modes as recorded in Setup_Type.
constexpr uint32_t kSetupInstall = 1;
// Both bounds are inclusive, so modes 3, 4 and 5 count as a repair in InstalledByRecord.
constexpr uint32_t kSetupReinstallFirst = 3;
constexpr uint32_t kSetupReinstallLast = 5;

// The result tells a stored 0 from a value that could not be read; callers test it before they
// trust `value`.
bool RegistryNumber(const std::string& key, const char* name, uint32_t& value)
{
    return CRegistry::GetValue(key.c_str(), name, &value, HKEY_LOCAL_MACHINE, sizeof(value)) == 0;
}

// Writes an empty text too, where WriteTextIfAny would skip it.
void WriteText(const std::string& key, const char* name, const std::string& value)
{
    CRegistry::SetValue(key.c_str(), name, value.c_str(), HKEY_LOCAL_MACHINE);
}

// An empty text leaves a value already stored under that name as it is.
void WriteTextIfAny(const std::string& key, const char* name, const std::string& value)
{
    if (!value.empty())
        WriteText(key, name, value);
}

void WriteNumber(const std::string& key, const char* name, uint32_t value)
{
    CRegistry::SetValue(key.c_str(), name, value, HKEY_LOCAL_MACHINE);
}

}  // namespace

// The same item name leads to both of its records: the base is the installing key for this run and
// the installed key for an earlier one.
std::string CItem::ItemKey(const std::string& base, const std::string& name) const
{
    return base + "\\Items\\" + name;
}

// When the value cannot be read, `known` is false and the 0 returned is not a run mode.
uint32_t CItem::SetupType(bool& known) const
{
    uint32_t type = 0;
    known = RegistryNumber(env_.RegistryKeys().installing, "Setup_Type", type);
    return type;
}

// Any value of the name marks an item as installed; removing it needs a
// value with content (a text that is not empty).
bool CItem::UninstallValueExists(const std::string& valueName, bool withContent) const
{
    machine::RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, env_.RegistryKeys().uninstallInfo.c_str()) != 0)
        return false;
    uint32_t type = 0;
    uint32_t size = 0;
    // Without a data buffer this asks only for type and size, which is enough to prove that the
    // value exists.
    if (MachineRegQueryValue(key.get(), valueName.c_str(), &type, nullptr, &size) != 0)
        return false;
    if (!withContent)
        return true;
    // A value that is not text counts by its size alone, so a 4-byte number has content even when
    // it is 0.
    if (type != MREG_SZ && type != MREG_EXPAND_SZ)
        return size > 0;
    // The extra zero byte ends the text and keeps data[0] readable when size is 0, so an empty
    // value reads as no content.
    std::vector<char> data(size + 1, '\0');
    return MachineRegQueryValue(key.get(), valueName.c_str(), &type, data.data(), &size) == 0 &&
           data[0] != '\0';
}

// An item without its own uninstall mark is installed when the record of
// an earlier run says so, or when this run (an install or a repair)
// installed it and the record has not been saved yet. A removal run drops
// the earlier record (RecordItemRemoved).
bool CItem::InstalledByRecord(const ITEM_ENTRY& entry) const
{
    uint32_t state = 0;
    // Only 2 means installed. WriteItemInfo stores 1 for an item that is merely selected, and that
    // must not count here.
    if (RegistryNumber(ItemKey(env_.RegistryKeys().installed, entry.Name), "InstallNow", state) &&
        state == 2)
        return true;
    bool known = false;
    const uint32_t setupType = SetupType(known);
    // With Setup_Type 2, or with no readable value, a 2 in this run's record is ignored.
    const bool installingRun =
        known && (setupType == kSetupInstall ||
                  (setupType >= kSetupReinstallFirst && setupType <= kSetupReinstallLast));
    return installingRun &&
           RegistryNumber(ItemKey(env_.RegistryKeys().installing, entry.Name), "InstallNow",
                          state) &&
           state == 2;
}

// Asks the sources in a fixed order: the printer query, then the uninstall value, then the
// records. The first source that applies decides, even when it says no. `printerCheck` selects
// whether a local printer must use the driver or whether it is enough that the system lists it.
bool CItem::IsItemInstalled(const std::string& section, const ITEM_ENTRY* entry,
                            bool printerCheck) const
{
    if (entry == nullptr) {
        entry = GetItem(FindItem(section));
        if (entry == nullptr)
            return false;
    }
    if (entry->IsPrinterDriver()) {
        // Without a printer layer to ask, the item's own records say
        // whether it was installed, so a removal still finds it.
        const auto& query = printerCheck ? links_.isDriverUsedByPrinter : links_.isDriverInstalled;
        if (query)
            return query(entry->DriverName);
    }
    // An item that names an uninstall value is judged by that value alone; its InstallNow records
    // are not consulted.
    if (!entry->UninstallValueName.empty())
        return UninstallValueExists(entry->UninstallValueName, false);
    return InstalledByRecord(*entry);
}

bool CItem::AnyItemInstalled() const
{
    // Passing true means that a driver which is only listed, with no local printer using it, does
    // not count when that query is linked.
    for (const auto& entry : items_)
        if (IsItemInstalled(entry->Name, entry.get(), true))
            return true;
    return false;
}

// The installed state is asked now, not taken from the load: a first
// installation has installed its items by the time the run ends.
bool CItem::HasRemovableInstall() const
{
    std::string destination;
    // Without a readable Dest_Dir under the installed key nothing is removable, whatever the items
    // report.
    if (CRegistry::GetValue(env_.RegistryKeys().installed.c_str(), "Dest_Dir", destination, HKEY_LOCAL_MACHINE) != 0)
        return false;
    for (const auto& entry : items_) {
        // Being installed is not enough: the item also needs an installer class, a command of its
        // own or an uninstall value name.
        const bool removable = entry->FromInstallerClass || !entry->UninstallCommand.empty() ||
                               !entry->UninstallValueName.empty();
        if (removable && (entry->Installed || IsItemInstalled(entry->Name, entry.get(), false)))
            return true;
    }
    return false;
}

// Refreshes the entry's commands and parameters before writing them, so the entry itself changes.
// `index` must be the entry's position in the list, because the printer list is asked by it.
bool CItem::WriteItemInfo(ITEM_ENTRY& entry, int index)
{
    if (entry.Name.empty())
        return false;
    const std::string& installing = env_.RegistryKeys().installing;
    const std::string key = ItemKey(installing, entry.Name);
    WriteText(key, "Item_Name", entry.Name);

    // Class items get their commands rebuilt from the class templates; the others read them again
    // from their own section. This must come before the writes below, which take the results from
    // the entry.
    if (entry.FromInstallerClass) {
        BuildFromInstallerClass(entry, false);
    } else {
        ReadPlatformFirst(entry.Name, "INST_CMD", entry.InstallCommand, &entry);
        ReadPlatformFirst(entry.Name, "UNINST_CMD", entry.UninstallCommand, &entry);
        ReadPlatformFirst(entry.Name, "REINST_CMD", entry.ReinstallCommand, &entry);
        ReadParameterLines(entry);
    }
    WriteTextIfAny(key, "InstCmd", entry.InstallCommand);
    WriteTextIfAny(key, "UninstCmd", entry.UninstallCommand);
    WriteTextIfAny(key, "ReinstCmd", entry.ReinstallCommand);
    WriteParameters(entry, index, key);

    WriteTextIfAny(key, "Uninstall_Value_Name", entry.UninstallValueName);
    WriteTextIfAny(key, "Reinstall_Value_Name", entry.ReinstallValueName);
    WriteNumber(key, "LangCode", entry.LangCode);
    WriteTextIfAny(key, "LangAbbr", entry.LangAbbr);
    WriteTextIfAny(key, "WaitFile", entry.WaitFile);
    WriteTextIfAny(key, "WaitRegKey", entry.WaitRegKey);
    WriteTextIfAny(key, "WaitRegValue", entry.WaitRegValue);
    WriteTextIfAny(key, "WaitRegStrData", entry.WaitRegStrData);
    // 0xFFFF stands for no number given, while 0 is a real number and is written.
    if (entry.WaitRegIntData != kNoWaitRegIntData)
        WriteNumber(key, "WaitRegIntData", entry.WaitRegIntData);
    WriteNumber(key, "Success_Return", entry.SuccessReturn);
    // Nothing is written for an unselected item, so an InstallNow already in the record stays.
    if (entry.Selected) {
        log_.Write("%s item is checked!!", entry.DisplayName.c_str());
        WriteNumber(key, "InstallNow", 1);
    }
    if (entry.IsPrinterDriver())
        WritePrinterValues(entry, key);
    return true;
}

void CItem::WriteParameters(const ITEM_ENTRY& entry, int index, const std::string& key) const
{
    // The second set needs both the switch and an item that has one; otherwise the first is used.
    // An item without a second set therefore keeps its normal parameters when the switch is on.
    const auto normal = [this](bool hasSecond, const std::string& second,
                               const std::string& first) {
        return useSecondParams_ && hasSecond ? second : first;
    };
    std::string install = normal(entry.HasInstallParam2, entry.InstallParam2, entry.InstallParam);
    std::string uninstall =
        normal(entry.HasUninstallParam2, entry.UninstallParam2, entry.UninstallParam);
    const std::string reinstall =
        normal(entry.HasReinstallParam2, entry.ReinstallParam2, entry.ReinstallParam);

    // Printer text is asked for only with the option on, a printer name in the item and a linked
    // list. An empty answer leaves the parameters chosen above, and the reinstall parameters never
    // get such text.
    if (env_.Options().autoPrinterCommand && !entry.PrinterName.empty() && printerList_) {
        // The printer text goes in front: "A" and "B" give "A B", cut to at most 16383 bytes.
        if (const std::string text = printerList_->CommandParams(entry, index, false);
            !text.empty())
            install = CutItemText(text + " " + entry.InstallParam);
        if (const std::string text = printerList_->CommandParams(entry, index, true); !text.empty())
            uninstall = CutItemText(text + " " + entry.UninstallParam);
    }
    WriteTextIfAny(key, "InstParam", install);
    WriteTextIfAny(key, "UninstParam", uninstall);
    WriteTextIfAny(key, "ReinstParam", reinstall);
}

void CItem::WritePrinterValues(const ITEM_ENTRY& entry, const std::string& key) const
{
    WriteText(key, "Driver_Name", entry.DriverName);
    WriteNumber(key, "Printer", 1);
    WriteTextIfAny(key, "Printer_Name", entry.PrinterName);
    // This goes to the run's own key, not to the item's record, so with several default printers
    // the one written last stays.
    if (entry.DefaultPrinter)
        WriteText(env_.RegistryKeys().installing, "Default_Printer", entry.PrinterName);

    const struct {
        const char* profileKey;
        const char* valueName;
        bool platformFirst;
    } infs[] = {{"INF_FILE", "Inf_Path", true},
                {"INF_9X", "Win_9x_Inf", false},
                {"INF_NT", "Win_NT_Inf", false},
                {"INF_2K", "Win_2K_Inf", false}};
    for (const auto& inf : infs) {
        // A fresh path for each row keeps one INF from being written under the next value name
        // when that key is absent.
        std::string path;
        if (inf.platformFirst)
            ReadPlatformFirst(entry.Name, inf.profileKey, path, &entry);
        else
            ReadText(entry.Name, inf.profileKey, path, &entry);
        WriteTextIfAny(key, inf.valueName, path);
    }
    WriteTextIfAny(key, "Share_Name", entry.ShareName);
    // Share is written as 0 as well, so the record states the choice either way.
    // RecordPrinterShare changes only the record, so a later WriteItemInfo puts the entry's own
    // setting back.
    WriteNumber(key, "Share", entry.SharePrinter ? 1 : 0);
}

bool CItem::RecordPrinterShare(int index, bool share)
{
    const ITEM_ENTRY* entry = GetItem(index);
    if (entry == nullptr)
        return false;
    const std::string key = ItemKey(env_.RegistryKeys().installing, entry->Name);
    const uint32_t error = CRegistry::SetValue(key.c_str(), "Share", share ? 1u : 0u, HKEY_LOCAL_MACHINE);
    if (error != 0)
        log_.WriteError(error, "Share of the item record %s", key.c_str());
    return error == 0;
}

// Writes a record for every named item, selected or not. The printer list is refilled last because
// FillPrinterList clears it, and writing the item records may still have asked it for parameters.
bool CItem::WriteAllItemInfo()
{
    for (int index = 0; index < GetItemCount(); ++index)
        WriteItemInfo(*items_[static_cast<size_t>(index)], index);
    WriteCopyAndShortcutRecords();
    if (printerList_)
        FillPrinterList(*printerList_, true);
    return true;
}

void CItem::WriteCopyAndShortcutRecords()
{
    const auto writeCopy = [this](const std::string& section) {
        if (links_.writeCopySection)
            links_.writeCopySection(section);
    };
    // Copy sections named by items count only for selected items, whereas those listed in
    // COPY_FILE_INFO are written regardless of the selection.
    for (const auto& entry : items_)
        if (entry->Selected)
            for (const std::string& section : profile_text::ListItems(entry->CopyFiles))
                writeCopy(section);
    std::vector<std::string> lines;
    env_.CommandProfile().GetKeyList("COPY_FILE_INFO", lines);
    // The line "A = B" gives the section "A". Without an equals sign find returns npos and the
    // whole line is taken.
    for (const std::string& line : lines)
        writeCopy(std::string(
            profile_text::TrimBlanks(std::string_view(line).substr(0, line.find('=')))));

    // The names are collected anew, so a second call does not list a shortcut twice.
    shortcutNames_.clear();
    env_.DataProfile().GetKeyList("SHORTCUT_INFO", lines);
    for (const std::string& line : lines) {
        const std::string name(
            profile_text::TrimBlanks(std::string_view(line).substr(0, line.find('='))));
        // ShortcutNames() therefore holds only shortcuts whose record was reported as written.
        if (!name.empty() && links_.writeShortcutRecord && links_.writeShortcutRecord(name))
            shortcutNames_.push_back(name);
    }
}

void CItem::FillPrinterList(CItemPrinterList& list, bool selectedOnly) const
{
    list.Clear();
    int32_t number = 0;
    for (int index = 0; index < GetItemCount(); ++index) {
        const ITEM_ENTRY& entry = *items_[static_cast<size_t>(index)];
        // `selectedOnly` looks at the check state, not at the Selected flag: states 1, 2 and 4
        // pass, 0 and 3 do not.
        if (!entry.IsPrinterDriver() || (selectedOnly && !IsMeantForInstall(entry.InstallType)))
            continue;
        ItemPrinterRecord record;
        record.driverName = entry.DriverName;
        record.printerName = entry.PrinterName;
        record.portName = env_.Paths().port;
        record.destInfFile = entry.DestInfFile;
        record.sourceInfFile = entry.InfFile;
        record.shareName = entry.ShareName;
        record.defaultPrinter = entry.DefaultPrinter;
        record.sharePrinter = entry.SharePrinter;
        record.portKnown = env_.Paths().portKnown;
        // The number counts only the items handed over. If items 0 and 2 are added and 1 is
        // skipped, they get numbers 0 and 1 but keep itemIndex 0 and 2.
        record.number = number++;
        record.entryIndex = entry.Index;
        record.itemIndex = index;
        list.Add(record);
    }
}

// False for an index out of range as well as for a failed deletion.
bool CItem::DeleteItemRecord(int index)
{
    const ITEM_ENTRY* entry = GetItem(index);
    return entry &&
           CRegistry::DeleteKey(ItemKey(env_.RegistryKeys().installing, entry->Name).c_str(), false,
                                HKEY_LOCAL_MACHINE) == 0;
}

// Both records have to go, since InstalledByRecord accepts a 2 from either. The result says only
// that the index was valid, not that the keys were deleted.
bool CItem::RecordItemRemoved(int index)
{
    ITEM_ENTRY* entry = GetItem(index);
    if (entry == nullptr)
        return false;
    // HasRemovableInstall tests this flag before it asks the system, so a stale true would keep
    // the item removable.
    entry->Installed = false;
    DeleteItemRecord(index);
    CRegistry::DeleteKey(ItemKey(env_.RegistryKeys().installed, entry->Name).c_str(), false,
                         HKEY_LOCAL_MACHINE);
    return true;
}

bool CItem::InstallWasInterrupted(int index) const
{
    const ITEM_ENTRY* entry = GetItem(index);
    uint32_t started = 0;
    // A missing mark and a mark of 0 both mean that no interruption is recorded.
    return entry != nullptr &&
           RegistryNumber(ItemKey(env_.RegistryKeys().installed, entry->Name), kItemInstallStarted, started) &&
           started != 0;
}

// Clears only the flags in memory; an InstallNow already written to a record stays there.
void CItem::ClearSelection()
{
    for (const auto& entry : items_)
        entry->Selected = false;
}

// Prepares a full removal: marks the installed items, writes their records, then switches the run
// to uninstalling. Items that are not installed keep their selection.
void CItem::SetDeleteAllItems()
{
    for (int index = 0; index < GetItemCount(); ++index) {
        ITEM_ENTRY& entry = *items_[static_cast<size_t>(index)];
        if (!entry.Installed)
            continue;
        // Must be set before WriteItemInfo, which writes InstallNow 1 only for a selected item.
        entry.Selected = true;
        WriteItemInfo(entry, index);
    }
    CommandRecord command;
    command.type = "CT_SET_SETUP_TYPE";
    command.params[0] = "UNINST";
    // With no command runner linked the items stay selected and recorded, but the setup type is
    // not changed.
    if (links_.runCommand)
        links_.runCommand(command);
}

// Registering and unregistering share this one section name, so both work on the same list of
// entries. Without a command runner the result is false.
bool CItem::RunSection(const char* commandType)
{
    CommandRecord command;
    command.type = commandType;
    command.params[0] = uninstallRegSection_;
    return links_.runCommand && links_.runCommand(command);
}

bool CItem::RegisterUninstall()
{
    return RunSection("CT_ADDREG");
}

bool CItem::UnregisterUninstall()
{
    return RunSection("CT_DELREG");
}

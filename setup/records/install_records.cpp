#include "records/install_records.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/reg_key.h"
#include "machine/registry_transaction.h"
#include "profile/text.h"
#include "records/item_marks.h"
#include "registry/registry.h"

#include <array>
#include <cstdio>

namespace {

constexpr const char* kUninstallSectionKey = "OS_UNINST_REG_KEY";
constexpr const char* kDefaultUninstallSection = "ADD_REG.UNINSTKEY";
constexpr const char* kDriverSetupKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";

bool KeyExists(const std::string& path)
{
    machine::RegKey key;
    return !path.empty() && key.Open(HKEY_LOCAL_MACHINE, path.c_str()) == 0;
}

bool ReadText(const std::string& key, const char* name, std::string& text)
{
    std::array<char, 4096> buffer{};
    if (CRegistry::GetValue(key.c_str(), name, buffer.data(), HKEY_LOCAL_MACHINE, buffer.size()) != 0)
        return false;
    text = buffer.data();
    return true;
}

// A value of any type that holds at least one byte.
bool HasNonEmptyValue(const std::string& keyPath, const std::string& name)
{
    machine::RegKey key;
    uint32_t size = 0;
    return key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str()) == 0 &&
           MachineRegQueryValue(key.get(), name.c_str(), nullptr, nullptr, &size) == 0 && size > 0;
}

}  // namespace

CInstallRecords::CInstallRecords(CInstallEnv& env, CItemQueries items, CRecordsActions actions,
                                 CFileUndoOps files)
    : env_(env), items_(std::move(items)), actions_(std::move(actions)),
      journal_(env.RegistryKeys(), env.SystemDirs(), env.Log(), std::move(files)),
      failed_(env.RegistryKeys().installing, items_)
{
}

CInstallRecords::~CInstallRecords()
{
    env_.Paths().SetDirectoryRecorder({});
}

bool CInstallRecords::InstalledRecordExists() const
{
    std::string destination;
    return ReadText(env_.RegistryKeys().installed, "Dest_Dir", destination) && !destination.empty();
}

bool CInstallRecords::HasRemovableInstall() const
{
    return items_.hasRemovableInstall ? items_.hasRemovableInstall() : InstalledRecordExists();
}

// The item list may not know yet what is installed, so a killed run is
// undone only when no installation was ever recorded and none of its items
// had run: what an item's commands changed only its uninstall command can
// take back.
bool CInstallRecords::FinishUnfinishedRun()
{
    if (!KeyExists(env_.RegistryKeys().installing))
        return false;
    if (KeepItemsThatRan()) {
        RegisterUninstall();
        SaveInstalledRecords();
    }
    CloseRun(InstalledRecordExists());
    return true;
}

// The items that have a record under the installing key.
std::vector<std::string> CInstallRecords::RunItemNames() const
{
    machine::RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, (env_.RegistryKeys().installing + "\\Items").c_str()) != 0)
        return {};
    return key.SubkeyNames();
}

// Marks every item of the installing key whose commands ran, to the end or
// not, as installed; true when there was one.
bool CInstallRecords::KeepItemsThatRan()
{
    bool ran = false;
    for (const std::string& name : RunItemNames()) {
        const std::string item = env_.RegistryKeys().installing + "\\Items\\" + name;
        uint32_t started = 0;
        uint32_t installNow = 0;
        if (CRegistry::GetValue(item.c_str(), kItemInstallStarted, &started, HKEY_LOCAL_MACHINE, 0) == 0 &&
            started)
            CRegistry::SetValue(item.c_str(), "InstallNow", 2u, HKEY_LOCAL_MACHINE);
        else if (CRegistry::GetValue(item.c_str(), "InstallNow", &installNow, HKEY_LOCAL_MACHINE, 0) != 0 ||
                 installNow != 2)
            continue;
        ran = true;
    }
    return ran;
}

bool CInstallRecords::OpenRun()
{
    FinishUnfinishedRun();
    open_ = true;
    env_.Paths().SetDirectoryRecorder(
        [this](const std::string& directory) { return journal_.AddHistoryEntry(directory, HistoryKind::Directory); });
    env_.OpenRun();
    return env_.Paths().CreateDestination();
}

bool CInstallRecords::RunUninstallSection(const char* commandType)
{
    if (!actions_.dispatch)
        return false;
    std::string section = kDefaultUninstallSection;
    env_.DataProfile().GetString("PROGRAM_INFO", kUninstallSectionKey, section);
    CommandRecord record;
    record.type = commandType;
    record.params[0] = CommandRecord::Field(section);
    return actions_.dispatch(record);
}

bool CInstallRecords::RegisterUninstall()
{
    return RunUninstallSection("CT_ADDREG");
}

bool CInstallRecords::UnregisterUninstall()
{
    return RunUninstallSection("CT_DELREG");
}

// An item that the installer library installed (InstallNow 2) is kept when
// something can remove it again: its uninstall command, or the value its
// library leaves under the uninstall information.
void CInstallRecords::SaveItemRecord(const std::string& keyName)
{
    const CRegistryKeys& keys = env_.RegistryKeys();
    const std::string source = keys.installing + "\\Items\\" + keyName;
    uint32_t installNow = 0;
    if (CRegistry::GetValue(source.c_str(), "InstallNow", &installNow, HKEY_LOCAL_MACHINE, 0) != 0 ||
        installNow != 2)
        return;
    std::string command;
    std::string valueName;
    const bool removable =
        (ReadText(source, "UninstCmd", command) && !command.empty()) ||
        (ReadText(source, "Uninstall_Value_Name", valueName) && !valueName.empty() &&
         HasNonEmptyValue(keys.uninstallInfo, valueName));
    if (removable)
        CRegistry::CopyKey(source.c_str(), (keys.installed + "\\Items\\" + keyName).c_str(), false,
                           HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE);
}

void CInstallRecords::SaveInstalledRecords()
{
    // One change of the registry store: a kill leaves all or nothing.
    machine::RegistryTransaction transaction;
    const CRegistryKeys& keys = env_.RegistryKeys();
    CRegistry::CopyKey(keys.installing.c_str(), keys.installed.c_str(), false, HKEY_LOCAL_MACHINE,
                       HKEY_LOCAL_MACHINE);
    for (const std::string& keyName : RunItemNames())
        SaveItemRecord(keyName);
    if (items_.shortcutNames)
        for (const std::string& name : items_.shortcutNames())
            CRegistry::CopyKey((keys.installing + "\\Shortcut\\" + name).c_str(),
                               (keys.installed + "\\Shortcut\\" + name).c_str(), false,
                               HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE);
    journal_.MergeHistory(keys.installingHistory, keys.installedHistory);
    transaction.Commit();
}

bool CInstallRecords::InstallUpdate(const CInstallUpdateSteps& steps)
{
    if (steps.createShortcuts)
        steps.createShortcuts();
    RegisterUninstall();
    env_.Log().Write("Save Installed Registry Key");
    journal_.AddHistoryEntry(env_.Paths().destinationInstallDir, HistoryKind::DestinationDirectory);
    if (steps.applyDeviceSettings)
        steps.applyDeviceSettings();
    SaveInstalledRecords();
    return true;
}

bool CInstallRecords::DeleteAll()
{
    if (!items_.anyItemInstalled || items_.anyItemInstalled())
        return false;
    const CRegistryKeys& keys = env_.RegistryKeys();
    const bool registered = KeyExists(keys.installed);
    StartUninstaller();
    journal_.UndoHistory(keys.installedHistory);
    if (actions_.deleteNetworkPorts)
        actions_.deleteNetworkPorts();
    // Without an installation the entry of that name is someone else's.
    if (registered)
        UnregisterUninstall();
    // Before the installed key goes: a removal cut short is repeated from
    // that key, and restoring twice finds nothing left to restore.
    RestoreDriverSourcePath();
    CRegistry::DeleteKey(keys.installed.c_str(), false, HKEY_LOCAL_MACHINE);
    return true;
}

// The uninstaller program finishes what a running installer cannot remove
// (its own destination's Install folder). It runs from a copy, journaled
// while it is made; once the program runs, the copy is its own (it removes
// it as it ends) and leaves the journal, so no removal has to wait for
// the machine's next start to delete a running program.
void CInstallRecords::StartUninstaller()
{
    const std::string program = env_.Bridge().UninstallerPath();
    const CSystemDirs& dirs = env_.SystemDirs();
    std::string copy = dirs.temp + "\\" + profile_text::FileNameOf(program);
    auto copied = [&](const std::string& destination) {
        return !program.empty() && actions_.copyOneFile && actions_.copyOneFile(program, destination);
    };
    if (!copied(copy)) {
        copy = dirs.windows + "\\UnInstKit.exe";
        if (!copied(copy)) {
            env_.Log().Write("Copy uninstaller fail. create uninstall process fail!!");
            return;
        }
    }
    char parameters[CInstallEnv::kPathSize + 32] = {};
    std::snprintf(parameters, sizeof parameters, "/P\"%s\" /I0x%x",
                  env_.Paths().destinationInstallDir.c_str(), actions_.processId);
    CommandRecord record;
    record.type = "CT_EXE_FILE_NOWAIT";
    record.params[0] = CommandRecord::Field(copy);
    record.params[1] = CommandRecord::Field(parameters);
    if (actions_.dispatch && actions_.dispatch(record))
        journal_.WithdrawHistoryEntry(copy, HistoryKind::File);
}

// A driver installation saved the system's driver source path in
// SourcePath_ORG; it goes back with its own type.
void CInstallRecords::RestoreDriverSourcePath()
{
    machine::RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kDriverSetupKey) != 0)
        return;
    uint32_t type = MREG_NONE;
    uint32_t size = 0;
    if (MachineRegQueryValue(key.get(), "SourcePath_ORG", &type, nullptr, &size) != 0)
        return;
    std::string data(size, '\0');
    if (MachineRegQueryValue(key.get(), "SourcePath_ORG", &type, data.data(), &size) != 0 ||
        MachineRegSetValue(key.get(), "SourcePath", type, data.data(), size) != 0)
        return;
    MachineRegDeleteValue(key.get(), "SourcePath_ORG");
}

// `registered`: an installation was recorded, so its uninstall entry may
// stand. A removal has taken it away already; another run's would find no
// journal left to tell which of its values were there before.
void CInstallRecords::DropInstallation(bool registered)
{
    const CRegistryKeys& keys = env_.RegistryKeys();
    journal_.UndoHistory(keys.installedHistory);
    if (actions_.deleteNetworkPorts)
        actions_.deleteNetworkPorts();
    if (registered)
        UnregisterUninstall();
    CRegistry::DeleteKey(keys.installed.c_str(), false, HKEY_LOCAL_MACHINE);
}

void CInstallRecords::EndRun(bool)
{
    if (!open_ || env_.RegistryKeys().installing.empty())
        return;
    open_ = false;
    CloseRun(HasRemovableInstall());
}

void CInstallRecords::CloseRun(bool keepInstallation)
{
    const CRegistryKeys& keys = env_.RegistryKeys();
    const bool registered = KeyExists(keys.installed);  // before the merge makes it
    journal_.MergeHistory(keys.installingHistory, keys.installedHistory);
    if (!keepInstallation)
        DropInstallation(registered);
    CRegistry::DeleteKey(keys.installing.c_str(), false, HKEY_LOCAL_MACHINE);
}

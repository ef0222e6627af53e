// The dispatch table and the handlers that hand their command on: to the
// wizard, the launcher, the copy engine or the install records.
#include "commands/cmd_operator.h"

#include "commands/registry_section.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "env/profile_file.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <cstdlib>

// Matched in this order; the first name that fits runs.
const CCmdOperator::Command CCmdOperator::kCommands[] = {
    {"CT_OPEN_DLG", &CCmdOperator::OpenDialog},
    {"CT_EXE_FILE_WAIT", &CCmdOperator::ExeFileWait},
    {"CT_EXE_FILE_NOWAIT", &CCmdOperator::ExeFileNoWait},
    {"CT_EXE_FILE_ACTIVE", &CCmdOperator::ExeFileActive},
    {"CT_EXE_AND_TERMINATE", &CCmdOperator::ExeAndTerminate},
    {"CT_RUNDLL", &CCmdOperator::Succeed},
    {"CT_RUNDLL_AND_TERMINATE", &CCmdOperator::Succeed},
    {"CT_OPEN_FILE_NOWAIT", &CCmdOperator::OpenFile},
    {"CT_OPEN_FILE_WAIT", &CCmdOperator::OpenFile},
    {"CT_OPEN_URL", &CCmdOperator::OpenUrl},
    {"CT_OPEN_BROWSE", &CCmdOperator::OpenBrowse},
    {"CT_APP_TERMINATE", &CCmdOperator::AppTerminate},
    {"CT_DLG_HELP", &CCmdOperator::Succeed},
    {"CT_DLG_BACK", &CCmdOperator::DialogBack},
    {"CT_DLG_CANCEL", &CCmdOperator::DialogCancel},
    {"CT_FIND_LOCAL_PRINTER", &CCmdOperator::FindLocalPrinter},
    {"CT_ADDREG", &CCmdOperator::AddRegistry},
    {"CT_DELREG", &CCmdOperator::DeleteRegistry},
    {"CT_COMMAND", &CCmdOperator::CommandSection},
    {"CT_PRINT_TEST_PAGE", &CCmdOperator::PrintTestPage},
    {"CT_PRINT_META_TEST_PAGE", &CCmdOperator::PrintMetaTestPage},
    {"CT_PRINT_PRN_TEST_PAGE", &CCmdOperator::PrintPrnTestPage},
    {"CT_DELETE_ALL", &CCmdOperator::DeleteAll},
    {"CT_REFRESH_SYSTEM", &CCmdOperator::RefreshSystem},
    {"CT_DIAGNOSIS", &CCmdOperator::Diagnosis},
    {"CT_START_PREVENT_PNP", &CCmdOperator::StartPreventPnP},
    {"CT_END_PREVENT_PNP", &CCmdOperator::EndPreventPnP},
    {"CT_COPY_FILE", &CCmdOperator::CopyFiles},
    {"CT_RUN_REMOTE_INSTALL", &CCmdOperator::RunRemoteInstall},
    {"CT_RMHW_DLG", &CCmdOperator::RemoveHardwareDialog},
    {"CT_REMOVE_DEV", &CCmdOperator::RemoveDevice},
    {"CT_VIEW_LICESNE", &CCmdOperator::Succeed},
    {"CT_DELETE_FILE", &CCmdOperator::DeleteFiles},
    {"CT_WRITE_ITEM_INFO", &CCmdOperator::WriteItemInfo},
    {"CT_OPEN_TEST_PAGE", &CCmdOperator::OpenTestPage},
    {"CT_INSTALL_UPDATE", &CCmdOperator::InstallUpdate},
    {"CT_CHANGE_LANG", &CCmdOperator::ChangeLanguage},
    {"CT_SET_REMOTE_INSTALL", &CCmdOperator::SetRemoteInstall},
    {"CT_CHECK_ITEM", &CCmdOperator::CheckItem},
    {"CT_DO_MODAL", &CCmdOperator::DoModal},
    {"CT_SET_INST_TYPE", &CCmdOperator::SetInstallType},
    {"CT_SET_SETUP_TYPE", &CCmdOperator::SetSetupType},
    {"CT_SHOW_TOGGLE", &CCmdOperator::ShowToggle},
    {"CT_OPEN_MANUAL", &CCmdOperator::OpenManual},
    {nullptr, nullptr},
};

// Shared by the table entries that are accepted without any action, such as CT_RUNDLL and
// CT_DLG_HELP. They give the same result as a type the table does not know.
bool CCmdOperator::Succeed(const CommandRecord&)
{
    return true;
}

// Wizard pages.

bool CCmdOperator::OpenDialog(const CommandRecord& record)
{
    return ui_.OpenPage(record.params[0]);
}

bool CCmdOperator::DialogBack(const CommandRecord&)
{
    return ui_.PreviousPage();
}

bool CCmdOperator::DoModal(const CommandRecord& record)
{
    // What the page returns is not looked at, so the command succeeds however the page was closed.
    ui_.RunModalPage(record.params[0]);
    return true;
}

// Succeeds whether or not the user confirms; declining simply leaves the run as it was. The true
// passed to Terminate marks an ending the user has confirmed.
bool CCmdOperator::DialogCancel(const CommandRecord&)
{
    if (ui_.ConfirmCancel())
        Terminate(true);
    return true;
}

// Ends the run without asking, unlike DialogCancel, and tells Terminate that no cancel was
// confirmed.
bool CCmdOperator::AppTerminate(const CommandRecord&)
{
    Terminate(false);
    return true;
}

bool CCmdOperator::ChangeLanguage(const CommandRecord& record)
{
    // The cast keeps the low 16 bits of the number, so 65537 would select language 1.
    return env_.SetLanguage(static_cast<uint16_t>(ProfileNumber(record.params[0])), true);
}

// Chooses between two texts by the number of loaded items: parameter 1 for exactly one item,
// parameter 2 for every other count.
bool CCmdOperator::CheckItem(const CommandRecord& record)
{
    const int items = records_->LoadedItemCount();
    // The message does not end the command: with no items parameter 2 still runs, just as it does
    // for two or more.
    if (items == 0)
        ui_.ShowMessageBox("There is no item to be installed!!!!", "", 0);
    return RunTextCommand(items == 1 ? record.params[0] : record.params[1]);
}

// Launching.

bool CCmdOperator::ExeFileWait(const CommandRecord& record)
{
    // CT_EXE_FILE_WAIT and CT_EXE_FILE_ACTIVE use the same launcher method and differ only in this
    // flag, so a change to that method touches both commands.
    return launcher_.ExeFileWait(record, true);
}

bool CCmdOperator::ExeFileActive(const CommandRecord& record)
{
    return launcher_.ExeFileWait(record, false);
}

bool CCmdOperator::ExeFileNoWait(const CommandRecord& record)
{
    return launcher_.ExeFileNoWait(record);
}

// The run ends only if the program was started. After a failed start the wizard stays open, and
// the command still reports success, so the result does not tell the two cases apart.
bool CCmdOperator::ExeAndTerminate(const CommandRecord& record)
{
    if (launcher_.StartProgram(record))
        Terminate(false);
    return true;
}

// Serves both CT_OPEN_FILE_NOWAIT and CT_OPEN_FILE_WAIT. The whole record is passed on, so its
// type still tells the launcher which of the two was given.
bool CCmdOperator::OpenFile(const CommandRecord& record)
{
    return launcher_.OpenFile(record);
}

bool CCmdOperator::OpenUrl(const CommandRecord& record)
{
    return launcher_.OpenUrl(record);
}

bool CCmdOperator::OpenBrowse(const CommandRecord& record)
{
    return launcher_.OpenBrowse(record);
}

bool CCmdOperator::OpenManual(const CommandRecord& record)
{
    return launcher_.OpenManual(record);
}

bool CCmdOperator::Diagnosis(const CommandRecord& record)
{
    return launcher_.Diagnosis(record);
}

bool CCmdOperator::RefreshSystem(const CommandRecord& record)
{
    return launcher_.RefreshSystem(record);
}

bool CCmdOperator::RemoveHardwareDialog(const CommandRecord& record)
{
    return launcher_.RemoveHardwareDialog(record);
}

bool CCmdOperator::FindLocalPrinter(const CommandRecord& record)
{
    // Picks the text to run by the device check: parameter 1 when a device is found, parameter 2
    // when not. The command's result is that of the chosen text.
    const bool connected = env_.Paths().CheckDevice(false);
    return RunTextCommand(connected ? record.params[0] : record.params[1]);
}

// Sections of the command file.

bool CCmdOperator::CommandSection(const CommandRecord& record)
{
    return RunCommandSection(record);
}

// Parameter 1 names the section. The history passed along is the copy engine's own, so registry
// changes and copied files are kept in one install history; a separate one here would split them.
bool CCmdOperator::AddRegistry(const CommandRecord& record)
{
    return AddRegistrySection(env_, record.params[0], copyFile_.History());
}

// Uses the same history as AddRegistry and the copy commands.
bool CCmdOperator::DeleteRegistry(const CommandRecord& record)
{
    return DeleteRegistrySection(env_, record.params[0], copyFile_.History());
}

bool CCmdOperator::CopyFiles(const CommandRecord& record)
{
    return copyFile_.CopyFileCommand(record);
}

bool CCmdOperator::DeleteFiles(const CommandRecord& record)
{
    return copyFile_.DeleteFileCommand(record);
}

// Install records and settings.

bool CCmdOperator::WriteItemInfo(const CommandRecord& record)
{
    // Goes through the port pointer, so the records given to SetInstallRecords take effect for the
    // next command without any change to the table.
    return records_->WriteItemInfo(record);
}

bool CCmdOperator::InstallUpdate(const CommandRecord& record)
{
    return records_->InstallUpdate(record);
}

bool CCmdOperator::DeleteAll(const CommandRecord& record)
{
    return records_->DeleteAll(record);
}

// The record is ignored: whatever the run needs must already be set in the object that
// RemoteInstall() returns.
bool CCmdOperator::RunRemoteInstall(const CommandRecord&)
{
    return remote_.Run();
}

bool CCmdOperator::SetRemoteInstall(const CommandRecord& record)
{
    // Any number other than 0 switches remote install on. "1" and "-1" do, while "0", an empty
    // text and a word such as "yes" read as 0 and switch it off.
    const std::string number(profile_text::TrimBlanks(record.params[0]));
    env_.SetRemoteInstall(std::strtol(number.c_str(), nullptr, 10) != 0);
    return true;
}

// Without an installing key nothing is written and the command still succeeds. The result of the
// write is not checked either. The type is stored as the text it was given.
bool CCmdOperator::SetInstallType(const CommandRecord& record)
{
    if (!InstallingKey().empty())
        CRegistry::SetValue(InstallingKey().c_str(), "Install_Type", record.params[0].c_str(),
                            HKEY_LOCAL_MACHINE);
    return true;
}

bool CCmdOperator::SetSetupType(const CommandRecord& record)
{
    const std::string type = UpperCase(record.params[0]);
    // Case does not matter: "install" gives 1, "Uninst" 2 and "reinst" 3. Any other text gives 0,
    // which is written like the rest and so replaces an earlier type.
    const uint32_t setupType = type == "INSTALL" ? 1 : type == "UNINST" ? 2 : type == "REINST" ? 3 : 0;
    // Setup_Type is stored as a number, unlike the text in Install_Type; the argument's type
    // selects the SetValue overload, so setupType must stay an integer.
    if (!InstallingKey().empty())
        CRegistry::SetValue(InstallingKey().c_str(), "Setup_Type", setupType, HKEY_LOCAL_MACHINE);
    return true;
}

// The command interpreter: every command of the configuration (a CT_ type
// and up to five texts) is dispatched here to its handler, run at once or
// posted to the wizard to run after the current message.
#pragma once

#include "commands/command_record.h"
#include "commands/copy_file.h"
#include "commands/install_records_port.h"
#include "commands/launcher.h"
#include "commands/remote_install.h"
#include "commands/system_test_page.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class CInstallEnv;
class CUiPort;

class CCmdOperator {
public:
    // The wizard's private messages that carry a posted command.
    static constexpr uint32_t kWmWizardRunCommand = 0x7F3;
    static constexpr uint32_t kWmWizardCancel = 0x7F7;

    CCmdOperator(CInstallEnv& env, CUiPort& ui);
    ~CCmdOperator();
    CCmdOperator(const CCmdOperator&) = delete;
    CCmdOperator& operator=(const CCmdOperator&) = delete;

    // A silent run posts nothing and shows nothing.
    void SetSilent(bool silent);
    // The start section of the configure file (its END_CMD ends the run).
    void SetStartSection(const std::string& section) { startSection_ = section; }
    // The item list and install records; until set, nothing is installed.
    void SetInstallRecords(CInstallRecordsPort& records) { records_ = &records; }
    // The system test page; until set, requests go to the spool folder.
    void SetSystemTestPage(CSystemTestPage& testPage) { testPage_ = &testPage; }
    CLauncher& Launcher() { return launcher_; }
    CRemoteInstall& RemoteInstall() { return remote_; }
    CCopyFile& CopyEngine() { return copyFile_; }

    // Runs the command on the calling thread; the handler's result. A null
    // record fails; an unknown type succeeds.
    bool Dispatch(const CommandRecord* record);
    bool Dispatch(const CommandRecord& record) { return Dispatch(&record); }

    // Builds a record (null texts are empty) and dispatches it at once; an
    // empty type fails without dispatching.
    bool RunCommand(const char* type, const char* param1 = nullptr, const char* param2 = nullptr,
                    const char* param3 = nullptr, const char* param4 = nullptr,
                    const char* param5 = nullptr);

    // Queues a record and posts a message to the wizard, whose handler
    // runs it with RunPostedCommand (or takes it with TakePostedCommand).
    // Records run in the order they were posted.
    void PostCommand(const char* type, const char* param1 = nullptr, const char* param2 = nullptr,
                     const char* param3 = nullptr, const char* param4 = nullptr,
                     const char* param5 = nullptr);
    void PostCommand(const CommandRecord& record, uint32_t message);
    bool TakePostedCommand(CommandRecord& record);
    // False when nothing was posted, else the command's result.
    bool RunPostedCommand();

    // CT_COMMAND: every line of the command section named by parameter 1.
    bool RunCommandSection(const CommandRecord& record);
    // The end-of-run command sections, chosen by END_CMD or the setup type.
    void RunEndCommands();
    // False for a launching command whose program or document is missing.
    bool CheckCommandTarget(const CommandRecord& record) const;

private:
    using Handler = bool (CCmdOperator::*)(const CommandRecord&);
    struct Command {
        const char* name;
        Handler handler;
    };
    static const Command kCommands[];

    bool RunCommandLine(const std::string& line);
    bool RunTextCommand(const std::string& target);
    void Terminate(bool confirmedCancel);
    std::string InstallingKey() const;

    bool Succeed(const CommandRecord& record);
    bool OpenDialog(const CommandRecord& record);
    bool ExeFileWait(const CommandRecord& record);
    bool ExeFileNoWait(const CommandRecord& record);
    bool ExeFileActive(const CommandRecord& record);
    bool ExeAndTerminate(const CommandRecord& record);
    bool OpenFile(const CommandRecord& record);
    bool OpenUrl(const CommandRecord& record);
    bool OpenBrowse(const CommandRecord& record);
    bool AppTerminate(const CommandRecord& record);
    bool DialogBack(const CommandRecord& record);
    bool DialogCancel(const CommandRecord& record);
    bool FindLocalPrinter(const CommandRecord& record);
    bool AddRegistry(const CommandRecord& record);
    bool DeleteRegistry(const CommandRecord& record);
    bool CommandSection(const CommandRecord& record);
    bool PrintTestPage(const CommandRecord& record);
    bool PrintMetaTestPage(const CommandRecord& record);
    bool PrintPrnTestPage(const CommandRecord& record);
    bool DeleteAll(const CommandRecord& record);
    bool RefreshSystem(const CommandRecord& record);
    bool Diagnosis(const CommandRecord& record);
    bool StartPreventPnP(const CommandRecord& record);
    bool EndPreventPnP(const CommandRecord& record);
    bool CopyFiles(const CommandRecord& record);
    bool RunRemoteInstall(const CommandRecord& record);
    bool RemoveHardwareDialog(const CommandRecord& record);
    bool RemoveDevice(const CommandRecord& record);
    bool DeleteFiles(const CommandRecord& record);
    bool WriteItemInfo(const CommandRecord& record);
    bool OpenTestPage(const CommandRecord& record);
    bool InstallUpdate(const CommandRecord& record);
    bool ChangeLanguage(const CommandRecord& record);
    bool SetRemoteInstall(const CommandRecord& record);
    bool CheckItem(const CommandRecord& record);
    bool DoModal(const CommandRecord& record);
    bool SetInstallType(const CommandRecord& record);
    bool SetSetupType(const CommandRecord& record);
    bool ShowToggle(const CommandRecord& record);
    bool OpenManual(const CommandRecord& record);

    bool PrintSystemTestPage(const std::string& printer);

    CInstallEnv& env_;
    CUiPort& ui_;
    bool silent_ = false;
    std::string startSection_;
    CNoInstallRecords noRecords_;
    CInstallRecordsPort* records_;
    CSpoolFolderTestPage spoolTestPage_;
    CSystemTestPage* testPage_;
    CLauncher launcher_;
    CCopyFile copyFile_;
    CRemoteInstall remote_;
    std::mutex postedMutex_;
    std::deque<CommandRecord> posted_;
};

// The setup program's application object: it owns everything of one run
// (the log, the environment, the item list, the command interpreter, the
// install records) and takes the run from start-up to its end. This build
// has no wizard, so a run without /S stops where the wizard would be made;
// a silent run (/S) installs, repairs or removes the product on its own.
#pragma once

#include "app/exit_status.h"
#include "app/install_worker.h"
#include "app/records_wiring.h"
#include "app/setup_switches.h"
#include "app/start_mode.h"
#include "commands/cmd_operator.h"
#include "commands/shortcuts.h"
#include "env/install_env.h"
#include "items/item.h"
#include "log/log.h"
#include "machine/named_mutex.h"
#include "records/install_records.h"
#include "ui/ui_port.h"

#include <atomic>
#include <string>
#include <vector>

class CSetupApp {
public:
    CSetupApp();
    CSetupApp(const CSetupApp&) = delete;
    CSetupApp& operator=(const CSetupApp&) = delete;

    // Start-up up to the point where the wizard would take over, and the
    // silent run. `programPath` is the program's path in Windows form;
    // the package's files are found beside it. Returns the exit status.
    int InitInstance(const std::string& programPath, const std::string& commandLine);
    // The end of the run; returns `status`.
    int ExitInstance(int status);

    // Set from another thread (a signal) to stop a silent run before the
    // next item; the run is then rolled back.
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // The run's description under the installing key; nothing with MAIN_ONLY.
    void WriteProgramInfo(bool withModel);
    // Chooses the start section of the configure file for a requested mode
    // and records the resulting mode as Setup_Type; kStartInvalid when the
    // file has none that fits.
    StartMode ChooseStartSection(StartMode requested);

    StartMode GetStartMode() const { return startMode_; }
    const std::string& StartSection() const { return startSection_; }
    bool IsSilent() const { return switches_.silent; }
    CInstallEnv& Env() { return env_; }
    CItem& Items() { return items_; }
    CInstallRecords& Records() { return records_; }
    CLog& Log() { return log_; }

private:
    void ApplySwitches();
    // Dest_Dir of the installed key: false when the product is not installed.
    bool ReadInstalledDestination(std::string& directory) const;
    bool CheckAdministrator();
    void WriteSetupType(StartMode mode) const;
    // The records' end of the run (see CInstallRecords::EndRun).
    void EndRun(bool cancelled);

    // The silent run.
    int RunSilent();
    int SilentInstall();
    int SilentUninstall();
    bool LoadItems();
    bool CopyFilesOfCopyList();
    void ApplyCommandLinePort();
    std::vector<InstallItemResult> RunItems(bool installedOnly);

    CLog log_;
    CNullUiPort ui_;
    CInstallEnv env_;
    CCmdOperator commands_;
    CItem items_;
    CInstallRecords records_;
    CAppInstallRecords recordsPort_;
    CShortcuts shortcuts_;
    machine::NamedMutex mutex_;
    SetupSwitches switches_;
    StartMode startMode_ = kStartInvalid;
    std::string startSection_;
    const std::atomic<bool>* cancel_ = nullptr;
    bool runOpen_ = false;     // this run may have written its installing key
};

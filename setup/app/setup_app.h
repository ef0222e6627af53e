// The setup program's application object: it owns everything of one run
// (the log, the environment, the item list, the command interpreter, the
// install records) and takes the run from start-up to its end. A silent run
// (/S) installs, repairs or removes the product on its own; any other run
// goes on in the wizard that the program sets (SetWizardRunner). Without a
// wizard (no display) the run goes through the start-up steps that need no
// window and ends where the first page would show.
#pragma once

#include "app/exit_status.h"
#include "app/install_run.h"
#include "app/install_worker.h"
#include "app/pnp_thread.h"
#include "app/records_wiring.h"
#include "app/setup_switches.h"
#include "app/start_mode.h"
#include "commands/cmd_operator.h"
#include "commands/shortcuts.h"
#include "env/install_env.h"
#include "items/item.h"
#include "log/log.h"
#include "machine/named_mutex.h"
#include "printers/my_printer.h"
#include "printers/network_printer.h"
#include "records/install_records.h"
#include "ui/forwarding_ui_port.h"

#include <functional>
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

    // Asks a running instance, found by its window class name, to come to
    // the front; true when it answered. Without one a second start only
    // ends.
    using InstanceActivator = std::function<bool(const std::string& windowClassName)>;
    void SetInstanceActivator(InstanceActivator activator) { activator_ = std::move(activator); }
    // "<program> Installer Program": the single-instance lock's name and
    // the wizard's window class name.
    std::string WindowClassName() const { return env_.Model().programName + " Installer Program"; }

    // Runs the wizard of a run without /S; its result is the exit status.
    using WizardRunner = std::function<int(CSetupApp&)>;
    void SetWizardRunner(WizardRunner runner) { wizardRunner_ = std::move(runner); }
    // Where the messages of the start-up steps before the wizard (the
    // system requirement) go in a run that will show the wizard: a
    // message box of the display, since no wizard window exists yet.
    void SetStartMessagePort(CUiPort* port) { startMessagePort_ = port; }
    // The start-up steps of a wizard run once a window can show messages:
    // the items, the start section, the pre-installer (`betweenWaits` keeps
    // the windows answering while it runs), the plug-and-play thread, the
    // run's description. Any status but kExitSuccess ends the run with it.
    int PrepareWizard(const std::function<void()>& betweenWaits);

    // The run's description under the installing key; nothing with MAIN_ONLY.
    void WriteProgramInfo(bool withModel);
    // Chooses the start section of the configure file for a requested mode
    // and records the resulting mode as Setup_Type; kStartInvalid when the
    // file has none that fits.
    StartMode ChooseStartSection(StartMode requested);

    // The plug-and-play helper threads (pnp_thread.h). Starting succeeds
    // without a thread on systems without a new-hardware wizard; a failure
    // is logged. Stopping waits until the thread has ended.
    bool StartCompressPnpThread();
    bool StopCompressPnpThread();
    bool StartActivePnpThread();
    bool StopActivePnpThread();

    // Calls the pre-installer helper with the run's command text on a
    // thread of its own and waits until it returns, calling `betweenWaits`
    // every 100 ms meanwhile: the wizard pumps its window messages there.
    void CallPreInstaller(const std::function<void()>& betweenWaits);
    // "/P <data file> /S <source> /D <destination> /R <installing history
    // key> /L <language directory> /A <language abbreviation>".
    std::string PreInstallerCommand() const;

    StartMode GetStartMode() const { return startMode_; }
    const std::string& StartSection() const { return startSection_; }
    bool IsSilent() const { return switches_.silent; }
    CInstallEnv& Env() { return env_; }
    CItem& Items() { return items_; }
    CInstallRecords& Records() { return records_; }
    CMyPrinter& Printers() { return printers_; }
    CNetworkPrinter& Network() { return network_; }
    // The steps of the installation run that the silent run and the
    // wizard's pages share.
    CInstallRun& InstallRun() { return run_; }
    CLog& Log() { return log_; }
    CCmdOperator& Commands() { return commands_; }
    // The port the core talks through; the wizard becomes its target.
    CForwardingUiPort& UiPort() { return ui_; }

private:
    void ApplySwitches();
    // Dest_Dir of the installed key: false when the product is not installed.
    bool ReadInstalledDestination(std::string& directory) const;
    bool CheckAdministrator();
    void WriteSetupType(StartMode mode) const;
    // The end of the run (see CInstallRecords::EndRun); a cancelled
    // installation first takes back its items (CInstallRun::TakeBackItems).
    void EndRun(bool cancelled);
    // The user or a stop signal cancelled the run.
    bool Cancelled() const;

    // A run without /S where no display is there for the wizard.
    int RunWithoutWizard();
    bool StartPnpThread(CPnpThread& thread, const char* failureText);
    // CT_INSTALL_UPDATE's device step: with the printer connected, refresh
    // the system's devices and wait while it installs them; false when no
    // printer is connected.
    bool SettleConnectedDevice();

    // The silent run.
    int RunSilent();
    int SilentInstall();
    int SilentUninstall();
    bool LoadItems();
    bool CopyFilesOfCopyList();
    void ApplyCommandLinePort();
    // The printer steps of CT_INSTALL_UPDATE: default printer, shares,
    // device refresh, ports, names.
    void ApplyDeviceSettings();
    CPrinterLinks PrinterLinks();
    std::vector<InstallItemResult> RunItems(bool installedOnly);

    CLog log_;
    CForwardingUiPort ui_;
    CInstallEnv env_;
    CCmdOperator commands_;
    CItem items_;
    CMyPrinter printers_;
    CNetworkPrinter network_;
    CPrinterLinks printerLinks_;
    CInstallRecords records_;
    CAppInstallRecords recordsPort_;
    CShortcuts shortcuts_;
    CInstallRun run_{env_, items_, records_, commands_, printers_};
    machine::NamedMutex mutex_;
    SetupSwitches switches_;
    StartMode startMode_ = kStartInvalid;
    std::string startSection_;
    WizardRunner wizardRunner_;
    CUiPort* startMessagePort_ = nullptr;
    InstanceActivator activator_;
    // Declared after the environment, whose helper bridge they call: they
    // end before the bridge is released.
    CPnpThread compressPnp_{[this] { env_.Bridge().RemoveHardwareWizardDialog(); }};
    CPnpThread activePnp_{[this] { env_.Bridge().MySetForegroundNHWdDialog(); }};
};

/*
 * Takes one run of the setup program from start-up to its end. The constructor joins the
 * subsystems with callbacks; InitInstance then reads the package, takes the single-instance lock,
 * opens the records and passes control to the silent run, the wizard or the short path without a
 * display. ChooseStartSection settles which mode the configure file can serve, and the mode and
 * the run's description go under the installing registry key. Endings from several places meet in
 * EndRun, which acts only while the records are open.
 */
#include "app/setup_app.h"

#include "commands/file_primitives.h"
#include "device/device_threads.h"
#include "env/platform.h"
#include "items/system_requirement.h"
#include "machine/administrator.h"
#include "machine/cancel.h"
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"
#include "registry/registry.h"

#include <cctype>
#include <cstdio>

namespace {

// The value Windows itself uses for a CD-ROM drive type.
constexpr unsigned kDriveCdRom = 5;

// The start sections to try for a request, most wanted first.
struct StartChoice {
    const char* section;
    // The mode the run takes on when this section is found. It can differ from the request: an
    // uninstall may fall through to a reinstall.
    StartMode mode;
};

// Each list ends with INSTALL_START_INFO, so a file that has only this section turns any request
// into an installation.
std::vector<StartChoice> StartChoicesFor(StartMode requested, bool fromCdRom)
{
    switch (requested) {
    case kStartReinstall:
        return {{fromCdRom ? "REINST_START_INFO_CD" : "REINST_START_INFO_LOCAL", kStartReinstallSource},
                {"REINST_START_INFO", kStartReinstall},
                {"UNINST_START_INFO", kStartUninstall},
                {"INSTALL_START_INFO", kStartInstall}};
    case kStartUninstall:
        return {{"UNINST_START_INFO", kStartUninstall},
                {"REINST_START_INFO", kStartReinstall},
                fromCdRom ? StartChoice{"REINST_START_INFO_CD", kStartReinstallSource}
                          : StartChoice{"REINST_START_INFO_LOCAL", kStartReinstallLocal},
                {"INSTALL_START_INFO", kStartInstall}};
    case kStartDeleteAll:
        return {{"DELETEALL_START_INFO", kStartDeleteAll},
                {"REINST_START_INFO", kStartReinstall},
                {"UNINST_START_INFO", kStartUninstall},
                {"INSTALL_START_INFO", kStartInstall}};
    default: return {{"INSTALL_START_INFO", kStartInstall}};
    }
}

}  // namespace

// Members are built in the order of their declaration, which puts each object after those it is
// handed here. The body then closes the circles that constructor arguments cannot, such as
// commands_ needing recordsPort_, which is built later. The callbacks capture this object's
// address, so it must stay where it is.
CSetupApp::CSetupApp()
    : env_(log_, ui_),
      commands_(env_, ui_),
      items_(env_),
      printers_(env_),
      network_(env_, ui_, printers_),
      records_(env_, ItemQueriesOf(items_), RecordsActionsOf(commands_, network_), MachineFileUndoOps()),
      recordsPort_(items_, records_),
      shortcuts_(env_, recordsPort_)
{
    commands_.SetInstallRecords(recordsPort_);
    // Sends the interpreter's end of a run through this class, so a cancelled run takes back its
    // items there too. EndRun calls records_ directly and not the port, so the two do not call
    // each other in a circle.
    recordsPort_.SetRunEnding([this](bool cancelled) { EndRun(cancelled); });
    recordsPort_.SetInstallUpdateSteps(
        {[this]() { shortcuts_.CreateShortcuts(); }, [this]() { ApplyDeviceSettings(); }});
    // Kept in a member because network_ is given the address of the links, not a value.
    printerLinks_ = PrinterLinks();
    printers_.SetLinks(printerLinks_);
    network_.SetLinks(&printerLinks_);
    network_.SetCommandRunner([this](const CommandRecord& record) { return commands_.Dispatch(record); });
    items_.SetPrinterList(&printers_);
    env_.SetPortQuery([this](const std::string& name) { return printers_.PortExists(name); });
    env_.SetLanguageListeners({}, [this]() { network_.LoadCommonMessages(); });
    CItemLinks links = ItemLinksOf(commands_);
    links.writeCopySection = [this](const std::string& section) {
        return commands_.CopyEngine().WriteCopySection(section);
    };
    links.writeShortcutRecord = [this](const std::string& section) {
        return shortcuts_.WriteShortcutRecord(section);
    };
    items_.SetLinks(std::move(links));
}

int CSetupApp::InitInstance(const std::string& programPath, const std::string& commandLine)
{
    // Reading the package changes nothing: until this start holds the
    // single-instance lock, another one may be running.
    if (!env_.Initialize(programPath)) {
        log_.Write("Initilize global variable fail");
        return kExitStartupFailed;
    }
    // The lock's name contains the program name, so packages of differently named programs do not
    // shut each other out.
    const std::string mutexName = WindowClassName();
    if (mutex_.Acquire(mutexName) == machine::kAlreadyExists) {
        // A second start ends at once: the first one, when its wizard is
        // there, comes to the front instead.
        if (activator_ && activator_(mutexName))
            log_.Write("The installer is already running");
        else
            log_.Write("There is a previous running instance of this application, so it is terminated.");
        return kExitAnotherInstance;
    }
    if (!CheckAdministrator())
        return kExitNotAdministrator;
    // Comes after the lock and the administrator check, so a start refused by either leaves the
    // pending operations alone.
    machine::RunPendingOperations();
    network_.LoadCommonMessages();
    printers_.RememberStartDefault();
    // Only the one instance may end a run that an earlier one left.
    // A destination that cannot be made now is made by the first copy
    // into it, or chosen anew on the destination page.
    if (!records_.OpenRun())
        log_.Write("Create destination directory fail: %s", env_.Paths().destinationDir.c_str());

    log_.Write("Parameter : %s", commandLine.c_str());
    switches_ = ParseSetupSwitches(commandLine);
    ApplySwitches();
    // Only the request so far; ChooseStartSection replaces it with the mode whose section it
    // finds.
    startMode_ = switches_.requestedMode;
    if (!switches_.silent && wizardRunner_ && startMessagePort_)
        ui_.SetTarget(startMessagePort_);  // until the wizard takes the port over

    std::string installedDestination;
    // Only a first installation has to meet the requirement. A Dest_Dir under the installed key,
    // or a request to repair or remove, skips the check; the directory read here serves for
    // nothing else.
    if (startMode_ == kStartInstall && !ReadInstalledDestination(installedDestination) &&
        !CSystemRequirement(env_, ui_).CheckSystemRequirement(env_.Options().usbOnly)) {
        log_.Write("This system could not satisfy the installer Minimum Requirement!");
        return kExitRequirementNotMet;
    }
    // Tested before the wizard, so /S runs silently even when a wizard runner is set.
    if (switches_.silent)
        return RunSilent();
    if (!wizardRunner_)
        return RunWithoutWizard();
    // The system installs the devices it found first (at most a minute).
    WaitForPendingInstalls(CAPIFunction(), env_.Bridge(), false);
    return wizardRunner_(*this);
}

// Without a display: the steps of the wizard's start-up that need no
// window; the run then ends as one whose user cancels at the first page.
int CSetupApp::RunWithoutWizard()
{
    // No section is chosen on this path, so this is still the mode asked for on the command line.
    if (startMode_ == kStartInstall) {
        CallPreInstaller({});  // no window messages to pump without the wizard
        if (env_.Options().deviceInstall)
            StartCompressPnpThread();
    }
    std::fputs("setup: no display for the wizard; start it with /S for a silent run\n", stderr);
    return kExitInvalidParameter;
}

int CSetupApp::ExitInstance(int status)
{
    // A run that stopped before its end leaves no installing key behind; a
    // cancelled one keeps nothing of its own.
    EndRun(status == kExitCancelled);
    log_.Write("End of installation");
    // Released only after EndRun, so a new start cannot open a run while this one is still closing
    // its records.
    mutex_.Release();
    if (env_.Options().deviceInstall) {
        StopCompressPnpThread();
        StopActivePnpThread();
    }
    return status;
}

// The one end of a run: CT_APP_TERMINATE, a confirmed cancel, the end of
// a silent run and a stop signal all come here.
void CSetupApp::EndRun(bool cancelled)
{
    if (!records_.RunOpen())
        return;  // ended already, or never opened
    // A cancel request counts even when the caller reports a normal end: ExitInstance with a
    // success status still ends the run as cancelled if a stop signal came.
    cancelled = cancelled || Cancelled();
    // The items are taken back while the records are still open; the call after this closes them.
    if (cancelled)
        run_.TakeBackItems();
    records_.EndRun(cancelled);
}

bool CSetupApp::Cancelled() const
{
    return machine::CancelRequested() || run_.Cancelled();
}

bool CSetupApp::CheckAdministrator()
{
    uint32_t code = 0;
    uint32_t family = 0;
    GetPlatformCode(code, family);
    // Passes when any one of these holds: no device is installed, the system is of the Windows 9x
    // family, or the user is an administrator.
    if (!env_.Options().deviceInstall || family == kFamilyWindows9x || machine::IsAdministrator())
        return true;
    std::string text;
    // The package decides by this text whether the rule applies: without it, the start goes on.
    if (!env_.DataProfile().GetString("SYSTEM_REQUIREMENT", "MSG_IS_NOT_ADMIN", text))
        return true;
    ui_.ShowMessageBox(text, env_.Model().programName, 0);
    // InitInstance gives ui_ its start-up target only later, so the text goes to the error output
    // as well.
    std::fprintf(stderr, "setup: %s\n", text.c_str());
    return false;
}

void CSetupApp::ApplySwitches()
{
    if (switches_.hasDestination)
        env_.Paths().SetDestination(switches_.destination);
    if (switches_.hasLanguage)
        env_.SetLanguage(switches_.languageId, false);
    if (switches_.hasPort) {
        env_.Paths().SetPort(switches_.port);
        // Tells a port given on the command line from one that is merely preset.
        env_.Paths().portKnown = true;
    }
}

bool CSetupApp::ReadInstalledDestination(std::string& directory) const
{
    char buffer[CInstallEnv::kPathSize] = {};
    // Zero means the value was found. On any other result `directory` keeps what it held.
    if (CRegistry::GetValue(env_.RegistryKeys().installed.c_str(), "Dest_Dir", buffer,
                            HKEY_LOCAL_MACHINE, sizeof buffer) != 0)
        return false;
    directory = buffer;
    return true;
}

void CSetupApp::WriteSetupType(StartMode mode) const
{
    // The enumerator's number is what gets stored, so renumbering StartMode would change the
    // meaning of values already in the registry.
    CRegistry::SetValue(env_.RegistryKeys().installing.c_str(), "Setup_Type",
                        static_cast<uint32_t>(mode), HKEY_LOCAL_MACHINE);
}

void CSetupApp::WriteProgramInfo(bool withModel)
{
    if (env_.Options().mainOnly)
        return;
    // Points into the key name held by env_, so the registry keys must not change while this
    // method runs.
    const char* key = env_.RegistryKeys().installing.c_str();
    const auto text = [key](const char* name, const std::string& value) {
        CRegistry::SetValue(key, name, value.c_str(), HKEY_LOCAL_MACHINE);
    };
    const CInstallPaths& paths = env_.Paths();
    if (withModel) {
        const CModelInfo& model = env_.Model();
        text("MFG", model.manufacturer);
        text("MDL", model.model);
        text("VIDPID", model.vidPid);
        text("Printer_Port", paths.port);
        text("Program_Name", model.programName);
    }
    const CLanguageInfo& language = env_.Language();
    CRegistry::SetValue(key, "LangCode", static_cast<uint32_t>(language.orgId), HKEY_LOCAL_MACHINE);
    text("LangAbbr", language.orgAbbreviation);
    text("Dest_Dir", paths.destinationDir);
    text("Win_Dir", env_.SystemDirs().windows);
    text("Temp_Dir", env_.SystemDirs().temp);
    text("STR_FILE", env_.StringFilePath());
    uint32_t code = 0;
    uint32_t family = 0;
    GetPlatformCode(code, family);
    // Every family other than 9x and NT4 is written as 3, an unknown one included.
    const uint32_t osVersion = family == kFamilyWindows9x ? 1 : family == kFamilyNT4 ? 2 : 3;
    CRegistry::SetValue(key, "OS_Ver", osVersion, HKEY_LOCAL_MACHINE);
}

StartMode CSetupApp::ChooseStartSection(StartMode requested)
{
    // An install request over a removable installation is treated as a possible repeat; a
    // reinstall request is looked up regardless.
    if ((items_.HasRemovableInstall() && requested == kStartInstall) || requested == kStartReinstall) {
        uint32_t languageCode = 0;
        // Only the presence of LangCode matters here; the number read is not used.
        if (CRegistry::GetValue(env_.RegistryKeys().installed.c_str(), "LangCode", &languageCode,
                                HKEY_LOCAL_MACHINE, sizeof languageCode) == 0) {
            env_.Paths().alreadyInstalled = true;
            // With LangCode found, an install request becomes a reinstall and the REINST sections
            // are tried first. A network installation stays an install, yet is still marked as
            // already installed.
            if (requested == kStartInstall && !env_.Options().network)
                requested = kStartReinstall;
        }
    }
    const std::string& sourceDir = env_.SourceDir();
    // A source without a drive letter, such as a network share path, has no drive to ask and
    // counts as local. The cast is needed because isalpha is undefined for negative characters.
    const bool fromCdRom = !sourceDir.empty() && std::isalpha(static_cast<unsigned char>(sourceDir[0])) &&
                           machine::DriveType(sourceDir[0]) == kDriveCdRom;
    startSection_.clear();
    StartMode chosen = kStartInvalid;
    for (const StartChoice& choice : StartChoicesFor(requested, fromCdRom)) {
        if (env_.ConfigureProfile().FindPlatformSection(choice.section, startSection_)) {
            chosen = choice.mode;
            break;
        }
        // Drops whatever a failed search may have left, so that no stale name reaches the log or
        // the next try.
        startSection_.clear();
    }
    if (chosen == kStartInvalid) {
        log_.Write("Start Section is [%s]", startSection_.c_str());
        return kStartInvalid;
    }
    // From here the mode found replaces the one requested, so callers have to go on with the
    // returned value. When nothing fitted, Setup_Type and startMode_ stay as they were.
    WriteSetupType(chosen);
    startMode_ = chosen;
    if (chosen == kStartInstall && env_.Options().zeru) {
        // An optional variant: INSTALL_START_INFO becomes INSTALL_START_INFO.ZERU only if the file
        // has that section. It is settled before the interpreter is given the name.
        const std::string zeruSection = startSection_ + ".ZERU";
        if (env_.ConfigureProfile().HasSection(zeruSection))
            startSection_ = zeruSection;
    }
    commands_.SetStartSection(startSection_);
    log_.Write("Start Section is [%s]", startSection_.c_str());
    return chosen;
}

CPrinterLinks CSetupApp::PrinterLinks()
{
    CPrinterLinks links;
    const auto journal = [this](HistoryKind kind) {
        // The kind is captured by value because the outer call's parameter is gone by the time the
        // callback runs.
        return [this, kind](const std::string& name) { return records_.Journal().AddHistoryEntry(name, kind); };
    };
    links.printerAdded = journal(HistoryKind::Printer);
    links.driverAdded = journal(HistoryKind::PrinterDriver);
    links.portAdded = journal(HistoryKind::Port);
    // Records the name of the default printer that is being replaced, not that of the new one.
    links.defaultChanging = [this](const std::string& previous) {
        return records_.Journal().AddHistoryEntry(previous, HistoryKind::DefaultPrinter);
    };
    links.copyFile = [this](const std::string& source, const std::string& destination) {
        return CopyOneFile(source, destination, &records_.Journal());
    };
    links.copyDirectory = [this](const std::string& source, const std::string& destination) {
        return CopyDirectory(source, destination, true, &records_.Journal());
    };
    return links;
}

void CSetupApp::ApplyDeviceSettings()
{
    const CInstallOptions& options = env_.Options();
    if (!options.deviceInstall)
        return;
    const bool applyPrinters = !options.autoPrinterCommand && env_.Paths().printerInstalled;
    if (applyPrinters) {
        printers_.ApplyDefault(false);
        printers_.ApplyShares();
    }
    // The device step stands first so that it runs even when no printer was installed; with the
    // operands swapped, its refresh and wait would be skipped then.
    if (SettleConnectedDevice() && env_.Paths().printerInstalled)
        printers_.RunDiagnosis();
    if (applyPrinters) {
        // Ports and names follow once the device step has returned, and the default printer is
        // applied a second time after the names.
        printers_.ApplyPorts();
        printers_.ApplyNames();
        printers_.ApplyDefault(true);
    }
    // Reached by every device installation, including one that skipped the printer steps.
    printers_.RestoreSourcePath();
}

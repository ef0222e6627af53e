/*
 * Turns command records into started programs, opened documents and calls to the bridge library.
 * Program commands share one path: expand and resolve the name, start the process, then either
 * leave it to be reaped or disable the wizard and hand the wait to a detached thread. That thread
 * posts the message that enables the wizard again, through a link it shares with the launcher.
 * Failures appear as a warning box or, in a silent run, as a log entry; several commands still
 * report true after such a failure, since the warning has dealt with it.
 */
#include "commands/launcher.h"

#include "env/install_env.h"
#include "env/platform.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/launch.h"
#include "profile/text.h"
#include "ui/ui_port.h"

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t kWarningIcon = 0x30;  // the system's MB_ICONWARNING
constexpr uint32_t kPlatformNT3 = 11;
constexpr uint32_t kPlatformNT4 = 12;
constexpr const char* kOutOfMemoryText = "The system is out of memory or resources.";
constexpr const char* kNoAssociationText = "There is no association for the specified file type.";

// The wizard as the waiting threads reach it: the port, until the
// launcher goes and cuts the link. A post does not wait for the wizard
// thread, so holding the lock while posting cannot stall it.
struct WizardLink {
    std::mutex mutex;
    // Read and written under the mutex once threads are running; null means that the launcher is
    // gone and nothing may be posted.
    CUiPort* ui = nullptr;
};

// The directory of a program file: its path without blanks and quotes
// around it, up to the last backslash; empty when there is none.
std::string DirectoryOf(const std::string& path)
{
    // Quotes must go before the cut, or the directory would begin with one: "C:\Tools\run.exe" in
    // quotes gives C:\Tools.
    const std::string trimmed(profile_text::Trim(path, " \t\"", " \t\""));
    const size_t slash = trimmed.find_last_of('\\');
    return slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
}

// The text of a warning box: the system's text for the error.
std::string ErrorText(uint32_t code)
{
    if (code == machine::kNoAssociation)
        return kNoAssociationText;
    std::string text = machine::ErrorMessageText(code);
    // A code without a system text still gives the user something to report, such as "Error
    // 1234.".
    return text.empty() ? "Error " + std::to_string(code) + "." : text;
}

}  // namespace

struct CLauncher::State {
    State(CInstallEnv& environment, CUiPort& port)
        : env(environment), ui(port), link(std::make_shared<WizardLink>())
    {
        link->ui = &port;
    }

    CInstallEnv& env;
    CUiPort& ui;
    bool silent = false;
    std::function<std::string()> defaultPrinterName;
    std::function<std::string()> firstFoundPrinterName;
    // Shared with each waiting thread, so the mutex outlives this state for as long as a thread
    // may still lock it.
    std::shared_ptr<WizardLink> link;

    CLog& Log() const { return env.Log(); }

    // A start or open that failed: a warning box, or a log entry in a
    // silent run.
    void Warn(uint32_t code, const std::string& caption) const
    {
        // The caption is passed as an argument, not as the format, because a file name may contain
        // percent signs.
        if (silent)
            Log().WriteError(code, "%s", caption.c_str());
        else
            ui.ShowMessageBox(ErrorText(code), caption, kWarningIcon);
    }

    // The common start of the program commands: Param1 the program, Param2
    // its parameters, run in the program's own directory.
    std::optional<machine::ProcessId> StartConfigured(const CommandRecord& record) const
    {
        // A name that does not resolve ends the command here without a warning; only a failed
        // start is shown.
        const std::string program = env.ResolveFileName(env.ExpandMacros(record.params[0]), true);
        if (program.empty())
            return std::nullopt;
        // Macros are expanded before the split, so text that a macro brings in is divided into
        // arguments as well.
        const std::vector<std::string> arguments =
            machine::SplitCommandLine(env.ExpandMacros(record.params[1]));
        machine::ProcessId process = 0;
        if (const uint32_t code = machine::StartProgram(program, arguments, DirectoryOf(program), process)) {
            Warn(code, program);
            return std::nullopt;
        }
        return process;
    }

    // Disables the wizard until the program ends, or until the run is
    // cancelled, which stops the program; a silent run only reaps it.
    void WaitFor(machine::ProcessId process, bool bringToFront) const
    {
        if (silent) {
            machine::ReapWhenEnded(process);
            return;
        }
        // Does not block: the method returns while the program runs. The wizard is disabled before
        // the thread exists, so the enabling message of a program that ends at once cannot arrive
        // ahead of the disabling.
        ui.EnableWizard(false, false);
        try {
            std::thread([link = link, process, bringToFront] {
                machine::WaitForProcessUnlessCancelled(process);
                // Locked only after the wait, so the destructor never has to sit out a running
                // program. The pointer is tested under the lock because the launcher may have gone
                // meanwhile.
                std::lock_guard<std::mutex> lock(link->mutex);
                if (link->ui)
                    link->ui->PostToWizard(kWmWizardEnable, bringToFront ? 1 : 0, {});
            }).detach();
        } catch (const std::system_error&) {
            // No thread to wait with: the wizard must not stay disabled.
            ui.EnableWizard(true, bringToFront);
            machine::ReapWhenEnded(process);
        }
    }

    // Opens a document or folder; a failure shows the warning.
    bool OpenWarned(const std::string& target, const std::string& caption) const
    {
        const uint32_t code = machine::OpenDocument(target);
        if (code != machine::kSuccess)
            Warn(code, caption);
        return code == machine::kSuccess;
    }
};

CLauncher::CLauncher(CInstallEnv& env, CUiPort& ui) : state_(std::make_unique<State>(env, ui)) {}

CLauncher::~CLauncher()
{
    // Once the lock is held no thread is in the middle of a post, and later ones find null. The
    // lock is released at the end of this body, before the state and its share of the link are
    // destroyed.
    std::lock_guard<std::mutex> lock(state_->link->mutex);
    state_->link->ui = nullptr;
}

void CLauncher::SetSilent(bool silent) { state_->silent = silent; }

void CLauncher::SetPrinterNames(std::function<std::string()> defaultPrinterName,
                                std::function<std::string()> firstFoundPrinterName)
{
    state_->defaultPrinterName = std::move(defaultPrinterName);
    state_->firstFoundPrinterName = std::move(firstFoundPrinterName);
}

bool CLauncher::ExeFileNoWait(const CommandRecord& record) { return StartProgram(record); }

bool CLauncher::ExeFileWait(const CommandRecord& record, bool bringToFront)
{
    // A failed start has been warned about already and still counts as a handled command;
    // StartProgram is the call that tells whether the program runs.
    if (const std::optional<machine::ProcessId> process = state_->StartConfigured(record))
        state_->WaitFor(*process, bringToFront);
    return true;
}

bool CLauncher::StartProgram(const CommandRecord& record)
{
    const std::optional<machine::ProcessId> process = state_->StartConfigured(record);
    if (process)
        machine::ReapWhenEnded(*process);
    return process.has_value();
}

bool CLauncher::OpenFile(const CommandRecord& record)
{
    const std::string document = state_->env.ResolveFileName(record.params[0], true);
    if (document.empty())
        return false;
    // The result is dropped on purpose: false is kept for a name that does not resolve.
    state_->OpenWarned(document, document);
    return true;
}

bool CLauncher::OpenUrl(const CommandRecord& record)
{
    // Unlike the other open commands, a failure here goes only to the log, even when the run is
    // not silent, and is returned to the caller.
    const uint32_t code = machine::OpenDocument(record.params[0]);
    CLog& log = state_->Log();
    if (code == machine::kNotEnoughMemory)
        log.Write("%s\r\n", kOutOfMemoryText);
    else if (code == machine::kNoAssociation)
        log.Write("%s\r\n", kNoAssociationText);
    else if (code != machine::kSuccess)
        log.WriteError(code, "Open");
    return code == machine::kSuccess;
}

bool CLauncher::OpenBrowse(const CommandRecord& record)
{
    const CInstallEnv& env = state_->env;
    const std::string name = env.ExpandMacros(record.params[0]);
    // Without a name the top of the source drive is opened: the first three characters of
    // "D:\Setup" are "D:\".
    std::string folder = name.empty() ? env.SourceDir().substr(0, 3) : env.ResolveFileName(name, false);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    state_->Log().Write("Open Browse : %s", folder.c_str());
    state_->OpenWarned(folder, {});
    return true;
}

bool CLauncher::OpenManual(const CommandRecord& record)
{
    State& state = *state_;
    const std::string viewer = state.env.Bridge().ManualViewerPath();
    const std::string manual = state.env.ResolveFileName(state.env.ExpandMacros(record.params[0]), true);
    if (manual.empty())
        return false;

    // The switch and the manual come first, and the record's own parameters follow them.
    std::vector<std::string> arguments{"/T", manual};
    for (std::string& extra : machine::SplitCommandLine(state.env.ExpandMacros(record.params[1])))
        arguments.push_back(std::move(extra));
    machine::ProcessId process = 0;
    if (const uint32_t code = machine::StartProgram(viewer, arguments, {}, process)) {
        state.Log().WriteError(code, "Open Manual");
        // When the viewer cannot be started, the manual is opened as an ordinary document, and
        // that attempt alone decides the result and any warning.
        return state.OpenWarned(manual, manual);
    }
    state.WaitFor(process, false);
    return true;
}

bool CLauncher::Diagnosis(const CommandRecord& record)
{
    State& state = *state_;
    // Fetched even when the record names a printer, because the name is compared with the default
    // further down.
    const std::string defaultName = state.defaultPrinterName ? state.defaultPrinterName() : std::string();
    std::string printer = record.params[0];
    bool fromDefault = false;
    if (printer.empty()) {
        printer = defaultName;
        fromDefault = !printer.empty();
    }
    // Last choice, after the record's printer and the default one; a name found here does not
    // count as the default.
    if (printer.empty() && state.firstFoundPrinterName)
        printer = state.firstFoundPrinterName();
    if (printer.empty()) {
        state.Log().Write("Diagnosis fail!! (Printer Name not found)");
        return false;
    }
    state.Log().Write("Diagnose [%s]", printer.c_str());

    const CModelInfo& model = state.env.Model();
    const CExternalFnt& bridge = state.env.Bridge();
    // A printer that is not the default goes to DiagnosisEx first, and only a result of 1 leads on
    // to the plain call. With the default "A", a record naming "B" takes this way, while "a" or an
    // empty name goes straight to Diagnosis.
    if (!fromDefault && !profile_text::EqualNoCase(printer, defaultName)
        && bridge.DiagnosisEx(model.manufacturer, printer, model.model, model.vidPid, 0) != 1)
        return true;
    bridge.Diagnosis(model.manufacturer, printer, model.model, model.vidPid);
    return true;
}

bool CLauncher::RefreshSystem(const CommandRecord&)
{
    uint32_t code = 0;
    uint32_t family = 0;
    GetPlatformCode(code, family);
    // On these two platforms the refresh is skipped, and the command still succeeds.
    if (code != kPlatformNT3 && code != kPlatformNT4) {
        const CModelInfo& model = state_->env.Model();
        state_->env.Bridge().SystemRefresh(model.manufacturer + model.model, model.vidPid);
    }
    return true;
}

bool CLauncher::RemoveHardwareDialog(const CommandRecord&)
{
    state_->env.Bridge().RemoveHardwareWizardDialog();
    return true;
}

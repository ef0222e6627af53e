// Stand-in for the launcher until the program starter is built: every
// launching command logs that it is not available and fails.
#include "commands/launcher.h"

#include "env/install_env.h"
#include "log/log.h"

struct CLauncher::State {
    // Held by reference, not copied: the environment given to the constructor must outlive the
    // launcher, because each failing command logs through it.
    CInstallEnv& env;
};

namespace {

// Every launching command ends here, and the fixed false is what its caller gets. A record of type
// "X" logs "X : not available".
bool NotAvailable(CInstallEnv& env, const CommandRecord& record)
{
    env.Log().Write("%s : not available", record.type.c_str());
    return false;
}

}  // namespace

CLauncher::CLauncher(CInstallEnv& env, CUiPort&) : state_(new State{env}) {}
// Defaulted here, after State is complete, as a smart pointer such as std::unique_ptr needs in
// order to delete it.
CLauncher::~CLauncher() = default;

// Both setters drop their arguments: nothing is stored, and the two name callbacks are never
// called here.
void CLauncher::SetSilent(bool) {}
void CLauncher::SetPrinterNames(std::function<std::string()>, std::function<std::string()>) {}

bool CLauncher::ExeFileNoWait(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::ExeFileWait(const CommandRecord& record, bool) { return NotAvailable(state_->env, record); }
bool CLauncher::StartProgram(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::OpenFile(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::OpenUrl(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::OpenBrowse(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::OpenManual(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::Diagnosis(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::RefreshSystem(const CommandRecord& record) { return NotAvailable(state_->env, record); }
bool CLauncher::RemoveHardwareDialog(const CommandRecord& record) { return NotAvailable(state_->env, record); }

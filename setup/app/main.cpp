// The setup program: the application object run from the command line,
// with the wizard when a display is there.
#include "app/setup_app.h"
#include "app/setup_usage.h"
#include "device/device_worker.h"
#include "printers/printer_search.h"
#include "wizard/instance_activation.h"
#include "wizard/start_message_port.h"
#include "wizard/wizard_run.h"

#include "machine/cancel.h"
#include "machine/paths.h"
#include "machine/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// SIGINT and SIGTERM cancel the run wherever it is: every wait and copy
// of the process looks for the request, and the run is rolled back.
void RequestCancel(int) { machine::RequestCancel(); }

// The program's own path as it was started, made absolute but with its
// links left alone: a package folder may hold a link to the program and
// still has its data file beside the link.
std::string ProgramPath(const char* argv0)
{
    const std::string started = argv0 ? argv0 : "";
    if (started.find('/') == std::string::npos)
        return machine::ModuleFileName();  // found through PATH
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(started, ec).lexically_normal();
    return ec ? machine::ModuleFileName() : machine::ToWindowsPath(absolute);
}

int RunSetupWizard(CSetupApp& app)
{
    int startStatus = kExitSuccess;
    // The printer search of the port pages lives as long as the wizard.
    CPrinterSearch printerSearch(app.Env(), app.Network());
    const WizardRun run{app.Env(), app.Commands(), app.UiPort(),
                        [&app, &startStatus]() {
                            startStatus = app.PrepareWizard(ProcessWizardEvents);
                            return startStatus == kExitSuccess;
                        },
                        [&app]() { return app.StartSection(); }, &app.InstallRun(),
                        &app.Printers(), &app.Network(), &printerSearch};
    switch (RunWizard(run)) {
    case WizardEnd::Finished:
        if (app.InstallRun().Cancelled())
            return kExitCancelled;
        return app.InstallRun().AnyItemFailed() ? kExitItemFailed : kExitSuccess;
    case WizardEnd::Cancelled: return kExitCancelled;
    case WizardEnd::NotStarted: break;
    }
    return startStatus == kExitSuccess ? kExitStartupFailed : startStatus;
}

}  // namespace

int main(int argc, char** argv)
{
    // The help needs no package, no machine root and no display.
    if (AsksForUsage(argc, argv)) {
        std::fputs(SetupUsageText().c_str(), stdout);
        return kExitSuccess;
    }
    struct sigaction action {};
    action.sa_handler = RequestCancel;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    auto app = std::make_unique<CSetupApp>();
    CStartMessagePort startMessages(app->Env());
    app->SetInstanceActivator(ActivateRunningInstance);
    if (WizardDisplayAvailable()) {
        app->SetWizardRunner(RunSetupWizard);
        app->SetStartMessagePort(&startMessages);
    }
    int status = app->InitInstance(ProgramPath(argc > 0 ? argv[0] : nullptr), JoinArguments(argc, argv));
    // A silent run tells its own result; any other run that a signal
    // reached ends as cancelled, whatever step it was in.
    if (!app->IsSilent() && machine::CancelRequested())
        status = kExitCancelled;
    status = app->ExitInstance(status);
    app->UiPort().SetTarget(nullptr);  // the start port ends before the application object
    if (CDeviceWorker::ThreadsRunning() > 0) {
        // A device thread abandoned inside a helper call still uses the
        // run's log and helper libraries. The process ends at once with
        // them in place: neither the application's teardown nor the
        // exit-time one runs under that thread.
        app->Log().Write("A device thread has not ended: the installer ends without unloading its helpers");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

#include "wizard/wizard_run.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/cancel.h"
#include "ui/forwarding_ui_port.h"
#include "wizard/cancel_watch.h"
#include "wizard/instance_activation.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QApplication>

#include <cstdlib>
#include <optional>

namespace {

// The system's text for error 87, shown when the wizard cannot start.
constexpr const char* kInvalidParameterText = "The parameter is incorrect.";

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The port points at the wizard exactly while the wizard exists.
class PortTarget {
public:
    PortTarget(CForwardingUiPort& port, CUiPort& target) : port_(port) { port_.SetTarget(&target); }
    ~PortTarget() { port_.SetTarget(nullptr); }
    PortTarget(const PortTarget&) = delete;
    PortTarget& operator=(const PortTarget&) = delete;

private:
    CForwardingUiPort& port_;
};

// The start-up steps that need a window for their messages, under the
// wait cursor and the initialising window (INIT_WINDOW), which goes when
// they are done. A cancel meanwhile ends them unfinished.
bool InitialiseWizard(const WizardRun& run, CWizard& wizard, CQtUiPort& port)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wizard.ShowProgressWindow("INIT_WINDOW");
    bool initialised = run.prepare() && !machine::CancelRequested();
    if (initialised) {
        const std::string startSection = run.startSection();
        initialised = wizard.InitWizard(startSection);
        if (!initialised) {
            QApplication::restoreOverrideCursor();
            port.ShowMessageBox(kInvalidParameterText, run.env.Model().programName, 0);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            run.env.Log().Write("Init Wizard fail!! [%s]", startSection.c_str());
        }
    }
    if (CWizardPage* background = wizard.BackgroundWindow())
        background->raise();
    wizard.CloseProgressWindow();
    QApplication::restoreOverrideCursor();
    return initialised;
}

// A cancel with the wizard running: the pages' workers stop first, since
// nothing may be undone while one of them still changes the machine; then
// the run ends as a confirmed cancel ends it.
void EndCancelledRun(const WizardRun& run, CWizard& wizard)
{
    wizard.StopPageWork();
    run.commands.RunCommand("CT_APP_TERMINATE");
}

}  // namespace

bool WizardDisplayAvailable()
{
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void ProcessWizardEvents()
{
    QCoreApplication::processEvents();
}

WizardEnd RunWizard(const WizardRun& run)
{
    if (machine::CancelRequested())
        return WizardEnd::Cancelled;
    static int argc = 1;
    static char name[] = "setup";
    static char* argv[] = {name, nullptr};
    // A program that has its application already (a test) keeps it.
    std::optional<QApplication> application;
    if (!QApplication::instance())
        application.emplace(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QText(run.env.Model().programName));
    const CCancelWatch cancelWatch;

    CWizard wizard(run.env, run.commands);
    wizard.Context().printers = run.printers;
    wizard.Context().network = run.network;
    wizard.Context().printerSearch = run.printerSearch;
    wizard.Context().installRun = run.installRun;
    // From here a second start brings this one to the front.
    const CInstanceActivationServer activation(wizard.objectName().toStdString(), [&wizard]() {
        QCoreApplication::postEvent(&wizard, new CWizardEvent(kWmWizardActivate, 0, {}));
    });
    wizard.CreateBackgroundWindow();
    CQtUiPort port(wizard);
    const PortTarget target(run.port, port);

    if (!InitialiseWizard(run, wizard, port))
        return machine::CancelRequested() ? WizardEnd::Cancelled : WizardEnd::NotStarted;
    // A run cancelled during its start-up opens no page.
    if (!machine::CancelRequested()) {
        run.env.Log().Write("Start installation");
        QCoreApplication::postEvent(&wizard, new CWizardEvent(kWmWizardStart, 1, {}));
        QApplication::exec();
    }
    if (machine::CancelRequested()) {
        EndCancelledRun(run, wizard);
        return WizardEnd::Cancelled;
    }
    return port.Cancelled() ? WizardEnd::Cancelled : WizardEnd::Finished;
}

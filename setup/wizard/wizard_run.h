// A run of the installer with its wizard: the Qt application, the wizard
// window and the UI port for the run's core, from the start-up steps that
// need a window to the end of the message loop. Nothing of Qt exists
// before RunWizard, so a silent run never makes a QApplication.
//
// A cancel of the run (machine/cancel.h, requested by a signal) ends it in
// any state: every event loop ends, so an open message box or dialog
// closes; the pages' workers are waited for; then the run ends as a
// confirmed cancel does.
#pragma once

#include <functional>
#include <string>

class CCmdOperator;
class CForwardingUiPort;
class CInstallEnv;
class CInstallRun;
class CMyPrinter;
class CNetworkPrinter;
class CPrinterSearch;

// QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set.
bool WizardDisplayAvailable();
// Handles the windows' pending events, for a wait on the wizard's thread.
void ProcessWizardEvents();

enum class WizardEnd {
    Finished,    // the run ended through its commands
    Cancelled,   // the user confirmed the cancel question, or the run was cancelled
    NotStarted,  // the start-up steps or the wizard's set-up failed
};

struct WizardRun {
    CInstallEnv& env;
    CCmdOperator& commands;
    // The port the core holds; it points at the wizard while the wizard lives.
    CForwardingUiPort& port;
    // The start-up steps that may show a message (items, start section);
    // false ends the run before the wizard starts.
    std::function<bool()> prepare;
    // The start section chosen by `prepare`.
    std::function<std::string()> startSection;
    // The run's items, records and installation steps for the item, copy
    // and installation pages; without it those pages have nothing to run.
    CInstallRun* installRun = nullptr;
    // The printer list, network ports and printer search for the port and
    // naming pages; without them those pages have nothing to work on.
    CMyPrinter* printers = nullptr;
    CNetworkPrinter* network = nullptr;
    CPrinterSearch* printerSearch = nullptr;
};

WizardEnd RunWizard(const WizardRun& run);

// The start-up steps of a run with the wizard, taken once the wizard's
// window system is there to show their messages.
#include "app/setup_app.h"

#include "machine/cancel.h"
#include "machine/errors.h"

namespace {

constexpr uint32_t kErrorInvalidParameter = 87;

}  // namespace

int CSetupApp::PrepareWizard(const std::function<void()>& betweenWaits)
{
    if (!LoadItems() && !env_.Options().mainOnly)
        return kExitStartupFailed;
    const StartMode chosen = ChooseStartSection(startMode_);
    if (!env_.Options().mainOnly) {
        items_.FillPrinterList(printers_, false);
        network_.LoadNetworkInfo("NETWORK_PRINTER_INFO");
    }
    if (env_.Options().mainOnly) {
        startMode_ = kStartInstall;
    } else if (chosen == kStartInvalid) {
        ui_.ShowMessageBox(machine::ErrorMessageText(kErrorInvalidParameter), env_.Model().programName, 0);
        log_.Write("Invalid Parameter");
        return kExitInvalidParameter;
    } else if (chosen == kStartInstall && items_.GetItemCount() == 0) {
        std::string text;
        if (env_.DataProfile().GetString("SYSTEM_REQUIREMENT", "MSG_NOT_SUPPORTED_OS", text))
            ui_.ShowMessageBox(text, env_.Model().programName, 0);
        log_.Write("There is no valid item!!!");
        return kExitRequirementNotMet;
    }
    if (startMode_ == kStartInstall)
        CallPreInstaller(betweenWaits);
    // Cancelled meanwhile: nothing more starts, and nothing more is written.
    if (machine::CancelRequested())
        return kExitCancelled;
    if (startMode_ == kStartDeleteAll)
        items_.SetDeleteAllItems();
    if (env_.Options().deviceInstall && startMode_ == kStartInstall)
        StartCompressPnpThread();
    WriteProgramInfo(true);
    return kExitSuccess;
}

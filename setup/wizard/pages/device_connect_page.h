// The page that waits for the printer to be connected ("DEVICE_CONNECT.",
// template 132). Entering it starts a polling thread for a printer on a
// parallel port (unless USB_ONLY) and watches for printers arriving; an
// arrival of the model starts a thread that waits until the system has
// finished installing the device, and the page then goes on by itself.
// The Next button asks once more and, without a device, shows the
// configured warning (Yes: ask again; No: the page's second target).
//
// Threads: the two workers get their model texts and times by value when
// they start, call only the helper bridge, the system functions and the
// log, and reach the page only through messages posted to the wizard.
// Every way out of the page stops them with a bounded wait; a worker that
// does not end in time is abandoned and its late message is ignored.
#pragma once

#include "device/device_wait_times.h"
#include "device/device_worker.h"
#include "sysapi/api_function.h"
#include "wizard/wizard_page.h"

#include <memory>
#include <string>

class CMessageDlg;
namespace machine {
class PrinterArrivalWatch;
}

class CDeviceConnnectDlg : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 132;
    enum class Worker { Polling, PnpWait };

    explicit CDeviceConnnectDlg(CPageContext& context);
    ~CDeviceConnnectDlg() override;

    bool InitPageControls() override;
    bool EnterPage(const std::string& parameter) override;
    void LeavePage() override;
    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;

    // Asks the worker to end and waits for it (the page's messages go on
    // meanwhile); false when it had to be abandoned.
    bool StopWorkerThread(Worker which);
    bool WorkerRunning(Worker which) const;
    // The system's device-change message; the result the system expects.
    int OnDeviceChange(uintptr_t event);
    // The not-connected warning while it is open, else null.
    CMessageDlg* WarningBox() const { return warning_; }
    void SetWaitTimes(const CDeviceWaitTimes& times) { times_ = times; }

private:
    struct Mailbox;

    void OnNext();
    void Finish(bool primary);
    void OnPnpWaitDone();
    void OnLptDeviceFound();
    bool StartWorker(Worker which);
    void CloseWarning();
    CDeviceWorker& WorkerOf(Worker which);
    bool CheckDevice();

    CDeviceWaitTimes times_;
    CAPIFunction system_;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<machine::PrinterArrivalWatch> arrivals_;
    CDeviceWorker polling_;
    CDeviceWorker pnpWait_;
    std::string warningText_;
    CMessageDlg* warning_ = nullptr;
    bool waiting_ = false;  // entered and not yet left or finished
};

/*
 * Waits for a printer while the window stays usable, using two workers and an arrival watch that
 * reach the page through a shared mailbox. EnterPage starts the polling worker and the watch; an
 * arrival with the device present starts the second worker, which takes over from polling. The
 * page ends when either worker reports success or when OnNext finds the device or gets a No.
 * Stopping a worker handles pending events, so messages can arrive in the middle of it. For this
 * reason waiting_ is cleared before the workers are stopped on the way out.
 */
#include "wizard/pages/device_connect_page.h"

#include "commands/file_primitives.h"
#include "device/device_messages.h"
#include "device/device_threads.h"
#include "env/install_env.h"
#include "env/platform.h"
#include "log/log.h"
#include "machine/device_installs.h"
#include "wizard/message_dlg.h"
#include "wizard/wait_cursor.h"
#include "wizard/wizard.h"
#include "wizard/wizard_event.h"
#include "wizard/wizard_messages.h"

#include <QAbstractButton>
#include <QApplication>

#include <mutex>

namespace {

constexpr int kNextButtonId = 1004;
constexpr uint32_t kWarningStyleYesNo = 4;

}  // namespace

// Where the workers post: the wizard, which hands the page's messages to
// the page shown. Cleared when the page goes, so an abandoned worker's
// late message goes nowhere.
struct CDeviceConnnectDlg::Mailbox {
    std::mutex mutex;
    CWizard* wizard = nullptr;

    void Post(uint32_t message, uintptr_t param)
    {
        // The destructor clears the wizard under the same mutex, so a post is either complete
        // before the page goes or finds null and does nothing.
        std::lock_guard lock(mutex);
        if (wizard)
            QCoreApplication::postEvent(wizard, new CWizardEvent(message, param, {}));
    }
};

CDeviceConnnectDlg::CDeviceConnnectDlg(CPageContext& context)
    : CWizardPage(context, kTemplateId), mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->wizard = &context.wizard;
}

// The workers are asked to stop as they go; what they still post then
// goes nowhere.
CDeviceConnnectDlg::~CDeviceConnnectDlg()
{
    // The watch goes before the lock is taken, because its callback takes the same mutex in Post.
    arrivals_.reset();
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->wizard = nullptr;
}

bool CDeviceConnnectDlg::InitPageControls()
{
    CWizardPage::InitPageControls();
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextButtonId))) {
        // The page decides itself whether Next ends it.
        QObject::disconnect(next, &QAbstractButton::clicked, this, nullptr);
        connect(next, &QAbstractButton::clicked, this, &CDeviceConnnectDlg::OnNext);
    }
    warningText_.clear();
    Config().GetString("CONNECT_WARNNING_MSG", warningText_);
    return true;
}

bool CDeviceConnnectDlg::EnterPage(const std::string& parameter)
{
    // OnDeviceChange ignores arrivals while this is false, so it is set before anything that can
    // report one is started.
    waiting_ = true;
    if (!context_.env.Options().usbOnly)
        StartWorker(Worker::Polling);
    if (!arrivals_) {
        // The callback holds the mailbox and not the page, so it has valid memory to work on even
        // when the page is gone. A watch left from an earlier entry is kept.
        const std::shared_ptr<Mailbox> mailbox = mailbox_;
        arrivals_ = std::make_unique<machine::PrinterArrivalWatch>(
            [mailbox]() { mailbox->Post(kWmDeviceChange, kDbtDeviceArrival); });
    }
    CWizardPage::EnterPage(parameter);
    uint32_t code = 0;
    uint32_t family = 0;
    if (GetPlatformCode(code, family) && family == kFamilyWindows9x) {
        // Windows 9x keeps its driver index in these two files and builds them anew from the INF
        // folder when they are missing, so newly copied INF files are taken in.
        const std::string& inf = context_.env.SystemDirs().inf;
        DeleteOneFile(inf + "\\Drvidx.bin");
        DeleteOneFile(inf + "\\Drvdata.bin");
    }
    return true;
}

void CDeviceConnnectDlg::LeavePage()
{
    // Cleared first: StopWorkerThread handles events while it waits, and an arrival delivered then
    // would start a new worker on a page that is being left.
    waiting_ = false;
    arrivals_.reset();
    if (polling_.Running())
        StopWorkerThread(Worker::Polling);
    if (pnpWait_.Running())
        StopWorkerThread(Worker::PnpWait);
    CWizardPage::LeavePage();
}

void CDeviceConnnectDlg::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    switch (message) {
    case kWmDeviceChange: OnDeviceChange(param); break;
    case kWmPnpWaitDone: OnPnpWaitDone(); break;
    case kWmLptDeviceFound: OnLptDeviceFound(); break;
    default: CWizardPage::HandleMessage(message, param, text); break;
    }
}

bool CDeviceConnnectDlg::CheckDevice()
{
    return context_.env.Paths().CheckDevice(false);
}

void CDeviceConnnectDlg::OnNext()
{
    const WaitCursor cursor;
    if (!isVisible())
        return;
    QWidget* next = TemplateControl(kNextButtonId);
    // The warning box and the stopping of workers both handle events, so the button stays disabled
    // until Finish to keep a second click from entering this loop again.
    if (next)
        next->setEnabled(false);
    for (;;) {
        if (CheckDevice()) {
            Finish(true);
            return;
        }
        CMessageDlg box(context_.env, this);
        // The answer that stands when the box cannot be set up: it counts as No, so the page takes
        // its second target instead of looping without a question.
        int answer = CMessageDlg::kSecondButton;
        if (box.SetMessage(warningText_, Caption(), kWarningStyleYesNo)) {
            // Points to a box on this stack frame, so it is valid only during ShowModal. The
            // message handlers use it to lock or close the open box.
            warning_ = &box;
            // Puts an arrow on top of the wait cursor while the user has to answer; the restore
            // below brings the wait cursor back.
            QApplication::setOverrideCursor(Qt::ArrowCursor);
            answer = box.ShowModal();
            QApplication::restoreOverrideCursor();
            warning_ = nullptr;
        }
        if (answer != CMessageDlg::kFirstButton) {
            Finish(false);
            return;
        }
    }
}

void CDeviceConnnectDlg::Finish(bool primary)
{
    // As in LeavePage, no arrival may start a worker while the running ones are being stopped.
    waiting_ = false;
    if (polling_.Running())
        StopWorkerThread(Worker::Polling);
    if (pnpWait_.Running())
        StopWorkerThread(Worker::PnpWait);
    arrivals_.reset();
    // Enabled again before the page ends, so the button works when the page is entered another
    // time.
    if (QWidget* next = TemplateControl(kNextButtonId))
        next->setEnabled(true);
    EndPage(primary);
}

int CDeviceConnnectDlg::OnDeviceChange(uintptr_t event)
{
    if (!waiting_ || !IsEntered())
        return 0;
    // An event other than an arrival, or an arrival without the expected device, counts as handled
    // and changes nothing; polling goes on.
    if (event != kDbtDeviceArrival || !CheckDevice())
        return 1;
    // The system installs the device now: the warning cannot be answered meanwhile.
    if (warning_)
        warning_->EnableButtons(false);
    // The new worker is started before polling is stopped. If it cannot start, polling is still
    // there to find a device.
    if (!StartWorker(Worker::PnpWait))
        return 0;
    if (polling_.Running())
        StopWorkerThread(Worker::Polling);
    return 1;
}

void CDeviceConnnectDlg::OnPnpWaitDone()
{
    if (!pnpWait_.Running())
        return;  // stopped before its message arrived
    // The worker has sent its last message, so it is let go without the stop request and the wait.
    pnpWait_.Forget();
    CloseWarning();
    setEnabled(true);
    // Without the device the page stays. waiting_ and the watch are untouched, so a later arrival
    // can start the wait again.
    if (!CheckDevice())
        return;
    if (polling_.Running())
        StopWorkerThread(Worker::Polling);
    if (isVisible())
        EndPage(true);
}

void CDeviceConnnectDlg::OnLptDeviceFound()
{
    // A stopped worker's message may still be in the queue; the page must not end on it.
    if (!polling_.Running())
        return;
    polling_.Forget();
    if (pnpWait_.Running())
        StopWorkerThread(Worker::PnpWait);
    CloseWarning();
    EndPage(true);
}

void CDeviceConnnectDlg::CloseWarning()
{
    // Ends the modal call in OnNext. The second button's result keeps its loop from asking again.
    if (warning_)
        warning_->done(CMessageDlg::kSecondButton);
}

CDeviceWorker& CDeviceConnnectDlg::WorkerOf(Worker which)
{
    return which == Worker::Polling ? polling_ : pnpWait_;
}

bool CDeviceConnnectDlg::WorkerRunning(Worker which) const
{
    return which == Worker::Polling ? polling_.Running() : pnpWait_.Running();
}

bool CDeviceConnnectDlg::StartWorker(Worker which)
{
    CInstallEnv& env = context_.env;
    const std::shared_ptr<Mailbox> mailbox = mailbox_;
    // Both callbacks hold the mailbox by shared pointer, so an abandoned worker can still call
    // them after the page is destroyed.
    const CDevicePageMailbox post{[mailbox]() { mailbox->Post(kWmWizardActivate, 0); },
                                  [mailbox](uint32_t message) { mailbox->Post(message, 0); }};
    CDeviceWorker::Body body;
    if (which == Worker::Polling) {
        const CInstallPaths& paths = env.Paths();
        body = PollingThreadBody(env.Log(), env.Bridge(), {paths.manufacturer, paths.model, paths.vidPid},
                                 times_, post);
    } else {
        body = PnpWaitThreadBody(env.Log(), system_, times_, post);
    }
    uint32_t error = 0;
    return WorkerOf(which).Start(std::move(body), error);
}

bool CDeviceConnnectDlg::StopWorkerThread(Worker which)
{
    const WaitCursor cursor;
    const char* name = which == Worker::Polling ? "Polling Thread" : "Pnp Wait Thread";
    CLog& log = context_.env.Log();
    log.Write("Terminate Thread (%s)", name);
    // Waits in slices up to the limit and handles events in between, so the window keeps
    // responding. Page handlers can therefore run before this call returns, and callers must have
    // their state set beforehand.
    const bool ended = WorkerOf(which).Stop(times_.stopSlice, times_.stopLimit,
                                            []() { QCoreApplication::processEvents(); });
    if (!ended)
        log.Write("Thread Waiting time is over than MAX Waiting Time");
    log.Write("Terminate Thread (%s) End", name);
    return ended;
}

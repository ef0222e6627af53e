/*
 * Runs the file copy on a worker thread and shows its course on the page. EnterPage starts the
 * worker, whose progress object turns its reports into posted messages; HandleMessage applies
 * them, so the worker itself touches no widget. The page steers the copy through cancelState_, an
 * atomic that the copy is handed by reference. CopyDone joins the worker and then ends the page or
 * terminates the program. While the cancel question is open it only notes the end, and OnCancel
 * calls it again with the answer.
 */
#include "wizard/pages/copy_page.h"

#include "app/install_run.h"
#include "commands/cmd_operator.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "items/item.h"
#include "items/item_selection.h"
#include "profile/text.h"
#include "wizard/cancel_question.h"
#include "wizard/cancel_watch.h"
#include "wizard/message_dlg.h"
#include "wizard/wizard.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <system_error>

namespace {

constexpr uint32_t kSetupTypeInstall = 1;

// The copy's progress as the page's messages, posted from the worker.
class PageCopyProgress : public CCopyProgress {
public:
    explicit PageCopyProgress(CWorkerPage& page) : page_(page) {}

    void Start(size_t jobCount) override
    {
        // In this message a zero means one step, so an empty job list must not post its count: the
        // bar would move by one instead of getting a range.
        if (jobCount > 0)
            page_.PostMessage(kWmProgressStep, jobCount);
    }
    void ShowDescription(const std::string& description) override
    {
        page_.PostMessage(CCopyPage::kWmCopyText, 1, description);
    }
    void ShowFile(const std::string& destination) override
    {
        page_.PostMessage(CCopyPage::kWmCopyText, 0, destination);
    }
    void Step() override { page_.PostMessage(kWmProgressStep, 0); }
    void Done(bool cancelled) override { page_.PostMessage(CCopyPage::kWmCopyDone, cancelled ? 1 : 0); }

private:
    CWorkerPage& page_;
};

}  // namespace

CCopyPage::CCopyPage(CPageContext& context) : CWorkerPage(context, kTemplateId)
{
    fileName_ = new QLabel(this);
    fileName_->setObjectName(QStringLiteral("COPY_FILE_NAME"));
    fileName_->setFont(DefaultGuiFont());
    fileDescription_ = new QLabel(this);
    fileDescription_->setObjectName(QStringLiteral("COPY_FILE_DESC"));
    fileDescription_->setFont(DefaultGuiFont());
}

CCopyPage::~CCopyPage()
{
    // The worker uses this page and cancelState_, and a std::thread destroyed while joinable ends
    // the program. So the copy is cancelled and joined here, before the members go.
    cancelState_.store(kCopyCancelled);
    StopWorker();
}

void CCopyPage::StopWork()
{
    cancelState_.store(kCopyCancelled);
    WaitServingWorkerCalls([this]() { StopWorker(); });
}

void CCopyPage::StopWorker()
{
    if (worker_.joinable())
        worker_.join();
}

bool CCopyPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    progress_ = qobject_cast<QProgressBar*>(TemplateControl(kProgressId));
    cancel_ = qobject_cast<QAbstractButton*>(TemplateControl(kCancelId));
    ConfigureFixedControl("COPY_FILE_DESC", fileDescription_);
    ConfigureFixedControl("COPY_FILE_NAME", fileName_, FixedControlKind::ColouredText);
    ShowLeftToRight(*fileName_);
    if (progress_) {
        ConfigureFixedControl("PROGRESS_BAR", progress_);
        progress_->setRange(0, 100);
        progress_->setValue(0);
    }
    if (cancel_) {
        ConfigureFixedControl("FIXED_CANCEL", cancel_);
        // Drops the connections the button already has to this page, so one click calls OnCancel
        // once, even when the controls are set up again.
        disconnect(cancel_, nullptr, this, nullptr);
        connect(cancel_, &QAbstractButton::clicked, this, &CCopyPage::OnCancel);
    }
    descriptionFormat_ = "%s";
    Config().GetString("STR_FILE_DESC", descriptionFormat_);
    deletingText_.clear();
    Config().GetString("STR_DELETE_FILE", deletingText_);
    return true;
}

bool CCopyPage::EnterPage(const std::string& parameter)
{
    context_.wizard.BlockClose();
    CWizardPage::EnterPage(parameter);
    if (cancel_ && RecordedSetupType(context_.env) != kSetupTypeInstall)
        cancel_->setEnabled(false);
    cancelConfirmed_ = false;
    cancelState_.store(kCopyRunning);
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined before worker_ is used again.
    StopWorker();
    CInstallRun* run = context_.installRun;
    const std::string list = run ? run->CopyListKey() : std::string();
    if (list.empty()) {
        // With nothing to copy the page still ends through the message, the same way as after a
        // finished copy.
        PostMessage(kWmCopyDone, 0);
        return true;
    }
    // An earlier installation is kept whole: a cancel then deletes nothing.
    const bool keepEarlier = run->Items().HasRemovableInstall();
    try {
        // list and keepEarlier are captured by value because they are locals of EnterPage, which
        // returns while the copy is running.
        worker_ = std::thread([this, list, keepEarlier]() {
            CCopyFile copy(context_.env);
            PageCopyProgress progress(*this);
            copy.CopyWithProgress(list, progress, cancelState_, keepEarlier);
        });
    } catch (const std::system_error&) {
        PostMessage(kWmCopyDone, 0);
    }
    return true;
}

void CCopyPage::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    switch (message) {
    case kWmProgressStep:
        if (!progress_)
            break;
        // A count sets the range, a zero is one step. With 40 jobs the bar runs from 0 to 40; at
        // 12 a step gives 13, or 11 once the cancel is confirmed.
        if (param != 0) {
            progress_->setRange(0, static_cast<int>(param));
            progress_->setValue(0);
        } else {
            progress_->setValue(progress_->value() + (cancelConfirmed_ ? -1 : 1));
        }
        break;
    case kWmCopyText:
        if (param == 1) {
            // After a confirmed cancel the label holds the deleting text, which a description
            // still in the queue must not replace.
            if (!cancelConfirmed_)
                fileDescription_->setText(QText(
                    profile_text::FilledIn(descriptionFormat_, {IsolatedRun(text, context_.env.Options().rightAlign)})));
        } else {
            // Shows the target folder and the bare file name: with C:\App as the folder,
            // C:\App\data\a.dll appears as C:\App\...\a.dll.
            fileName_->setText(QText(context_.env.Paths().destinationDir + "\\...\\" + profile_text::FileNameOf(text)));
        }
        break;
    case kWmCopyDone: CopyDone(param != 0); break;
    default: CWizardPage::HandleMessage(message, param, text); break;
    }
}

void CCopyPage::CopyDone(bool cancelled)
{
    StopWorker();
    if (asking_) {
        // The copy ended while the question is open: its answer decides.
        doneWhileAsking_ = true;
        return;
    }
    if (!cancelled) {
        EndPage(true);
        return;
    }
    if (context_.installRun)
        context_.installRun->NoteCancelled();
    context_.commands.RunCommand("CT_APP_TERMINATE");
}

void CCopyPage::OnCancel()
{
    if (!isVisible() || cancelConfirmed_)
        return;
    // The copy learns that the question is open before the box appears. The modal box runs its own
    // event loop, so the copy's messages still arrive; asking_ makes CopyDone leave the decision
    // to the answer.
    cancelState_.store(kCopyAsking);
    asking_ = true;
    doneWhileAsking_ = false;
    CMessageDlg box(context_.env, &context_.wizard);
    box.SetMessage(CCancelQuestion(context_.env).Text(), {}, CMessageDlg::kStyleResumeExitWarning);
    const bool confirmed = box.ShowModal() == CMessageDlg::kSecondButton;  // Exit
    asking_ = false;
    if (confirmed) {
        // Set before cancelState_ turns to cancelled, so the steps the copy posts for its
        // deletions already move the bar back.
        cancelConfirmed_ = true;
        fileDescription_->setText(QText(deletingText_));
        if (cancel_)
            cancel_->setEnabled(false);
    }
    cancelState_.store(confirmed ? kCopyCancelled : kCopyRunning);
    // A copy that was through already is undone with the run's journal
    // when the run ends.
    if (doneWhileAsking_)
        CopyDone(confirmed);
}

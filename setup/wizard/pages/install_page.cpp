/*
 * Runs the chosen items on a worker and shows their progress, in two layouts over one base class.
 * CInstallRunPage starts the worker in EnterPage, and the worker's reports arrive through Events
 * as messages that HandleMessage decodes. After each item's end the worker waits until the page
 * has applied the result. When the items are done, AllDone starts the final update, whose message
 * leads to EndRun and the end of the page. CInstallPage fills configured lines, one for an item,
 * while CInstallPage1 adds lines to a list and moves a progress bar.
 */
#include "wizard/pages/install_page.h"

#include "app/install_run.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "items/item.h"
#include "items/item_selection.h"
#include "machine/cancel.h"
#include "profile/text.h"
#include "records/install_records.h"
#include "wizard/cancel_watch.h"
#include "wizard/message_dlg.h"
#include "wizard/wizard.h"
#include "wizard/wizard_event.h"
#include "wizard/wizard_style.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTreeWidget>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Five frames of 72 degrees make one full turn, so the running icon repeats without a jump.
constexpr int kRunningFrames = 5;
constexpr uint32_t kStyleOk = 0x00;

}  // namespace

// Draws the icon in code at the wanted size, with measures in eighths of it: at size 16 the margin
// is 2, the pen 2 wide and the drawing area 12 by 12. The frame matters for the running icon
// alone.
QPixmap InstallStateIcon(InstallIcon icon, int frame, int size)
{
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(image.rect()).adjusted(size / 8.0, size / 8.0, -size / 8.0, -size / 8.0);
    QPen pen;
    pen.setWidthF(size / 8.0);
    pen.setCapStyle(Qt::RoundCap);
    switch (icon) {
    case InstallIcon::Waiting:
        pen.setColor(QColor(160, 160, 160));
        painter.setPen(pen);
        painter.drawEllipse(area);
        break;
    case InstallIcon::Running:
        pen.setColor(QColor(0, 102, 204));
        painter.setPen(pen);
        // Qt counts angles in sixteenths of a degree, counterclockwise, so the negative start
        // turns the arc clockwise. Frame 7 becomes 2 and starts at -144 degrees; the arc covers
        // 270 degrees and the gap shows the motion.
        painter.drawArc(area, -(frame % kRunningFrames) * 72 * 16, 270 * 16);
        break;
    case InstallIcon::Success:
        pen.setColor(QColor(0, 140, 60));
        painter.setPen(pen);
        // The tick starts 55 percent down the left edge, meets the bottom at 40 percent of the
        // width and rises to the top right corner.
        painter.drawPolyline(QPolygonF({area.topLeft() + QPointF(0, area.height() * 0.55),
                                        area.topLeft() + QPointF(area.width() * 0.4, area.height()),
                                        area.topRight()}));
        break;
    case InstallIcon::Failure:
        pen.setColor(QColor(200, 30, 30));
        painter.setPen(pen);
        painter.drawLine(area.topLeft(), area.bottomRight());
        painter.drawLine(area.topRight(), area.bottomLeft());
        break;
    case InstallIcon::NewLine:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(160, 160, 160));
        painter.drawEllipse(area.center(), size / 6.0, size / 6.0);
        break;
    }
    return image;
}

// The worker's reports, posted to the page. An item's end is handed over:
// the worker waits until the page has applied it (the item's flags and
// records), so the next item runs on them. The page releases the wait
// before it joins the worker, so a join never waits for the page itself.
class CInstallRunPage::Events : public CInstallWorkerEvents {
public:
    Events(CInstallRunPage& page, bool reportStart) : page_(page), reportStart_(reportStart) {}

    void ItemStarting(int, const InstallWorkItem& item) override
    {
        if (reportStart_)
            page_.PostMessage(kWmInstallItemState, StateParam(kItemStarting, item.index));
    }
    void ItemEnded(int, const InstallWorkItem& item, bool success) override
    {
        // The lock is held from clearing taken_ until the wait gives it up. Taken needs the same
        // mutex, so an answer that comes right after the post cannot be lost.
        std::unique_lock lock(mutex_);
        taken_ = false;
        page_.PostMessage(kWmInstallItemState, StateParam(success ? kItemSucceeded : kItemFailed, item.index));
        // The condition guards against wakeups without a cause. Once released_ is set it stays
        // set, so later item ends pass through without waiting.
        handedOver_.wait(lock, [this]() { return taken_ || released_; });
    }
    void AllItemsDone(bool) override { page_.PostMessage(kWmInstallItemState, StateParam(kAllDone, 0)); }

    // The page has applied the item's end.
    void Taken()
    {
        const std::lock_guard lock(mutex_);
        taken_ = true;
        handedOver_.notify_all();
    }
    // The page no longer takes the worker's reports as they come: no end
    // waits for it from now on.
    void Release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        handedOver_.notify_all();
    }

private:
    CInstallRunPage& page_;
    bool reportStart_;
    std::mutex mutex_;
    std::condition_variable handedOver_;
    bool taken_ = false;
    bool released_ = false;
};

CInstallRunPage::CInstallRunPage(CPageContext& context, int templateId) : CWorkerPage(context, templateId) {}

CInstallRunPage::~CInstallRunPage()
{
    ReleaseWorker();
    // The worker calls into events_ and through it into this page, so it has to be finished before
    // the members are destroyed.
    if (worker_)
        worker_->Wait();
}

void CInstallRunPage::ReleaseWorker()
{
    if (events_)
        events_->Release();
}

uintptr_t CInstallRunPage::StateParam(int state, int index)
{
    // The low four bits hold the state and the rest the index: index 5 with state 2 gives 0x52. A
    // state must stay below 16 and the index must not be negative.
    return (static_cast<uintptr_t>(index) << 4) | static_cast<uintptr_t>(state);
}

bool CInstallRunPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    // Returns the configured text or the fallback. The optional flag tells whether the key was
    // there, which the text alone cannot show; hasSystemUpdate_ uses it to decide on the update
    // line.
    const auto read = [this](const char* key, const std::string& fallback, bool* found = nullptr) {
        std::string value;
        const bool present = Config().GetString(key, value);
        if (found)
            *found = present;
        return present ? value : fallback;
    };
    installing_ = read("STR_INSTALLING", "%s");
    completed_ = read("STR_COMPLETED", "%s");
    failed_ = read("STR_FAIL", "%s");
    systemUpdate_ = read("STR_SYSTEMUPDATE", "STR_SYSTEMUPDATE", &hasSystemUpdate_);
    return true;
}

std::string CInstallRunPage::Text(const std::string& format, int index) const
{
    // Without a run or an entry for the index, the format is filled with an empty name.
    const ITEM_ENTRY* entry = context_.installRun ? context_.installRun->Items().GetItem(index) : nullptr;
    return profile_text::FilledIn(
        format, {IsolatedRun(entry ? entry->DisplayName : std::string(), context_.env.Options().rightAlign)});
}

bool CInstallRunPage::EnterPage(const std::string& parameter)
{
    context_.wizard.BlockClose();
    setupType_ = RecordedSetupType(context_.env);
    CInstallRun* run = context_.installRun;
    std::vector<InstallWorkItem> work = run ? run->WorkItems(false) : std::vector<InstallWorkItem>{};
    // Counted here because the list is moved into the worker further down.
    selectedCount_ = static_cast<int>(work.size());
    ShowRunStart(work);
    ReleaseWorker();
    // An earlier worker still refers to the old Events object, so it is released and waited for
    // before events_ is replaced.
    if (worker_)
        worker_->Wait();
    events_ = std::make_unique<Events>(*this, ReportsItemStart());
    if (!run) {
        // With no run, or a worker that does not start, the page reports the end itself. The
        // report is a posted message, so it takes the normal path through AllDone instead of
        // ending the page inside EnterPage.
        events_->AllItemsDone(false);
    } else {
        run->ApplyChosenPrinterNames(work);
        worker_ = run->MakeWorker();
        if (!worker_->Start(std::move(work), *events_))
            events_->AllItemsDone(false);
    }
    return CWizardPage::EnterPage(parameter);
}

void CInstallRunPage::StopWork()
{
    ReleaseWorker();
    if (worker_)
        WaitServingWorkerCalls([this]() { worker_->Wait(); });
    // Delivers the worker's reports that are still in the queue at once, so the ends of finished
    // items are applied before this returns. Released ends were not waited for and may be among
    // them.
    QCoreApplication::sendPostedEvents(this, CWizardEvent::Type());
}

void CInstallRunPage::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    if (message == kWmInstallEndUpdate) {
        // An update that ends after the run was cancelled must not take the wizard on to the next
        // page.
        if (!machine::CancelRequested())
            EndRun(param != 0);
        return;
    }
    if (message != kWmInstallItemState) {
        CWizardPage::HandleMessage(message, param, text);
        return;
    }
    // Takes StateParam apart again: 0x52 gives state 2 and index 5.
    const int state = static_cast<int>(param & 0xF);
    const int index = static_cast<int>(param >> 4);
    switch (state) {
    case kItemStarting: ShowItemStarting(Text(installing_, index)); break;
    case kItemSucceeded:
    case kItemFailed:
        ItemEnded(index, state == kItemSucceeded);
        // Comes after ItemEnded on purpose: it lets the worker start the next item, which relies
        // on the flags and records just written.
        if (events_)
            events_->Taken();
        break;
    case kAllDone: AllDone(); break;
    default: break;
    }
}

void CInstallRunPage::ItemEnded(int index, bool success)
{
    if (CInstallRun* run = context_.installRun) {
        // The run has the last word: what it returns replaces the worker's result and decides the
        // text, the icon and whether a failure is noted.
        success = run->ItemEnded(index, success, Removal());
        if (!success)
            NoteFailure(*run, index);
    }
    ShowItemEnded(index, success, Text(success ? completed_ : failed_, index));
}

void CInstallRunPage::AllDone()
{
    // The end of a cancelled run undoes it: there is nothing to update.
    if (machine::CancelRequested())
        return;
    ShowSystemUpdate();
    CInstallRun* run = context_.installRun;
    // With nothing to carry out the update, the message is posted with 1, so the page ends as
    // after a successful one.
    if (!run || !worker_) {
        PostMessage(kWmInstallEndUpdate, 1);
        return;
    }
    // Read here and passed by value, so the update does not call back into the page for it. The
    // result comes back as a message and EndRun follows from there.
    const bool removal = Removal();
    worker_->StartUpdate([run, removal]() { return run->FinalUpdate(removal); },
                         [this](bool updated) { PostMessage(kWmInstallEndUpdate, updated ? 1 : 0); });
}

// ------------------------------------------------------------ INSTALL.

CInstallPage::CInstallPage(CPageContext& context) : CInstallRunPage(context, kTemplateId)
{
    connect(&animation_, &QTimer::timeout, this, &CInstallPage::Animate);
}

bool CInstallPage::InitPageControls()
{
    CInstallRunPage::InitPageControls();
    ConfigureFixedControl("FIXED_CANCEL", TemplateControl(kCancelId));
    CreateLines();
    return true;
}

void CInstallPage::CreateLines()
{
    // The controls may be set up more than once; the old labels are deleted so that they do not
    // stay behind the new ones.
    for (const ContentLine& line : lines_) {
        delete line.text;
        delete line.icon;
    }
    lines_.clear();
    const CProfileFile& profile = context_.env.ConfigureProfile();
    const std::string& own = Config().Section();
    const std::string& base = Config().BaseSection();
    // The page's own section comes first, then its base section if it has one. The background
    // colour below is looked up the same way.
    const auto rectOf = [&](const char* key, RECT& rect) {
        return profile.GetRect(own.c_str(), key, rect) ||
               (!base.empty() && profile.GetRect(base.c_str(), key, rect));
    };
    DWORD background = 0;
    const bool coloured = profile.GetColor(own.c_str(), "CONTENT_BK_COLOR", background) ||
                          (!base.empty() && profile.GetColor(base.c_str(), "CONTENT_BK_COLOR", background));
    for (const DWORD i : Config().NumberedKeys("NUM_OF_CONTENT", "CONTENT_RECT_")) {
        // The prefix has 13 characters and a 32-bit number at most 10 digits, so with the end mark
        // 24 of the 32 bytes are used.
        char key[32];
        std::snprintf(key, sizeof key, "CONTENT_RECT_%u", static_cast<unsigned>(i));
        RECT rect{};
        if (!rectOf(key, rect))
            continue;
        ContentLine line;
        line.text = new QLabel(this);
        line.text->setObjectName(QStringLiteral("CONTENT_%1").arg(i));
        line.text->setFont(DefaultGuiFont());
        // The right and bottom of a RECT lie outside it, while this QRect constructor includes its
        // second corner. Left 10 and right 110 thus give columns 10 to 109, a width of 100.
        PlaceChild(*line.text, QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)));
        if (coloured) {
            QPalette colours = line.text->palette();
            colours.setColor(QPalette::Window, ColourOf(background));
            line.text->setPalette(colours);
            line.text->setAutoFillBackground(true);
        }
        line.icon = new QLabel(this);
        // The icon sits directly left of the text, so the configured rectangle has to leave
        // kIconSize pixels free on that side.
        PlaceChild(*line.icon, QRect(rect.left - kIconSize, rect.top, kIconSize, kIconSize));
        line.text->show();
        line.icon->show();
        lines_.push_back(line);
    }
}

QLabel* CInstallPage::LineText(int line) const
{
    return line >= 0 && line < LineCount() ? lines_[line].text : nullptr;
}

QLabel* CInstallPage::LineIcon(int line) const
{
    return line >= 0 && line < LineCount() ? lines_[line].icon : nullptr;
}

void CInstallPage::ShowRunStart(const std::vector<InstallWorkItem>& work)
{
    current_ = 0;
    frame_ = 0;
    updateLine_ = -1;
    for (ContentLine& line : lines_) {
        line.text->clear();
        line.icon->clear();
        // -1 marks a line without an item, which ShowItemEnded and Animate pass over.
        line.item = -1;
    }
    size_t next = 0;
    // Items are matched to lines in work order until one of them runs out. With 5 items and 3
    // lines the last two items run without a line.
    for (; next < work.size() && next < lines_.size(); ++next) {
        lines_[next].text->setText(QText(Text(installing_, work[next].index)));
        lines_[next].icon->setPixmap(InstallStateIcon(InstallIcon::Waiting, 0, kIconSize));
        lines_[next].item = work[next].index;
    }
    // A line shared with the last item shows the update once the item has
    // ended: until then it is that item's.
    if (hasSystemUpdate_ && next < lines_.size()) {
        lines_[next].text->setText(QText(systemUpdate_));
        lines_[next].icon->setPixmap(InstallStateIcon(InstallIcon::Waiting, 0, kIconSize));
    }
    animation_.start(kAnimationMs);
}

void CInstallPage::NoteFailure(CInstallRun& run, int index)
{
    // The entry must not count as installed after a failed item, so its flag is cleared; this
    // layout keeps no list of failures for a summary.
    if (ITEM_ENTRY* entry = run.Items().GetItem(index))
        entry->Installed = false;
}

void CInstallPage::ShowItemEnded(int index, bool success, const std::string& text)
{
    if (current_ >= LineCount() || lines_[current_].item != index)
        return;  // an item beyond the last line shares none
    lines_[current_].text->setText(QText(text));
    lines_[current_].icon->setPixmap(
        InstallStateIcon(success ? InstallIcon::Success : InstallIcon::Failure, 0, kIconSize));
    // Moves on to the next line, which Animate then shows as running.
    ++current_;
}

void CInstallPage::ShowSystemUpdate()
{
    if (hasSystemUpdate_ && !lines_.empty()) {
        updateLine_ = std::min(current_, LineCount() - 1);
        lines_[updateLine_].text->setText(QText(systemUpdate_));
        lines_[updateLine_].icon->setPixmap(InstallStateIcon(InstallIcon::Running, frame_, kIconSize));
    }
    // The page takes no input during the final update; EndRun enables it again.
    setEnabled(false);
}

void CInstallPage::Animate()
{
    // The update line goes first, since current_ may point to the same line. frame_ may keep
    // growing because the icon reduces it to the five frames.
    if (updateLine_ >= 0)
        lines_[updateLine_].icon->setPixmap(InstallStateIcon(InstallIcon::Running, frame_++, kIconSize));
    else if (current_ < LineCount() && lines_[current_].item >= 0)
        lines_[current_].icon->setPixmap(InstallStateIcon(InstallIcon::Running, frame_++, kIconSize));
}

void CInstallPage::EndRun(bool updated)
{
    setEnabled(true);
    animation_.stop();
    // Without an update line there is no icon to set; the result then leaves no trace on the page.
    if (updateLine_ >= 0)
        lines_[updateLine_].icon->setPixmap(
            InstallStateIcon(updated ? InstallIcon::Success : InstallIcon::Failure, 0, kIconSize));
    updateLine_ = -1;
    context_.wizard.Activate();
    EndPage(true);
}

// ------------------------------------------------------------ INSTALL1.

CInstallPage1::CInstallPage1(CPageContext& context) : CInstallRunPage(context, kTemplateId)
{
    connect(&animation_, &QTimer::timeout, this, &CInstallPage1::Animate);
    // The bar has a timer of its own, apart from the icon's. The model gets the value shown and
    // returns the next one, so the bar also moves while an item is running.
    connect(&progressTimer_, &QTimer::timeout, this, [this]() {
        if (progress_)
            progress_->setValue(model_.Tick(progress_->value()));
    });
}

bool CInstallPage1::InitPageControls()
{
    CInstallRunPage::InitPageControls();
    state_ = qobject_cast<QLabel*>(TemplateControl(kStateId));
    results_ = qobject_cast<QTreeWidget*>(TemplateControl(kResultsId));
    progress_ = qobject_cast<QProgressBar*>(TemplateControl(kProgressId));
    ConfigureFixedControl("FIXED_STATIC_STATE", state_, FixedControlKind::ColouredText);
    if (results_) {
        ConfigureFixedControl("FIXED_LIST_RESULT", results_, FixedControlKind::ListView);
        // One column without header, branches or selection makes the tree look like a plain list.
        results_->setColumnCount(1);
        results_->setHeaderHidden(true);
        results_->setRootIsDecorated(false);
        results_->setSelectionMode(QAbstractItemView::NoSelection);
        results_->setIconSize(QSize(kIconSize, kIconSize));
    }
    if (progress_) {
        ConfigureFixedControl("PROGRESS_BAR", progress_);
        // The range is fixed whatever the number of items; the model is given that number in
        // ShowRunStart.
        progress_->setRange(0, CInstallProgressModel::kRange);
        progress_->setTextVisible(false);
    }
    errorTitle_ = "STR_INST_ERROR";
    Config().GetString("STR_INST_ERROR", errorTitle_);
    return true;
}

QTreeWidgetItem* CInstallPage1::AddResultLine(const std::string& text)
{
    if (!results_)
        return nullptr;
    // The list owns the new line, so the returned pointer is valid until the list is cleared. It
    // is null when the template has no list.
    auto* line = new QTreeWidgetItem(results_, QStringList(QText(text)));
    line->setIcon(0, QIcon(InstallStateIcon(InstallIcon::NewLine, 0, kIconSize)));
    results_->scrollToItem(line);
    return line;
}

void CInstallPage1::ShowRunStart(const std::vector<InstallWorkItem>& work)
{
    if (results_)
        results_->clear();
    // Clearing the list deleted its lines, so a pointer left from an earlier run would dangle in
    // Animate.
    animated_ = nullptr;
    frame_ = 0;
    model_.Start(static_cast<int>(work.size()));
    if (progress_)
        progress_->setValue(0);
    progressTimer_.start(kProgressMs);
    animation_.start(kAnimationMs);
}

void CInstallPage1::ShowItemStarting(const std::string& text)
{
    if (state_)
        state_->setText(QText(text));
    // The new line becomes the one Animate turns until ShowItemEnded gives it a final icon.
    animated_ = AddResultLine(text);
}

// Listed in the summary at the end.
void CInstallPage1::NoteFailure(CInstallRun& run, int index)
{
    run.ItemFailed(index);
}

void CInstallPage1::ShowItemEnded(int, bool success, const std::string& text)
{
    // The model is told what the bar shows at this moment, so it goes on from there for the next
    // item.
    if (progress_)
        model_.ItemEnded(progress_->value());
    if (state_)
        state_->setText(QText(text));
    // The index is not needed: the worker waits after each item's end, so the animated line
    // belongs to the item that has just ended.
    if (animated_) {
        animated_->setText(0, QText(text));
        animated_->setIcon(0, QIcon(InstallStateIcon(success ? InstallIcon::Success : InstallIcon::Failure,
                                                     0, kIconSize)));
    }
    // Stops the animation of this line; the next tick would otherwise draw the running icon over
    // the result.
    animated_ = nullptr;
}

void CInstallPage1::ShowSystemUpdate()
{
    if (state_)
        state_->setText(QText(systemUpdate_));
    // The update gets a line like an item, and EndRun sets its final icon.
    animated_ = AddResultLine(systemUpdate_);
}

void CInstallPage1::Animate()
{
    if (animated_)
        animated_->setIcon(0, QIcon(InstallStateIcon(InstallIcon::Running, frame_++, kIconSize)));
}

void CInstallPage1::EndRun(bool updated)
{
    context_.wizard.Activate();
    // Fills the bar whatever the model had reached, as nothing is left to run.
    if (progress_)
        progress_->setValue(CInstallProgressModel::kRange);
    if (animated_)
        animated_->setIcon(
            0, QIcon(InstallStateIcon(updated ? InstallIcon::Success : InstallIcon::Failure, 0, kIconSize)));
    animated_ = nullptr;
    progressTimer_.stop();
    animation_.stop();
    // Leaves the final state on view for a moment. With the page as receiver, Qt drops the call if
    // the page is destroyed during the pause.
    QTimer::singleShot(kEndPauseMs, this, &CInstallPage1::Finish);
}

void CInstallPage1::Finish()
{
    CInstallRun* run = context_.installRun;
    // The summary appears only when the option asks for it and at least one item failed; otherwise
    // the page ends at once.
    if (run && context_.env.Options().showInstallError) {
        const CFailedItems& failures = run->Records().FailedItems();
        if (failures.GetFailedCount() > 0) {
            // The title, an empty line and then one name to a line: failures A and B give the
            // title followed by A and B on lines of their own.
            std::string text = errorTitle_ + "\r\n\r\n";
            for (uint32_t i = 0; i < failures.GetFailedCount(); ++i)
                text += failures.GetFailedItemName(i) + "\r\n";
            CMessageDlg box(context_.env, &context_.wizard);
            box.SetMessage(text, context_.env.Model().programName, kStyleOk);
            // Returns once the user has closed the box, so the page does not change behind the
            // open summary.
            box.ShowModal();
        }
    }
    EndPage(true);
}

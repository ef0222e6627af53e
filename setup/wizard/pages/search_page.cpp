/*
 * Runs work on the search's worker and brings its result back to the page through Qt's event
 * queue. StartWork makes a receiver that the page and the worker's callback share; its Post queues
 * a CWizardEvent, which event() hands to HandleMessage and, for the results message, on to the
 * derived page's SearchResults. A non-null receiver_ is what marks the page as waiting, so a
 * second search or other work is not started meanwhile. StopWaiting ends that state when the
 * result arrives, when the page is left and when it is destroyed.
 */
#include "wizard/pages/search_page.h"

#include "env/install_env.h"
#include "log/log.h"
#include "printers/printer_search.h"
#include "wizard/page_kinds.h"
#include "wizard/wizard_event.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTreeWidget>

void CSearchReceiver::Detach()
{
    // Takes the lock Post holds while it posts, so once this returns no post to the old target is
    // under way and none can begin.
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

// Under the lock the page cannot go: it detaches first.
void CSearchReceiver::Post(uint32_t message, bool result)
{
    std::lock_guard lock(mutex_);
    // postEvent may be called from any thread and takes ownership of the event; the page handles
    // it later, on its own thread.
    if (target_)
        QCoreApplication::postEvent(target_, new CWizardEvent(message, result ? 1 : 0, {}));
}

CSearchPage::CSearchPage(CPageContext& context, int templateId) : CWizardPage(context, templateId) {}

// The worker's callback holds its own reference to the receiver, which can therefore outlive the
// page; detaching leaves it with nobody to post to.
CSearchPage::~CSearchPage() { StopWaiting(); }

bool CSearchPage::event(QEvent* event)
{
    if (event->type() == CWizardEvent::Type()) {
        const auto* message = static_cast<CWizardEvent*>(event);
        HandleMessage(message->Message(), message->Param(), message->Text());
        return true;
    }
    return CWizardPage::event(event);
}

void CSearchPage::LeavePage()
{
    StopWaiting();
    CWizardPage::LeavePage();
}

void CSearchPage::StopWaiting()
{
    // Does nothing when no work is awaited. The steps below can be repeated without harm, so
    // callers need not ask first whether the page waits.
    if (receiver_) {
        receiver_->Detach();
        receiver_.reset();
    }
    HideSearchWindow();
    setEnabled(true);
}

void CSearchPage::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    // A page that gives StartWork another message has to handle that message itself and call
    // StopWaiting, since this branch does not.
    if (message != kWmSearchResults) {
        CWizardPage::HandleMessage(message, param, text);
        return;
    }
    // Comes before SearchResults, so that the derived page is enabled again and may start new work
    // from there.
    StopWaiting();
    SearchResults(param != 0);
}

void CSearchPage::StartSearch()
{
    EnableNext(false);
    if (receiver_)
        return;  // the running search's result comes to this page
    // With no search object a failure is posted rather than reported by a direct call.
    // SearchResults thus runs after the caller has finished, as it does with a real search, and
    // receiver_ holds off a second start until then.
    if (!Search()) {
        receiver_ = std::make_shared<CSearchReceiver>(this);
        receiver_->Post(kWmSearchResults, false);
        return;
    }
    if (!StartWork(kWmSearchResults, [this](WorkDone done) { return Search()->Start(std::move(done)); }))
        context_.env.Log().Write("Page [%s]: the printer search did not start", SectionName().c_str());
}

bool CSearchPage::StartWork(uint32_t message, const std::function<bool(WorkDone)>& start)
{
    if (receiver_)
        return false;
    // Must exist before `start` runs, because the worker can finish before `start` returns.
    receiver_ = std::make_shared<CSearchReceiver>(this);
    ShowSearchWindow();
    // The page stays usable for the user only while no work runs.
    auto receiver = receiver_;
    if (!start([receiver, message](bool result) { receiver->Post(message, result); })) {
        receiver_->Detach();
        receiver_.reset();
        return false;
    }
    // Even if the worker has already posted its result, the event is handled only once control is
    // back in the event loop, so StopWaiting's enabling comes after this.
    setEnabled(false);
    return true;
}

void CSearchPage::ShowSearchWindow()
{
    const std::string section = PageText("SEARCH_DLG");
    if (section.empty() || !context_.env.ConfigureProfile().HasSection(section))
        return;
    // The window is kept between searches and made anew only when SEARCH_DLG names another
    // section.
    if (!searchWindow_ || searchWindow_->SectionName() != section) {
        searchWindow_ = CreatePageOfKind(section, context_);
        if (!searchWindow_)
            return;
        searchWindow_->SetConfig(section);
        // A window that could not be created is dropped, so the next search tries again; the
        // search itself goes on without one.
        if (!searchWindow_->CreatePage(nullptr)) {
            searchWindow_.reset();
            return;
        }
        // A dialog of the wizard's window: window managers keep it in front
        // of the wizard, and it goes with the wizard.
        searchWindow_->setParent(window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    }
    // Over the middle of the wizard; without a window manager nothing
    // else places it.
    const QRect wizard = window()->frameGeometry();
    // rect().center() is measured from the window's own corner, so the difference is the new
    // top-left corner: with the wizard's centre at (500, 400), a 200 by 100 window goes to (401,
    // 351).
    searchWindow_->move(wizard.center() - searchWindow_->rect().center());
    searchWindow_->setEnabled(true);
    searchWindow_->show();
    searchWindow_->EnterPage({});
    // Entering a page brings the wizard to the front; the searching window
    // belongs in front of it.
    searchWindow_->raise();
    searchWindow_->activateWindow();
}

void CSearchPage::HideSearchWindow()
{
    // The visibility check pairs each LeavePage with an EnterPage, although StopWaiting may call
    // this several times.
    if (searchWindow_ && searchWindow_->isVisible()) {
        searchWindow_->LeavePage();
        searchWindow_->hide();
    }
}

void CSearchPage::ConfigureList(int columns)
{
    list_ = qobject_cast<QTreeWidget*>(TemplateControl(kListId));
    if (!list_)
        return;
    ConfigureFixedControl("FIXED_CTL_LIST", list_, FixedControlKind::ListView);
    std::string section;
    Config().GetObjectSection("FIXED_CTL_LIST", section);
    QStringList titles;
    for (int i = 0; i < columns; ++i) {
        // A missing title still adds an empty one, so each column keeps its own number.
        const std::string key = "COLUMN_NAME_" + std::to_string(i);
        std::string title;
        if (!section.empty())
            context_.env.ConfigureProfile().GetString(Config().KeySection(section, key.c_str()).c_str(), key.c_str(),
                                                      title);
        titles << QText(title);
    }
    list_->setColumnCount(columns);
    list_->setHeaderLabels(titles);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
}

void CSearchPage::OnClicked(QWidget* button, std::function<void()> handler)
{
    auto* clickable = qobject_cast<QAbstractButton*>(button);
    if (!clickable)
        return;
    // Pages connect their buttons each time InitPageControls runs; without this, one click would
    // run the handler once for every such call.
    disconnect(clickable, &QAbstractButton::clicked, nullptr, nullptr);
    connect(clickable, &QAbstractButton::clicked, this, [handler = std::move(handler)]() { handler(); });
}

void CSearchPage::EnableNext(bool enable)
{
    if (next_)
        next_->setEnabled(enable);
}

void CSearchPage::PostCommandOf(const char* type, const std::string& parameter)
{
    CommandRecord record;
    record.type = type;
    record.params[0] = CommandRecord::Field(parameter);
    PostCommand(record);
}

std::string CSearchPage::PageText(const char* key) const
{
    std::string value;
    Config().GetString(key, value);
    return value;
}

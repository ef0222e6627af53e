/*
 * Lets code on any thread drive the wizard. Most requests go through OnGuiThread, which runs a
 * function at once on the wizard's thread or blocks a worker until that thread has run it; posted
 * messages are queued instead and return at once. ShowSystemMessageBox translates between system
 * style flags and button ids and Qt's own, and can be used without a port. The one piece of state
 * the port changes after construction is the cancelled flag, set by ConfirmCancel and readable
 * from other threads.
 */
#include "wizard/qt_ui_port.h"

#include "env/install_env.h"
#include "log/log.h"
#include "wizard/wizard.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

// The system's button ids.
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Ties a Qt button to the system id reported for it, so one table both builds the box and
// translates its answer.
struct ButtonId {
    QMessageBox::StandardButton button;
    int id;
};

std::vector<ButtonId> ButtonsOf(uint32_t style)
{
    using B = QMessageBox;
    // The low hex digit of the style picks the button set: 0x31 gives 1, OK and Cancel. A digit
    // not listed gets a lone OK.
    switch (style & 0x0F) {
    case 1: return {{B::Ok, kIdOk}, {B::Cancel, kIdCancel}};
    case 2: return {{B::Abort, kIdAbort}, {B::Retry, kIdRetry}, {B::Ignore, kIdIgnore}};
    case 3: return {{B::Yes, kIdYes}, {B::No, kIdNo}, {B::Cancel, kIdCancel}};
    case 4: return {{B::Yes, kIdYes}, {B::No, kIdNo}};
    case 5: return {{B::Retry, kIdRetry}, {B::Cancel, kIdCancel}};
    default: return {{B::Ok, kIdOk}};
    }
}

QMessageBox::Icon IconOf(uint32_t style)
{
    // The second hex digit picks the icon: 0x31 gives 0x30, the warning sign.
    switch (style & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

int ShowSystemMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                         uint32_t style, bool rightToLeft)
{
    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("message"));
    box.setIcon(IconOf(style));
    box.setWindowTitle(QText(caption));
    // Texts may come with system line ends; without the carriage returns the line feeds alone
    // break the lines.
    box.setText(QText(text).remove(QLatin1Char('\r')));
    box.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const std::vector<ButtonId> buttons = ButtonsOf(style);
    QMessageBox::StandardButtons set;
    for (const ButtonId& entry : buttons)
        set |= entry.button;
    box.setStandardButtons(set);
    // A caller may have set the wait cursor. The arrow is stacked on top of it while the user has
    // to answer, and the restore below brings the earlier cursor back.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int chosen = box.exec();
    QApplication::restoreOverrideCursor();
    for (const ButtonId& entry : buttons)
        if (entry.button == chosen)
            return entry.id;
    // Reached when the result matches none of the buttons, as when the box is closed from outside.
    // A choice then counts as Cancel, even for Yes and No, and a plain notice as OK.
    return buttons.size() > 1 ? kIdCancel : kIdOk;
}

CQtUiPort::CQtUiPort(CWizard& wizard) : wizard_(wizard), cancelQuestion_(wizard.Env()) {}

// On the GUI thread the call is made at once: a blocking queued call to
// one's own thread would wait for ever.
template <typename Result, typename Function>
Result CQtUiPort::OnGuiThread(Function function)
{
    if (QThread::currentThread() == wizard_.thread())
        return function();
    // A void call has no result to store, so it needs an invokeMethod call without a return
    // pointer. In both branches the worker sleeps until the function has run, which is why callers
    // may capture their arguments by reference. The GUI thread must not be waiting for that same
    // worker meanwhile, or neither would go on.
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(&wizard_, function, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(&wizard_, function, Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

void CQtUiPort::PostToWizard(uint32_t message, uintptr_t param, const std::string& text)
{
    // Qt takes ownership of the event, and the caller goes on without waiting for it to be
    // handled.
    QCoreApplication::postEvent(&wizard_, new CWizardEvent(message, param, text));
}

void CQtUiPort::SendToWizard(uint32_t message, uintptr_t param, const std::string& text)
{
    OnGuiThread<void>([this, message, param, &text]() { wizard_.HandleMessage(message, param, text); });
}

// The wizard hands a message it does not handle itself to the page shown.
void CQtUiPort::PostToPage(uint32_t message, uintptr_t param, const std::string& text)
{
    PostToWizard(message, param, text);
}

void CQtUiPort::SendToPage(uint32_t message, uintptr_t param, const std::string& text)
{
    OnGuiThread<void>([this, message, param, &text]() {
        // The page is looked up on the GUI thread at the moment of delivery, so a worker never
        // holds a page pointer. With no page shown the message is dropped.
        if (CWizardPage* page = wizard_.GetCurrentPage())
            page->HandleMessage(message, param, text);
    });
}

int CQtUiPort::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style)
{
    return OnGuiThread<int>([this, &text, &caption, style]() {
        // A hidden wizard is not used as owner; the box then stands as a window of its own.
        return ShowSystemMessageBox(wizard_.isVisible() ? &wizard_ : nullptr, text, caption, style,
                                    wizard_.Env().Options().rightAlign);
    });
}

// Commands run from workers too; only the GUI thread shows the cursor.
void CQtUiPort::BeginWaitCursor()
{
    // Qt keeps override cursors on a stack, so each begin needs its end on the same thread. A pair
    // split between a worker and the GUI thread would leave the stack uneven.
    if (QThread::currentThread() == wizard_.thread())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtUiPort::EndWaitCursor()
{
    if (QThread::currentThread() == wizard_.thread())
        QApplication::restoreOverrideCursor();
}

bool CQtUiPort::ShowProgressWindow(const std::string& section)
{
    return OnGuiThread<bool>([this, &section]() { return wizard_.ShowProgressWindow(section); });
}

void CQtUiPort::CloseProgressWindow()
{
    OnGuiThread<void>([this]() { wizard_.CloseProgressWindow(); });
}

void CQtUiPort::ShowWizard(bool show)
{
    OnGuiThread<void>([this, show]() { wizard_.setVisible(show); });
}

void CQtUiPort::EnableWizard(bool enable, bool bringToFront)
{
    OnGuiThread<void>([this, enable, bringToFront]() { wizard_.EnableWizard(enable, bringToFront); });
}

void CQtUiPort::SetRightToLeft(bool rightToLeft)
{
    OnGuiThread<void>([this, rightToLeft]() { wizard_.SetRightToLeft(rightToLeft); });
}

void CQtUiPort::UpdateBackground()
{
    // update() schedules the repaint, so the call can return before anything is drawn.
    OnGuiThread<void>([this]() { wizard_.update(); });
}

void CQtUiPort::RebuildPages()
{
    OnGuiThread<void>([this]() { wizard_.RefreshAllPages(); });
}

bool CQtUiPort::OpenPage(const std::string& section)
{
    return OnGuiThread<bool>([this, &section]() { return wizard_.OpenDialog(0, section); });
}

bool CQtUiPort::PreviousPage()
{
    // Going back uses the same OpenDialog as OpenPage, with a special request number in place of a
    // section name.
    return OnGuiThread<bool>([this]() { return wizard_.OpenDialog(kOpenPreviousPage, {}); });
}

bool CQtUiPort::RunModalPage(const std::string& section)
{
    // A worker that calls this waits until the wizard's RunModalPage returns. The true below says
    // that the request was made and carries no answer from the page.
    OnGuiThread<void>([this, &section]() { wizard_.RunModalPage(section); });
    return true;
}

bool CQtUiPort::ConfirmCancel()
{
    // The question runs on the GUI thread, but the flag is set on the caller's thread, hence the
    // atomic. It is set on a yes and not cleared here again, so a later no leaves Cancelled()
    // true.
    const bool confirmed = OnGuiThread<bool>([this]() { return cancelQuestion_.Ask(&wizard_); });
    if (confirmed)
        cancelled_.store(true);
    return confirmed;
}

bool CQtUiPort::ToggleObjects(const std::vector<std::string>& names)
{
    return OnGuiThread<bool>([this, &names]() {
        CWizardPage* page = wizard_.GetCurrentPage();
        if (!page)
            return false;
        // Names are matched without case, and every control bearing a name is flipped. A name
        // listed twice flips its controls back, and a name that matches nothing still gives true;
        // false means that no page is shown.
        for (const std::string& name : names)
            for (QWidget* control : page->ObjectControls())
                if (control->objectName().compare(QText(name), Qt::CaseInsensitive) == 0)
                    control->setVisible(!control->isVisible());
        return true;
    });
}

// exit, not quit: quit first asks every window to close, and the wizard
// answers a close with the cancel question.
void CQtUiPort::PostQuit()
{
    // Queued on the application object, so the caller's work on the GUI thread finishes before the
    // event loop is told to end, and a worker may call it too.
    QMetaObject::invokeMethod(QCoreApplication::instance(), []() { QCoreApplication::exit(0); },
                              Qt::QueuedConnection);
}

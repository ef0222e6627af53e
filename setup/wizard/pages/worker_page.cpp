/*
 * Carries a worker's messages to its page: PostMessage queues an event, and event() later unpacks
 * it on the page's own thread and calls HandleMessage.
 */
#include "wizard/pages/worker_page.h"

#include "wizard/wizard_event.h"

#include <QCoreApplication>

void CWorkerPage::PostMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    // Qt's queue owns the event and deletes it after delivery.
    QCoreApplication::postEvent(this, new CWizardEvent(message, param, text));
}

bool CWorkerPage::event(QEvent* event)
{
    if (event->type() == CWizardEvent::Type()) {
        const auto* message = static_cast<const CWizardEvent*>(event);
        HandleMessage(message->Message(), message->Param(), message->Text());
        return true;
    }
    return CWizardPage::event(event);
}

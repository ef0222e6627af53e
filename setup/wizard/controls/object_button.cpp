/*
 * Turns a configured object into a push button that posts its command to the page, whether by
 * click or by Enter. The command is copied at construction, so the object description need not
 * outlive the button.
 */
#include "wizard/controls/object_button.h"

#include "wizard/controls/text_control.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QKeyEvent>

CObjectButton::CObjectButton(const OBJECT_INFO& object, CWizardPage& page)
    : QPushButton(&page), page_(page), command_(object.command)
{
    setText(QText(object.text).remove(QLatin1Char('\r')));
    setFont(object.fontGiven ? FontOf(object.font) : DefaultGuiFont());
    setCursor(Qt::PointingHandCursor);
    // Auto-default off keeps a dialog from making this its default button. QPushButton then does
    // not click on Enter by itself, which is why keyPressEvent posts the command; the space key
    // still clicks through the base class.
    setAutoDefault(false);
    if (object.size.cx == 0 || object.size.cy == 0) {
        const QSize fitted = FittedTextSize(text(), font());
        PlaceChild(*this, QRect(object.position.x, object.position.y, fitted.width(), fitted.height()));
    }
    connect(this, &QPushButton::clicked, this, [this]() { page_.PostCommand(command_); });
}

void CObjectButton::enterEvent(QEnterEvent* event)
{
    hot_ = true;
    QPushButton::enterEvent(event);
}

void CObjectButton::leaveEvent(QEvent* event)
{
    hot_ = false;
    QPushButton::leaveEvent(event);
}

void CObjectButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        page_.PostCommand(command_);
    else
        QPushButton::keyPressEvent(event);
}

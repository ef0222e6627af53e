// A push button object (BUTTON.): the system's button with the object's
// label and font; a click or the Enter key posts its command. Without a
// SIZE it fits its label.
#pragma once

#include "wizard/page_config.h"

#include <QPushButton>

class CWizardPage;

class CObjectButton : public QPushButton {
    Q_OBJECT
public:
    CObjectButton(const OBJECT_INFO& object, CWizardPage& page);

    bool IsHot() const { return hot_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CWizardPage& page_;
    CommandRecord command_;
    bool hot_ = false;
};

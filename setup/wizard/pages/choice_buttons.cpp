/*
 * Sets and reads a pair of radio buttons as a number, and fills a control's background.
 * RadioChoice returns the numbers SetRadioChoice takes, with -1 for neither, so a stored choice
 * can be set again. A null button is skipped.
 */
#include "wizard/pages/choice_buttons.h"

#include "wizard/wizard_style.h"

#include <QAbstractButton>

void SetRadioChoice(QAbstractButton* first, QAbstractButton* second, int choice)
{
    for (QAbstractButton* button : {first, second}) {
        if (!button)
            continue;
        // Exclusive buttons cannot all be cleared while exclusive.
        button->setAutoExclusive(false);
        button->setChecked(false);
    }
    if (choice == 0 && first)
        first->setChecked(true);
    if (choice == 1 && second)
        second->setChecked(true);
    // Exclusive again only once the choice is set, so that a later click on one button clears the
    // other.
    for (QAbstractButton* button : {first, second})
        if (button)
            button->setAutoExclusive(true);
}

int RadioChoice(const QAbstractButton* first, const QAbstractButton* second)
{
    if (first && first->isChecked())
        return 0;
    if (second && second->isChecked())
        return 1;
    return -1;
}

void SetButtonBackground(QWidget* control, const std::optional<DWORD>& colour)
{
    if (!control)
        return;
    if (!colour) {
        control->setAutoFillBackground(false);
        return;
    }
    QPalette colours = control->palette();
    colours.setColor(QPalette::Window, ColourOf(*colour));
    colours.setColor(QPalette::Button, ColourOf(*colour));
    control->setPalette(colours);
    control->setAutoFillBackground(true);
}

// Helpers of the pages whose template has check boxes and radio buttons
// configured from object sections (BACK_COLOR, an initial state).
#pragma once

#include "profile/win_types.h"

#include <QColor>

#include <optional>

class QAbstractButton;
class QWidget;

// Selects the radio button of `choice` among the two (0 first, 1 second,
// anything else neither).
void SetRadioChoice(QAbstractButton* first, QAbstractButton* second, int choice);
int RadioChoice(const QAbstractButton* first, const QAbstractButton* second);
// Paints the control's text over a brush of the colour (none: the page shows).
void SetButtonBackground(QWidget* control, const std::optional<DWORD>& colour);

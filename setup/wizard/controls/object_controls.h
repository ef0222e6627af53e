// The controls made from a page's configured objects. Each carries its
// object section's name as Qt object name and its text as accessible name.
#pragma once

#include "wizard/page_config.h"

#include <QRect>

class CWizardPage;
class QWidget;

// The control of one object, placed and set up on the page; null when the
// object gets none (a text box whose file cannot be read, a kind this
// build does not show yet).
QWidget* CreateObjectControl(ObjectKind kind, const OBJECT_INFO& object, CWizardPage& page);

// The rectangle of an object: its position and size, or 10 by 10 when a
// size is 0 (the control then fits itself).
QRect ObjectRect(const OBJECT_INFO& object);

// A text object (STATIC.): the object's NAME in its font and colours,
// drawn on the page's background unless it has a BACK_COLOR. Without a
// SIZE it fits its text: the widest line plus 10 wide, the text high.
#pragma once

#include "wizard/page_config.h"

#include <QLabel>

class CTextControl : public QLabel {
    Q_OBJECT
public:
    CTextControl(const OBJECT_INFO& object, QWidget& page);
};

// The size a text needs in a font: the widest line + 10, and the height of
// all lines.
QSize FittedTextSize(const QString& text, const QFont& font);

// The few conversions between the configuration's terms and Qt's: colours
// (COLORREF 0x00BBGGRR), font sections, dialog units of the default GUI
// font, and positions that mirror on a right-to-left page.
#pragma once

#include "profile/win_types.h"
#include "wizard/page_config.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string>

class QLabel;
class QWidget;

QColor ColourOf(DWORD colourRef);
// The installer's texts are UTF-8.
inline QString QText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string StdText(const QString& text)
{
    return text.toStdString();
}

// The default GUI font at normal weight.
QFont DefaultGuiFont();
// A font section on top of the default GUI font.
QFont FontOf(const FONT_INFO& font);

// A rectangle of dialog units in pixels, as the default GUI font's average
// character width and height scale them (x: width / 4, y: height / 8).
QRect DialogUnitsToPixels(const QRect& dialogUnits);

// A rectangle given in left-to-right page coordinates, mirrored within the
// parent when the parent reads right to left.
QRect VisualRect(const QWidget& parent, const QRect& logical);
// Places a child at its configured rectangle (see VisualRect).
void PlaceChild(QWidget& child, const QRect& logical);
// A label whose text is a left-to-right run by nature (a path, an address,
// a name): it keeps that order on a right-to-left page, where the reading
// order would move its neutral ends (a trailing backslash) to the other
// side, and stays on the page's reading side.
void ShowLeftToRight(QLabel& label);

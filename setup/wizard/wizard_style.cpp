/*
 * Turns configured colours, fonts and dialog-unit rectangles into Qt values, and places widgets on
 * pages of either reading direction. Font sections and dialog units both start from
 * DefaultGuiFont, so the application's font sets the scale of a page.
 */
#include "wizard/wizard_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QWidget>

QColor ColourOf(DWORD colourRef)
{
    return QColor(static_cast<int>(colourRef & 0xFF), static_cast<int>(colourRef >> 8 & 0xFF),
                  static_cast<int>(colourRef >> 16 & 0xFF));
}

QFont DefaultGuiFont()
{
    QFont font = QApplication::font();
    font.setWeight(QFont::Normal);
    return font;
}

QFont FontOf(const FONT_INFO& info)
{
    QFont font = DefaultGuiFont();
    if (!info.faceName.empty())
        font.setFamily(QText(info.faceName));
    // A logical height: negative is the character height, positive the
    // cell height; either way the pixel size of the text.
    if (info.height != 0)
        font.setPixelSize(info.height < 0 ? -info.height : info.height);
    // Weights below 700 stay at the default font's normal weight.
    if (info.weight >= 700)
        font.setWeight(QFont::Bold);
    font.setItalic(info.italic);
    font.setUnderline(info.underline);
    return font;
}

QRect DialogUnitsToPixels(const QRect& dialogUnits)
{
    const QFontMetrics metrics(DefaultGuiFont());
    // The average width of the Latin letters, as the dialog manager measures it.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The sum over 52 letters divided by 26 is twice the average width; adding 1 before halving
    // rounds it. An advance of 364 gives 14, then 7, so 100 units become 175 pixels.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    const auto x = [baseX](int units) { return units * baseX / 4; };
    const auto y = [baseY](int units) { return units * baseY / 8; };
    return QRect(x(dialogUnits.x()), y(dialogUnits.y()), x(dialogUnits.width()),
                 y(dialogUnits.height()));
}

QRect VisualRect(const QWidget& parent, const QRect& logical)
{
    return QStyle::visualRect(parent.layoutDirection(), parent.rect(), logical);
}

// The parent needs its final size first: in a right-to-left parent 200 wide, x 10 with width 50
// lands at x 140.
void PlaceChild(QWidget& child, const QRect& logical)
{
    QWidget* parent = child.parentWidget();
    child.setGeometry(parent ? VisualRect(*parent, logical) : logical);
}

void ShowLeftToRight(QLabel& label)
{
    const bool rightToLeftPage = label.parentWidget() && label.parentWidget()->layoutDirection() == Qt::RightToLeft;
    // Qt mirrors AlignLeft and AlignRight by the label's own direction, so with that fixed,
    // AlignRight means the physical right.
    label.setLayoutDirection(Qt::LeftToRight);
    label.setAlignment((rightToLeftPage ? Qt::AlignRight : Qt::AlignLeft) | (label.alignment() & Qt::AlignVertical_Mask));
}

/*
 * Shows a page's text object as a plain-text label and measures the text itself when the object's
 * size lacks a width or a height.
 */
#include "wizard/controls/text_control.h"

#include "wizard/wizard_style.h"

#include <QFontMetrics>
#include <QStyle>

QSize FittedTextSize(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    int width = 0;
    // Empty parts are kept, so empty text still counts as one line and measures 10 wide; "a\nb"
    // gives two line heights.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QSize(width + 10, metrics.height() * static_cast<int>(lines.size()));
}

CTextControl::CTextControl(const OBJECT_INFO& object, QWidget& page) : QLabel(&page)
{
    QString text = QText(object.text);
    text.remove(QLatin1Char('\r'));
    setText(text);
    setTextFormat(Qt::PlainText);
    setFont(object.fontGiven ? FontOf(object.font) : DefaultGuiFont());
    QPalette colours = palette();
    if (object.coloursGiven)
        colours.setColor(QPalette::WindowText, ColourOf(object.colour));
    if (object.backColourGiven) {
        colours.setColor(QPalette::Window, ColourOf(object.backColour));
        setAutoFillBackground(true);
    }
    setPalette(colours);
    const Qt::Alignment horizontal = object.centred ? Qt::AlignHCenter : Qt::AlignLeft;
    setAlignment(QStyle::visualAlignment(page.layoutDirection(), horizontal | Qt::AlignTop));
    setWordWrap(object.size.cx != 0);
    // One missing dimension replaces both, so a width given without a height still yields the
    // width of the unwrapped text.
    if (object.size.cx == 0 || object.size.cy == 0) {
        const QSize fitted = FittedTextSize(text, font());
        PlaceChild(*this, QRect(object.position.x, object.position.y, fitted.width(), fitted.height()));
    }
}

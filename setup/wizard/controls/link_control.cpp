/*
 * Draws the clickable text of a page object and posts that object's command to the page. The
 * constructor settles colours, font and bitmaps once; afterwards the mouse handlers change hot_
 * and pressed_ and ask for a repaint, and paintEvent derives the colour and the bitmap from those
 * flags through CurrentColour and CurrentBitmap. Hovering also takes the keyboard focus, so that
 * Enter reaches keyPressEvent and posts the same command as a click.
 */
#include "wizard/controls/link_control.h"

#include "wizard/controls/bitmap_lookup.h"
#include "wizard/controls/picture_control.h"
#include "wizard/controls/text_control.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

constexpr const char* kDefaultOff = "IDB_OFF_BUTTON";
constexpr const char* kDefaultOn = "IDB_ON_BUTTON";
constexpr const char* kDefaultClicked = "IDB_CLICKED_BUTTON";

}  // namespace

CMyLink::CMyLink(const OBJECT_INFO& object, CWizardPage& page, bool unsupported)
    : QWidget(&page),
      page_(page),
      object_(object),
      text_(QText(object.text).remove(QLatin1Char('\r'))),
      unsupported_(unsupported),
      normal_(ColourOf(object.coloursGiven ? object.colour : kDefaultNormal)),
      highlight_(ColourOf(object.coloursGiven ? object.highlightColour : kDefaultHighlight)),
      disabled_(object.coloursGiven ? ColourOf(object.disabledColour) : QColor(Qt::gray))
{
    setFont(object.fontGiven ? FontOf(object.font) : DefaultGuiFont());
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (!unsupported_)
        setCursor(Qt::PointingHandCursor);
    if (object.useBitmaps) {
        // Configured bitmaps replace the defaults only as a pair.
        const bool configured = !object.offBitmap.empty() && !object.onBitmap.empty();
        const CBitmapLookup& bitmaps = page.Context().bitmaps;
        const QColor key = ColourOf(object.transparentColour);
        off_ = WithTransparentColour(bitmaps.Load(configured ? object.offBitmap : kDefaultOff), key);
        on_ = WithTransparentColour(bitmaps.Load(configured ? object.onBitmap : kDefaultOn), key);
        const std::string clicked = configured ? object.clickedBitmap : kDefaultClicked;
        // A configured pair without a clicked bitmap shows the off bitmap while pressed; the
        // default clicked bitmap is used only together with the default pair.
        clicked_ = clicked.empty() ? off_ : WithTransparentColour(bitmaps.Load(clicked), key);
    }
    // One zero side is enough to fit both. Text of 80 x 16 beside an off bitmap of 16 x 20 gives
    // 80 + 16 + 4 = 100 wide and 20 high; the 4 is the gap that paintEvent leaves as well, so the
    // two must change together.
    if (object.size.cx == 0 || object.size.cy == 0) {
        QSize fitted = FittedTextSize(text_, font());
        if (!off_.isNull())
            fitted = QSize(fitted.width() + off_.width() + 4, std::max(fitted.height(), off_.height()));
        PlaceChild(*this, QRect(object.position.x, object.position.y, fitted.width(), fitted.height()));
    }
}

QColor CMyLink::CurrentColour() const
{
    if (unsupported_)
        return disabled_;
    return hot_ ? highlight_ : normal_;
}

const QPixmap& CMyLink::CurrentBitmap() const
{
    if (pressed_)
        return clicked_;
    return hot_ && !unsupported_ ? on_ : off_;
}

void CMyLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect textArea = rect();
    const QPixmap& bitmap = CurrentBitmap();
    if (!bitmap.isNull()) {
        // visualRect mirrors the area in a right-to-left layout. In a control 100 wide, a bitmap
        // 16 wide is drawn at x = 0, or at x = 84 when mirrored, and the text gets the other 80
        // pixels.
        const QRect bitmapArea = QStyle::visualRect(layoutDirection(), rect(),
                                                    QRect(QPoint(0, 0), bitmap.size()));
        painter.drawPixmap(bitmapArea.topLeft(), bitmap);
        textArea = QStyle::visualRect(layoutDirection(), rect(),
                                      rect().adjusted(bitmap.width() + 4, 0, 0, 0));
    }
    painter.setPen(CurrentColour());
    painter.setFont(font());
    painter.drawText(textArea, static_cast<int>(QStyle::visualAlignment(layoutDirection(),
                                                                        Qt::AlignLeft | Qt::AlignTop)),
                     text_);
}

void CMyLink::enterEvent(QEnterEvent*)
{
    if (unsupported_)
        return;
    hot_ = true;
    setFocus(Qt::MouseFocusReason);
    if (!object_.script.empty())
        page_.SetDescription(object_.script);
    update();
}

void CMyLink::leaveEvent(QEvent*)
{
    const bool wasHot = hot_;
    hot_ = false;
    pressed_ = false;
    // An unsupported link never becomes hot, so leaving it does not wipe a description it did not
    // set.
    if (wasHot)
        page_.SetDescription({});
    update();
}

void CMyLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    update();
}

void CMyLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press on this link that no leave event has cancelled.
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    update();
    page_.PostCommand(object_.command);
}

void CMyLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        page_.PostCommand(object_.command);
    else
        QWidget::keyPressEvent(event);
}

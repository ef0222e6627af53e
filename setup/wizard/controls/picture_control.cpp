/*
 * Paints a bitmap on a child widget of the page, either stretched or with one colour masked out.
 * The mask is made once, in the constructor, so painting only has to draw.
 */
#include "wizard/controls/picture_control.h"

#include <QBitmap>
#include <QPainter>

QPixmap WithTransparentColour(const QPixmap& bitmap, const QColor& key)
{
    if (bitmap.isNull())
        return bitmap;
    QPixmap keyed = bitmap;
    keyed.setMask(bitmap.createMaskFromColor(key, Qt::MaskInColor));
    return keyed;
}

CPictureControl::CPictureControl(QPixmap bitmap, bool transparent, const QColor& transparentColour,
                                 QWidget& page)
    : QWidget(&page),
      bitmap_(transparent ? WithTransparentColour(bitmap, transparentColour) : std::move(bitmap)),
      transparent_(transparent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CPictureControl::paintEvent(QPaintEvent*)
{
    if (bitmap_.isNull())
        return;
    QPainter painter(this);
    if (transparent_) {
        // A masked bitmap is drawn at its own size from the top left corner; only one without a
        // mask is stretched over the control.
        painter.drawPixmap(0, 0, bitmap_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), bitmap_);
}

// A picture object (BITMAP.): the bitmap its NAME names, stretched over the
// control, or with TRANS_COLOR drawn so that pixels of exactly that colour
// let the page show through. Without a SIZE it takes the bitmap's size.
#pragma once

#include <QPixmap>
#include <QWidget>

class CPictureControl : public QWidget {
    Q_OBJECT
public:
    CPictureControl(QPixmap bitmap, bool transparent, const QColor& transparentColour, QWidget& page);

    const QPixmap& Bitmap() const { return bitmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap bitmap_;
    bool transparent_;
};

// The bitmap with every pixel of `key` made transparent.
QPixmap WithTransparentColour(const QPixmap& bitmap, const QColor& key);

// A hyperlink object (LINK.): its text in the normal colour, in the
// highlight colour while the mouse is over it, in the disabled colour when
// the running platform is among its UNSUPPORTED_OS. Hovering shows its
// SCRIPT as the page's description; a click posts its command. With
// USE_BITMAP_ICON it also draws the off, on (hot) or clicked bitmap.
#pragma once

#include "wizard/page_config.h"

#include <QPixmap>
#include <QWidget>

class CWizardPage;

class CMyLink : public QWidget {
    Q_OBJECT
public:
    // Colours when the object gives none (COLORREF values).
    static constexpr DWORD kDefaultHighlight = 0x0000FF;
    static constexpr DWORD kDefaultNormal = 0xFF0000;

    CMyLink(const OBJECT_INFO& object, CWizardPage& page, bool unsupported);

    bool IsHot() const { return hot_; }
    bool IsPressed() const { return pressed_; }
    bool IsUnsupported() const { return unsupported_; }
    QColor CurrentColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const QPixmap& CurrentBitmap() const;

    CWizardPage& page_;
    OBJECT_INFO object_;
    QString text_;
    bool unsupported_;
    bool hot_ = false;
    bool pressed_ = false;
    QColor normal_;
    QColor highlight_;
    QColor disabled_;
    QPixmap off_;
    QPixmap on_;
    QPixmap clicked_;
};

/*
 * Shows a modal message box whose size follows its text. The constructor creates the controls from
 * the template, then SetMessage stores the text and style, labels the buttons and has LayOut
 * measure and place everything; it has to succeed before ShowModal has a message to show. The
 * style number is split into two halves, one choosing the buttons and one the icon. The text is
 * painted by paintEvent inside the rectangle LayOut measured, so both must use the same font and
 * wrap mode.
 */
#include "wizard/message_dlg.h"

#include "env/install_env.h"
#include "wizard/dialog_templates.h"
#include "wizard/wizard_style.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int kTextLeft = 66;
constexpr int kTextTop = 14;
constexpr int kTextRightLimit = 816;
constexpr int kMinimumWidth = 300;
constexpr int kMinimumHeight = 100;
constexpr int kButtonGap = 10;
constexpr int kIconSize = 32;

// Words wrap at blanks, and a word longer than the line at its edge.
QTextOption WrapOption(Qt::LayoutDirection direction)
{
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeft));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    return option;
}

// The rectangle the text takes when it wraps within `width` from `origin`.
QRect MeasureText(const QString& text, const QFont& font, QPoint origin, int width)
{
    qreal height = 0;
    qreal widest = 0;
    const QFontMetricsF metrics(font);
    // Each paragraph is laid out separately, and an empty one still yields a line, so "A", a blank
    // line and "B" take three line heights.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(WrapOption(Qt::LeftToRight));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            widest = std::max(widest, line.naturalTextWidth());
            height += metrics.lineSpacing();
        }
        layout.endLayout();
    }
    // Rounded up, since a rectangle a fraction too narrow could wrap the last word again when
    // painted.
    return QRect(origin, QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height))));
}

QStyle::StandardPixmap IconOf(uint32_t style)
{
    // Bits 4 to 7 choose the icon and bits 0 to 3 the buttons: 0x34 gives the warning icon with
    // Yes and No. Values not listed fall back to the information icon.
    switch (style & 0xF0) {
    case 0x10: return QStyle::SP_MessageBoxCritical;
    case 0x20: return QStyle::SP_MessageBoxQuestion;
    case 0x30: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

CMessageDlg::ButtonSet CMessageDlg::ButtonSetOf(uint32_t style)
{
    switch (style & 0x0F) {
    case 0: return ButtonSet::Ok;
    case 4: return ButtonSet::YesNo;
    case 6: return ButtonSet::ResumeExit;
    default: return ButtonSet::OkCancel;
    }
}

CMessageDlg::CMessageDlg(const CInstallEnv& env, QWidget* owner) : QDialog(owner), env_(env)
{
    setObjectName(QStringLiteral("133"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setLayoutDirection(env.Options().rightAlign ? Qt::RightToLeft : Qt::LeftToRight);
    CreateTemplateControls(*this, kTemplateMessageBox);
    // Later code uses both pointers without a null check, so the template must hold push buttons
    // with ids 1079 and 1080.
    first_ = qobject_cast<QPushButton*>(TemplateControlOf(*this, 1079));
    second_ = qobject_cast<QPushButton*>(TemplateControlOf(*this, 1080));
    // The code passed to done ends exec and becomes the result of ShowModal.
    connect(first_, &QPushButton::clicked, this, [this]() { done(kFirstButton); });
    connect(second_, &QPushButton::clicked, this, [this]() { done(kSecondButton); });
}

QString CMessageDlg::ButtonText(const char* key, const char* fallback) const
{
    std::string text;
    // A missing entry and an empty one both give the fallback, so no button is left without a
    // caption.
    if (env_.StringProfile().GetString("MESSAGES", key, text) && !text.empty())
        return QText(text);
    return QString::fromLatin1(fallback);
}

bool CMessageDlg::SetMessage(const std::string& text, const std::string& caption, uint32_t style)
{
    // Returns before anything is changed, so an earlier message stays in place.
    if (text.empty())
        return false;
    // Lines are split at the line feed alone, so the carriage return of a CR LF pair must not
    // remain in the text.
    text_ = QText(text).remove(QLatin1Char('\r'));
    style_ = style;
    setWindowTitle(QText(caption.empty() ? env_.Model().programName : caption));
    if (auto* label = qobject_cast<QLabel*>(TemplateControlOf(*this, 1008)))
        label->setText(text_);
    setAccessibleDescription(text_);
    switch (ButtonSetOf(style)) {
    case ButtonSet::YesNo:
        first_->setText(ButtonText("BUTTON.YES", "OK"));
        second_->setText(ButtonText("BUTTON.NO", "Cancel"));
        break;
    case ButtonSet::ResumeExit:
        first_->setText(ButtonText("BUTTON.RESUME", "OK"));
        second_->setText(ButtonText("BUTTON.EXIT", "Cancel"));
        break;
    case ButtonSet::Ok:
    case ButtonSet::OkCancel:
        first_->setText(ButtonText("BUTTON.OK", "OK"));
        second_->setText(ButtonText("BUTTON.CANCEL", "Cancel"));
        break;
    }
    // The accessible names came from the template texts and have to follow the new captions.
    first_->setAccessibleName(first_->text());
    second_->setAccessibleName(second_->text());
    second_->setVisible(ButtonSetOf(style) != ButtonSet::Ok);
    // Needs text_ and style_ as set above.
    LayOut();
    return true;
}

// The text wraps inside (66, 14) .. x 816; the box grows around it, the
// buttons sit centred 10 pixels above the bottom edge.
void CMessageDlg::LayOut()
{
    textRect_ = MeasureText(text_, DefaultGuiFont(), QPoint(kTextLeft, kTextTop),
                            kTextRightLimit - kTextLeft);
    const QSize button = first_->size();
    // QRect's right and bottom are the last pixels inside. A text of 500 by 40 ends at x 565 and y
    // 53; with buttons 90 by 30 the box becomes 575 by 103.
    const int width = std::max(kMinimumWidth, textRect_.right() + 10);
    const int height = std::max(kMinimumHeight, textRect_.bottom() + button.height() + 20);
    setFixedSize(width, height);

    const bool two = ButtonSetOf(style_) != ButtonSet::Ok;
    const int row = two ? 2 * button.width() + kButtonGap : button.width();
    // In that example two buttons make a row of 190, starting at x 192 and y 63, with the second
    // at x 292.
    const int left = (width - row) / 2;
    const int top = height - 10 - button.height();
    PlaceChild(*first_, QRect(QPoint(left, top), button));
    PlaceChild(*second_, QRect(QPoint(left + button.width() + kButtonGap, top), button));
    if (auto* icon = qobject_cast<QLabel*>(TemplateControlOf(*this, 1006))) {
        icon->setPixmap(style()->standardIcon(IconOf(style_)).pixmap(kIconSize, kIconSize));
        PlaceChild(*icon, QRect(14, 14, kIconSize, kIconSize));
    }
}

// The box answers the user even while a command shows the wait cursor.
int CMessageDlg::ShowModal()
{
    QApplication::beep();
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = exec();
    // Cursor overrides stack, so this removes only the arrow and brings back the cursor that was
    // set before.
    QApplication::restoreOverrideCursor();
    return result;
}

void CMessageDlg::EnableButtons(bool enable)
{
    first_->setEnabled(enable);
    second_->setEnabled(enable);
    // Disabled buttons alone would leave Escape and the window's close button working; reject
    // checks this flag.
    closeBlocked_ = !enable;
}

// Dismissing the box returns the second button's code, even when the style hides that button.
void CMessageDlg::reject()
{
    if (!closeBlocked_)
        done(kSecondButton);
}

void CMessageDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(DefaultGuiFont());
    painter.setPen(palette().color(QPalette::WindowText));
    // textRect_ is kept in left-to-right coordinates and mirrored here: in a box 575 wide, a text
    // 500 wide at x 66 moves to x 9 for right-to-left.
    painter.drawText(QRectF(QStyle::visualRect(layoutDirection(), rect(), textRect_)), text_,
                     WrapOption(layoutDirection()));
}

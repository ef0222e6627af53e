/*
 * Builds a page from its template and its dialog section, paints its background and shapes, and
 * turns clicks into commands. CreatePage makes the template controls, the description and the
 * object controls, then InitPageControls applies the fixed objects' settings. RefreshDialog reads
 * the section again and repeats only the configurable part. EnterPage arms the page; EndPage
 * disarms it and posts the next command, so one entry gives at most one command. A modal page also
 * runs its own event loop, which its buttons end through EndModal.
 */
#include "wizard/wizard_page.h"

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "log/log.h"
#include "wizard/controls/bitmap_lookup.h"
#include "wizard/controls/object_controls.h"
#include "wizard/destination/dest_dir_dlg.h"
#include "wizard/dialog_templates.h"
#include "wizard/wizard.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QPushButton>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

namespace {

// The control of this id is set up from FIXED_NEXT, and its click ends the page as primary.
constexpr int kNextButtonId = 1004;

// Grey line first, then a white one a pixel below (horizontal) or to the right (vertical), so the
// pair needs one pixel beyond the given coordinates. The painter's pen stays white afterwards.
void DrawEtchedLine(QPainter& painter, int x1, int y1, int x2, int y2, bool horizontal)
{
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(x1, y1, x2, y2);
    painter.setPen(Qt::white);
    if (horizontal)
        painter.drawLine(x1, y1 + 1, x2, y2 + 1);
    else
        painter.drawLine(x1 + 1, y1, x2 + 1, y2);
}

}  // namespace

// A row's position is also its index in modalCommands_. The last column is the answer RunModal
// gives when that button ends the page.
const CWizardPage::ModalButton CWizardPage::kModalButtons[] = {
    {0xEFFE, "FIXED_BTN_MODAL_OK", true},
    {0xEFFF, "FIXED_BTN_MODAL_NEXT", true},
    {0xEFFD, "FIXED_BTN_MODAL_BACK", true},
    {0xEFFC, "FIXED_BTN_MODAL_CANCEL", false},
};

CWizardPage::CWizardPage(CPageContext& context, int templateId)
    : context_(context), templateId_(templateId), config_(context.env, context.commands)
{
    // The page itself must be able to take the focus, since focusInEvent then hands it on to the
    // default object.
    setFocusPolicy(Qt::StrongFocus);
}

// A page that is left no longer ends itself: a click that it handles
// while it is being left changes nothing.
void CWizardPage::LeavePage()
{
    entered_ = false;
}

// Arms EndPage, which does nothing before this. The empty description brings back the normal one,
// replacing any text left from an earlier visit.
bool CWizardPage::EnterPage(const std::string&)
{
    entered_ = true;
    if (!modal_)
        context_.wizard.Activate();
    SetDescription({});
    return true;
}

bool CWizardPage::PreparePage()
{
    return true;
}

// The old object controls go before the section is read again, and the new size and direction are
// in place before controls are positioned. The page ends hidden, so the caller has to show it
// again.
bool CWizardPage::RefreshDialog()
{
    ApplyDirection();
    DestroyObjectControls();
    SetConfig(SectionName());
    resize(PageRect().size());
    CreateObjectControls();
    InitPageControls();
    hide();
    return true;
}

// The section must have been set with SetConfig beforehand, since the size, objects and caption
// are taken from the configuration. Without a parent the page becomes a window of its own.
bool CWizardPage::CreatePage(QWidget* parent)
{
    setParent(parent);
    setWindowFlags(parent ? Qt::Widget : Qt::Window);
    resize(PageRect().size());
    ApplyDirection();
    CreateTemplateControls(*this, templateId_);
    InitDialog();
    hide();
    return true;
}

bool CWizardPage::SetConfig(const std::string& section)
{
    setObjectName(QText(section));
    return config_.Read(section);
}

bool CWizardPage::IsCancelBlocked() const
{
    return config_.CancelBlocked() != 0;
}

bool CWizardPage::InitPageControls()
{
    // Read whether or not the template has a Next control, because EndPage can be called from
    // elsewhere and posts this record.
    ReadFixedCommand("FIXED_NEXT", nextCommand_);
    if (modal_)
        ConfigureModalButtons();
    // Runs again on each refresh, so a text from the previous reading must not survive when
    // NORMAL_DESC is gone.
    normalDescription_.clear();
    if (ConfigureFixedControl("NORMAL_DESC", description_)) {
        std::string section;
        if (config_.GetObjectSection("NORMAL_DESC", section))
            context_.env.ConfigureProfile().GetString(config_.KeySection(section, "NAME").c_str(), "NAME",
                                                      normalDescription_);
    }
    if (QWidget* next = TemplateControl(kNextButtonId))
        ConfigureFixedControl("FIXED_NEXT", next);
    return true;
}

// The dialog's set-up: the description object, the objects' controls,
// the fixed controls, the caption.
void CWizardPage::InitDialog()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, context_.wizard.BackgroundColour());
    setPalette(colours);
    setAutoFillBackground(true);
    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("description"));
    description_->setFont(DefaultGuiFont());
    description_->setWordWrap(true);
    // Covers the whole page until NORMAL_DESC gives it a place. It lies below the other controls
    // and lets mouse events through, so it cannot swallow their clicks.
    description_->setGeometry(rect());
    description_->setAttribute(Qt::WA_TransparentForMouseEvents);
    description_->lower();
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextButtonId)))
        connect(next, &QAbstractButton::clicked, this, [this]() {
            // The command is posted before the loop is told to exit. On a page that is not running
            // modally, EndModal does nothing.
            EndPage(true);
            EndModal(true);
        });
    // SetModal has to come before CreatePage: ConfigureModalButtons writes into modalCommands_,
    // which gets its size only in CreateModalButtons.
    if (modal_)
        CreateModalButtons();
    CreateObjectControls();
    InitPageControls();
    setWindowTitle(QText(Caption()));
}

void CWizardPage::CreateModalButtons()
{
    modalCommands_.assign(std::size(kModalButtons), CommandRecord{});
    for (size_t i = 0; i < std::size(kModalButtons); ++i) {
        auto* button = new QPushButton(this);
        // The name is the id in decimal, 61438 for 0xEFFE; ConfigureModalButtons asks
        // TemplateControl for the same id.
        button->setObjectName(QString::number(kModalButtons[i].id));
        button->hide();
        connect(button, &QAbstractButton::clicked, this, [this, i]() {
            // Looked up at the click, so a refreshed command is the one used. It is dispatched
            // directly, not posted as in EndPage, and the loop is told to exit only once Dispatch
            // has returned.
            context_.commands.Dispatch(modalCommands_[i]);
            EndModal(kModalButtons[i].ok);
        });
    }
}

void CWizardPage::ConfigureModalButtons()
{
    for (size_t i = 0; i < std::size(kModalButtons); ++i) {
        // A button whose key is absent stays hidden; a configured one is shown here for the first
        // time.
        ConfigureFixedControl(kModalButtons[i].key, TemplateControl(kModalButtons[i].id));
        ReadFixedCommand(kModalButtons[i].key, modalCommands_[i]);
    }
}

// Blocks in a nested event loop, so other events of the program are still handled meanwhile. Exit
// code 1 means OK; any other code answers false.
bool CWizardPage::RunModal()
{
    QEventLoop loop;
    modalLoop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    PreparePage();
    EnterPage({});
    const bool ok = loop.exec() == 1;
    // The loop is a local object, so the pointer must not outlive it; null also tells EndModal
    // that nothing is running.
    modalLoop_ = nullptr;
    hide();
    return ok;
}

void CWizardPage::EndModal(bool ok)
{
    if (modalLoop_)
        modalLoop_->exit(ok ? 1 : 0);
}

void CWizardPage::ApplyDirection()
{
    setLayoutDirection(context_.env.Options().rightAlign ? Qt::RightToLeft : Qt::LeftToRight);
}

void CWizardPage::CreateObjectControls()
{
    // Kinds are created in the fixed order of kControlOrder, and objectControls_ keeps that order.
    // An object for which no control results is skipped.
    for (ObjectKind kind : CPageConfig::kControlOrder)
        for (const OBJECT_INFO& object : config_.Objects(kind))
            if (QWidget* control = CreateObjectControl(kind, object, *this))
                objectControls_.push_back(control);
    if (const std::optional<OBJECT_INFO>& panelObject = config_.DestinationPanel()) {
        // The unique_ptr deletes the panel if either step fails. After success the page holds it
        // among its object controls, and DestroyObjectControls deletes it like the rest.
        auto panel = std::make_unique<CDestDirDlg>(context_.env);
        if (panel->SetOwner(this, panelObject->section) && panel->Create())
            objectControls_.push_back(panel.release());
    }
}

// Template controls, the description and the modal buttons are not in this list and so survive a
// refresh. Deleting a child also removes it from its parent, so Qt does not delete it a second
// time.
void CWizardPage::DestroyObjectControls()
{
    for (QWidget* control : objectControls_)
        delete control;
    objectControls_.clear();
}

QRect CWizardPage::PageRect() const
{
    // A RECT excludes its right and bottom edges, while this QRect constructor takes the last
    // pixel inside. Left 10 and right 110 give a last column of 109 and a width of 100.
    if (const std::optional<RECT>& rect = config_.Rect())
        return QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    return QRect(QPoint(0, 0), TemplatePixelSize(templateId_));
}

QWidget* CWizardPage::TemplateControl(int id) const
{
    return TemplateControlOf(*this, id);
}

void CWizardPage::EndPage(bool primary)
{
    if (!entered_)
        return;
    // Cleared before posting, so a second click before the next EnterPage posts nothing.
    entered_ = false;
    if (primary || nextCommand_.params[1].empty()) {
        PostCommand(nextCommand_);
        return;
    }
    // With the parameters "A" and "B", primary posts the record unchanged, while the other way
    // posts the same type with "B" as its first parameter. A third parameter is not carried over.
    CommandRecord alternative;
    alternative.type = nextCommand_.type;
    alternative.params[0] = nextCommand_.params[1];
    PostCommand(alternative);
}

bool CWizardPage::ReadFixedCommand(const char* key, CommandRecord& record)
{
    // Cleared first so that a refresh leaves no old command behind. A missing section or CMD_TYPE
    // answers false, while a missing parameter does not.
    record.Clear();
    std::string section;
    if (!config_.GetObjectSection(key, section))
        return false;
    const CProfileFile& profile = context_.env.ConfigureProfile();
    if (!profile.GetString(config_.KeySection(section, "CMD_TYPE").c_str(), "CMD_TYPE", record.type))
        return false;
    const char* const params[] = {"CMD_PARAM1", "CMD_PARAM2", "CMD_PARAM3"};
    for (size_t i = 0; i < std::size(params); ++i) {
        std::string value;
        profile.GetString(config_.KeySection(section, params[i]).c_str(), params[i], value);
        record.params[i] = CommandRecord::Field(value);
    }
    return true;
}

bool CWizardPage::ConfigureFixedControl(const char* key, QWidget* control, FixedControlKind kind)
{
    if (!control)
        return false;
    std::string section;
    if (!config_.GetObjectSection(key, section)) {
        control->hide();
        return false;
    }
    const CProfileFile& profile = context_.env.ConfigureProfile();
    // Each key from the section, else from its BASE_ON chain.
    const auto where = [this, &section](const char* name) { return config_.KeySection(section, name); };
    POINT position{};
    SIZE size{};
    // Starts from the present geometry, so a missing POSITION or SIZE leaves that part as it is.
    // On a right-to-left page 400 wide, a control at x 300 and 80 wide counts as x 20; without
    // turning it back, each refresh would mirror it again.
    QRect area = control->geometry();
    if (control->parentWidget())
        area = VisualRect(*control->parentWidget(), area);  // back to left-to-right terms
    if (profile.GetPoint(where("POSITION").c_str(), "POSITION", position))
        area.moveTopLeft(QPoint(position.x, position.y));
    if (profile.GetSize(where("SIZE").c_str(), "SIZE", size))
        area.setSize(QSize(size.cx, size.cy));
    PlaceChild(*control, area);
    if (kind != FixedControlKind::CheckBoxList)
        control->setLayoutDirection(layoutDirection());
    std::string text;
    if (profile.GetString(where("NAME").c_str(), "NAME", text)) {
        // Only the carriage return is dropped, so "One\r\nTwo" keeps its line break.
        const QString label = QText(text).remove(QLatin1Char('\r'));
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(label);
        else if (auto* labelControl = qobject_cast<QLabel*>(control))
            labelControl->setText(label);
        // Set for controls of other types too, which get no visible text here.
        control->setAccessibleName(label);
    }
    control->show();
    // Without the key the control keeps its present state; a refresh does not enable it again.
    DWORD enable = 0;
    if (profile.GetNumber(where("ENABLE").c_str(), "ENABLE", enable))
        control->setEnabled(enable != 0);
    DWORD colour = 0;
    if (kind == FixedControlKind::ColouredText &&
        profile.GetColor(where("BACK_COLOR").c_str(), "BACK_COLOR", colour)) {
        QPalette colours = control->palette();
        colours.setColor(QPalette::Window, ColourOf(colour));
        control->setPalette(colours);
        // Qt fills a child's background with its palette colour only when this is set.
        control->setAutoFillBackground(true);
    }
    return true;
}

void CWizardPage::SetDescription(const std::string& text)
{
    if (description_)
        description_->setText(QText(text.empty() ? normalDescription_ : text));
}

void CWizardPage::PostCommand(const CommandRecord& record)
{
    context_.commands.PostCommand(record, kWmWizardRunCommand);
}

void CWizardPage::HandleMessage(uint32_t message, uintptr_t, const std::string& text)
{
    if (message == kWmPageSetDescription)
        SetDescription(text);
}

void CWizardPage::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The first object marked DEFAULT_BUTTON, links before buttons.
    for (ObjectKind kind : {ObjectKind::Link, ObjectKind::Button})
        for (const OBJECT_INFO& object : config_.Objects(kind))
            if (object.defaultButton)
                if (QWidget* control = findChild<QWidget*>(QText(object.section))) {
                    // The first object whose control exists wins; a default object without one is
                    // passed over.
                    control->setFocus(Qt::OtherFocusReason);
                    return;
                }
}

// Bitmap first, then the shapes in configured order, so later shapes cover earlier ones and child
// controls lie above them all. Without a bitmap the palette's window colour shows.
void CWizardPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap background = context_.bitmaps.Load(config_.BackBitmap());
    if (!background.isNull()) {
        if (config_.StretchBackBitmap())
            painter.drawPixmap(rect(), background);
        else
            painter.drawPixmap(0, 0, background);
    }
    for (const SHAPE_INFO& shape : config_.Shapes()) {
        const QRect area = VisualRect(*this, QRect(shape.position.x, shape.position.y,
                                                    shape.size.cx, shape.size.cy));
        switch (shape.kind) {
        // A line is a filled rectangle, so its size sets both its direction and its thickness.
        case ShapeKind::Line: painter.fillRect(area, ColourOf(shape.colour)); break;
        case ShapeKind::Rectangle: {
            QPen pen(ColourOf(shape.colour));
            pen.setWidth(static_cast<int>(shape.lineWidth));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Qt draws an outline one pixel wider and higher than the rectangle given, so with a
            // pen of width 1 the reduction keeps it within the area.
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            break;
        }
        case ShapeKind::Edge:
            DrawEtchedLine(painter, area.left(), area.top(), area.right(), area.top(), true);
            break;
        case ShapeKind::GroupBox: {
            DrawEtchedLine(painter, area.left(), area.top(), area.right(), area.top(), true);
            // One pixel early, to keep the white line inside: top 10 and height 50 give grey at 58
            // and white at 59. The right side does the same.
            DrawEtchedLine(painter, area.left(), area.bottom() - 1, area.right(), area.bottom() - 1, true);
            DrawEtchedLine(painter, area.left(), area.top(), area.left(), area.bottom(), false);
            DrawEtchedLine(painter, area.right() - 1, area.top(), area.right() - 1, area.bottom(), false);
            if (!shape.caption.empty()) {
                const QFont font = DefaultGuiFont();
                const QString caption = QText(shape.caption);
                const QFontMetrics metrics(font);
                // Straddles the top edge: with top 10 and a text height of 16 it starts at 4 and
                // ends at 19. Filling it with the back colour interrupts the line behind the text.
                QRect captionArea(area.left() + 8, area.top() + 2 - metrics.height() / 2,
                                  metrics.horizontalAdvance(caption), metrics.height());
                // The area is already mirrored, but the 8 pixel inset was counted from its left;
                // this moves the caption to 8 pixels from the right on a right-to-left page.
                captionArea = QStyle::visualRect(layoutDirection(), area, captionArea);
                painter.fillRect(captionArea, ColourOf(shape.backColour));
                painter.setFont(font);
                painter.setPen(palette().color(QPalette::WindowText));
                painter.drawText(captionArea, Qt::AlignCenter, caption);
            }
            break;
        }
        case ShapeKind::GradientRect: {
            // Left to right in reading order: a mirrored page starts at the right.
            const bool mirrored = layoutDirection() == Qt::RightToLeft;
            QLinearGradient gradient(mirrored ? area.topRight() : area.topLeft(),
                                     mirrored ? area.topLeft() : area.topRight());
            gradient.setColorAt(0, ColourOf(shape.startColour));
            gradient.setColorAt(1, ColourOf(shape.endColour));
            painter.fillRect(area, gradient);
            break;
        }
        }
    }
}

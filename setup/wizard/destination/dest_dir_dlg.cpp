/*
 * Shows the destination directory on a wizard page and lets the user change it through the folder
 * browser. SetOwner has to succeed before Create, which takes its parent, layout direction and
 * section lookups from the owner. A new folder is handed to the environment's paths and then read
 * back by expanding destinationDir, so the label shows what the environment holds rather than what
 * was typed. A wizard message can later reset the destination by the same route.
 */
#include "wizard/destination/dest_dir_dlg.h"

#include "env/install_env.h"
#include "log/log.h"
#include "wizard/destination/browse_dir_dlg.h"
#include "wizard/dialog_templates.h"
#include "wizard/wizard_event.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyle>

namespace {

constexpr const char* kDefaultBrowseSection = "BROWSE_DIRECTORY";
constexpr int kIconSide = 32;

}  // namespace

CDestDirDlg::CDestDirDlg(CInstallEnv& env) : env_(env) {}

bool CDestDirDlg::SetOwner(CWizardPage* owner, const std::string& section)
{
    if (!owner || section.empty())
        return false;
    owner_ = owner;
    section_ = section;
    return true;
}

// Uses owner_ directly, so it may be called only after SetOwner has returned true.
std::string CDestDirDlg::SectionOf(const char* key) const
{
    return owner_->Config().KeySection(section_, key);
}

bool CDestDirDlg::Create()
{
    if (!owner_)
        return false;
    setParent(owner_);
    setObjectName(QText(section_));
    // The template's size holds until SIZE replaces it, so a section with POSITION but no SIZE
    // gets a panel of this size.
    resize(TemplatePixelSize(kTemplateId));
    setLayoutDirection(owner_->layoutDirection());
    // The controls must exist before the LayOutControl calls below, which look them up by id.
    CreateTemplateControls(*this, kTemplateId);
    const CProfileFile& profile = env_.ConfigureProfile();
    // A missing ENABLE leaves the panel enabled. The flag is settled before the layout because
    // LayOutControl copies it to the controls it shows.
    DWORD enable = 1;
    if (profile.GetNumber(SectionOf("ENABLE").c_str(), "ENABLE", enable) && enable == 0)
        enabled_ = false;
    if (auto* icon = qobject_cast<QLabel*>(TemplateControlOf(*this, kIconId)))
        icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(kIconSide, kIconSide));
    // The panel takes its size first: right to left, its controls are
    // mirrored within that width.
    POINT position{};
    SIZE size{};
    if (profile.GetPoint(SectionOf("POSITION").c_str(), "POSITION", position)) {
        QRect area(QPoint(position.x, position.y), this->size());
        if (profile.GetSize(SectionOf("SIZE").c_str(), "SIZE", size))
            area.setSize(QSize(size.cx, size.cy));
        PlaceChild(*this, area);
        show();
    } else {
        hide();
    }
    LayOutControl(kIconId, "ICON_RECT", nullptr);
    LayOutControl(kDescriptionId, "DESC_RECT", "DESC_NAME");
    LayOutControl(kPathId, "PATH_RECT", nullptr);
    LayOutControl(kBrowseId, "BROWSE_RECT", "BROWSE_NAME");
    if (auto* browse = qobject_cast<QAbstractButton*>(TemplateControlOf(*this, kBrowseId)))
        connect(browse, &QAbstractButton::clicked, this, &CDestDirDlg::Browse);
    if (auto* path = qobject_cast<QLabel*>(TemplateControlOf(*this, kPathId)))
        ShowLeftToRight(*path);
    pathText_ = env_.ExpandMacros(env_.Paths().destinationDir);
    ShowPath();
    setEnabled(enabled_);
    return true;
}

void CDestDirDlg::LayOutControl(int id, const char* rectKey, const char* textKey)
{
    QWidget* control = TemplateControlOf(*this, id);
    if (!control)
        return;
    const CProfileFile& profile = env_.ConfigureProfile();
    RECT rect{};
    if (!profile.GetRect(SectionOf(rectKey).c_str(), rectKey, rect)) {
        control->hide();
        return;
    }
    // The profile's right and bottom lie just outside the control, while a QRect built from two
    // points includes both: left 10 and right 60 give columns 10 to 59, a width of 50.
    PlaceChild(*control, QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)));
    if (textKey) {
        std::string text;
        profile.GetString(SectionOf(textKey).c_str(), textKey, text);
        const QString label = QText(text).remove(QLatin1Char('\r'));
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(label);
        else if (auto* labelControl = qobject_cast<QLabel*>(control))
            labelControl->setText(label);
        control->setAccessibleName(label);
    }
    control->setEnabled(enabled_);
    control->show();
}

void CDestDirDlg::ShowPath()
{
    if (auto* path = qobject_cast<QLabel*>(TemplateControlOf(*this, kPathId))) {
        path->setText(QText(pathText_));
        path->setAccessibleName(QText(pathText_));
    }
}

void CDestDirDlg::Browse()
{
    std::string browseSection;
    const CProfileFile& profile = env_.ConfigureProfile();
    // A missing key and an empty value both lead to the default section.
    if (!profile.GetString(SectionOf("BROWSE_DLG").c_str(), "BROWSE_DLG", browseSection) ||
        browseSection.empty())
        browseSection = kDefaultBrowseSection;
    CBrowseDirDlg browser(env_);
    // The browser is owned by the top-level window, not by this panel, so it is modal over the
    // whole wizard.
    browser.Init(window(), browseSection);
    if (browser.Browse() != 1)
        return;
    pathText_ = browser.Path();
    if (!pathText_.empty()) {
        env_.Paths().SetDestination(pathText_);
        // The text is read back after the change, so the label and the log carry the destination
        // in its expanded form.
        pathText_ = env_.ExpandMacros(env_.Paths().destinationDir);
        env_.Log().Write("Change Destination directory ==> %s", pathText_.c_str());
    }
    ShowPath();
}

int CDestDirDlg::OnDialogEnd(uintptr_t param)
{
    // Other parameters leave the destination and the label as they are; the result is 1 either
    // way.
    if (param == 1) {
        env_.Paths().SetDestination({});
        pathText_ = env_.ExpandMacros(env_.Paths().destinationDir);
        ShowPath();
    }
    return 1;
}

bool CDestDirDlg::event(QEvent* event)
{
    // The type test has to come before the cast, as events of other classes arrive here too.
    // Wizard messages other than kWmUserDlgEnd go on to QWidget.
    if (event->type() == CWizardEvent::Type()) {
        const auto* message = static_cast<const CWizardEvent*>(event);
        if (message->Message() == kWmUserDlgEnd) {
            OnDialogEnd(message->Param());
            return true;
        }
    }
    return QWidget::event(event);
}

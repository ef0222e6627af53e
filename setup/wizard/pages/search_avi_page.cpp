/*
 * Reads a clip name and a position from the configuration and plays the clip in a child control.
 * InitPageControls reads the settings anew on each call but starts the animation only while there
 * is none, so a later call does not move or restart a clip that is playing.
 */
#include "wizard/pages/search_avi_page.h"

#include "env/install_env.h"
#include "wizard/controls/animation_control.h"
#include "wizard/wizard_style.h"

CSearchAviPage::CSearchAviPage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CSearchAviPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    // Cleared first, so that a value from an earlier call does not outlive its section.
    clipName_.clear();
    positioned_ = false;
    std::string section;
    if (Config().GetObjectSection("SEARCH_AVI", section)) {
        const CProfileFile& profile = context_.env.ConfigureProfile();
        POINT position{};
        const bool named = profile.GetString(Config().KeySection(section, "NAME").c_str(), "NAME", clipName_);
        const bool placed =
            profile.GetPoint(Config().KeySection(section, "POSITION").c_str(), "POSITION", position);
        if (placed)
            clipPosition_ = QPoint(position.x, position.y);
        positioned_ = named && placed;
    }
    // Without a clip name StartAnimation makes no control, so the next call tries again.
    if (!animation_)
        StartAnimation();
    return true;
}

bool CSearchAviPage::EnterPage(const std::string&)
{
    return CWizardPage::EnterPage({});
}

// The control takes the clip's frame size, as an animation that is not
// centred by its style does.
void CSearchAviPage::StartAnimation()
{
    if (clipName_.empty())
        return;
    CInstallEnv& env = context_.env;
    animation_ = new CAnimationControl(env.Log(), this);
    animation_->setObjectName(QStringLiteral("animation"));
    const bool opened = animation_->Open(env.ResolveFileName(clipName_, false));
    // A clip that does not open has no frame size; the control then gets 100 by 30.
    const QSize size = opened ? QSize(animation_->Clip().Width(), animation_->Clip().Height())
                              : QSize(100, 30);
    QRect area(clipPosition_, size);
    // Only the place changes, not the size: on a 300 by 200 page a 100 by 30 clip gets its
    // top-left corner at (100, 85).
    if (!positioned_)
        area.moveCenter(QRect(QPoint(0, 0), PageRect().size()).center());
    PlaceChild(*animation_, area);
    animation_->show();
    animation_->Play();
}

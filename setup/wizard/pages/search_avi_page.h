// The searching window (SEARCH_AVI.): a small pop-up that plays an
// animation while the network pages search for printers. Its SEARCH_AVI
// key names an object section whose NAME is the clip and POSITION the
// animation's top-left corner (without it the animation is centred). The
// animation is made once, with the window; a refresh of the page's objects
// leaves it playing.
#pragma once

#include "wizard/wizard_page.h"

#include <QPoint>

class CAnimationControl;

class CSearchAviPage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 140;

    explicit CSearchAviPage(CPageContext& context);

    bool EnterPage(const std::string& parameter) override;
    bool InitPageControls() override;

    CAnimationControl* Animation() const { return animation_; }
    bool Positioned() const { return positioned_; }

private:
    void StartAnimation();

    CAnimationControl* animation_ = nullptr;
    std::string clipName_;
    QPoint clipPosition_;
    bool positioned_ = false;
};

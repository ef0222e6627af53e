// The setup type page (SELECT_TYPE.): up to five radio buttons, each
// placed by FIXED_RADIO_0 ... FIXED_RADIO_4 and drawn on its BACK_COLOR;
// FIXED_RADIO_INIT chooses the first. Next runs the FIXED_NEXT command
// with the chosen button's parameter (CMD_PARAM1 ... CMD_PARAM5) as its
// first.
#pragma once

#include "wizard/wizard_page.h"

#include <array>

class QAbstractButton;

class CSelectTypePage : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 145;
    static constexpr int kFirstRadioId = 1054;
    static constexpr int kNextId = 1004;
    static constexpr int kRadioCount = 5;

    explicit CSelectTypePage(CPageContext& context);

    bool InitPageControls() override;

    // The chosen button, -1 for none.
    int Choice() const;

private:
    void OnNext();

    std::array<QAbstractButton*, kRadioCount> radios_{};
    std::array<std::string, kRadioCount> targets_;
};

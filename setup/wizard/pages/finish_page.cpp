/*
 * Shows the last page of the wizard and carries out what the user ticked when End is clicked.
 * InitPageControls reads the texts, colours and initial states from the configuration, and OnEnd
 * reads the buttons back and acts on them in a fixed order. The close box is blocked on entry,
 * which leaves End as the page's own way out.
 */
#include "wizard/pages/finish_page.h"

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "wizard/pages/choice_buttons.h"
#include "wizard/wizard.h"

#include <QAbstractButton>

CFinishPage::CFinishPage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CFinishPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    if (auto* end = qobject_cast<QAbstractButton*>(TemplateControl(kEndId))) {
        ConfigureFixedControl("FIXED_END", end);
        // Removes the button's existing connections to this page, so a click runs OnEnd once and
        // nothing else here.
        disconnect(end, nullptr, this, nullptr);
        connect(end, &QAbstractButton::clicked, this, &CFinishPage::OnEnd);
    }
    online_ = qobject_cast<QAbstractButton*>(TemplateControl(kOnlineId));
    testPrint_ = qobject_cast<QAbstractButton*>(TemplateControl(kTestPrintId));
    reboot_ = qobject_cast<QAbstractButton*>(TemplateControl(kRebootId));
    restartNow_ = qobject_cast<QAbstractButton*>(TemplateControl(kRestartNowId));
    restartLater_ = qobject_cast<QAbstractButton*>(TemplateControl(kRestartLaterId));
    ConfigureCheckBox(*this, "FIXED_CHECKBOX", online_);
    ConfigureCheckBox(*this, "FIXED_CHECKBOX_TESTPRINT", testPrint_);
    ConfigureCheckBox(*this, "FIXED_CHECKBOX_REBOOT", reboot_);
    ConfigureFixedControl("FIXED_RADIO_REBOOT", restartNow_);
    ConfigureFixedControl("FIXED_RADIO_NO_REBOOT", restartLater_);

    const CProfileFile& profile = context_.env.ConfigureProfile();
    std::string section;
    if (Config().GetObjectSection("FIXED_RADIO_REBOOT", section)) {
        // The colour comes from the first radio button's section and is used for both. Without one
        // the optional stays empty, which turns the background fill off.
        DWORD colour = 0;
        const std::optional<DWORD> radioColour =
            profile.GetColor(Config().KeySection(section, "BACK_COLOR").c_str(), "BACK_COLOR", colour)
                ? std::optional<DWORD>(colour)
                : std::nullopt;
        SetButtonBackground(restartNow_, radioColour);
        SetButtonBackground(restartLater_, radioColour);
        DWORD initial = 0;
        // 0 selects the restart-now button and 1 the restart-later button; another number selects
        // neither. Without the key restartChoice_ keeps its value, at first -1.
        if (profile.GetNumber(Config().KeySection(section, "RADIO_INIT").c_str(), "RADIO_INIT", initial))
            restartChoice_ = static_cast<int>(initial);
    }
    SetRadioChoice(restartNow_, restartLater_, restartChoice_);

    onlineAddress_.clear();
    Config().GetString("ONLINE_REG_URL", onlineAddress_);
    testPageType_ = ReadTestPageType(*this);
    return true;
}

bool CFinishPage::EnterPage(const std::string&)
{
    context_.wizard.BlockClose();
    return CWizardPage::EnterPage({});
}

void CFinishPage::OnEnd()
{
    if (!isVisible())
        return;
    restartChoice_ = RadioChoice(restartNow_, restartLater_);
    CCmdOperator& commands = context_.commands;
    // A ticked box without a configured address opens nothing.
    if (online_ && online_->isChecked() && !onlineAddress_.empty())
        commands.RunCommand("CT_OPEN_URL", onlineAddress_.c_str());
    if (testPrint_ && testPrint_->isChecked())
        PrintTestPage(*this, testPageType_);
    // The end commands run after the address and the test page, and termination comes last so that
    // it cannot cut any of them short.
    commands.RunEndCommands();
    commands.PostCommand("CT_APP_TERMINATE");
}

#include "wizard/pages/finish_page.h"

#include "commands/cmd_operator.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "profile/text.h"
#include "wizard/pages/choice_buttons.h"
#include "wizard/wizard.h"

#include <QAbstractButton>
#include <QApplication>

CFinishPage::CFinishPage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

CFinishPage::TestPageType CFinishPage::TestPageTypeOf(const std::string& text)
{
    const std::string type = UpperCase(std::string(profile_text::Trim(text, " \"\t", " \"\t")));
    if (type == "PRN")
        return kPrnTestPage;
    if (type == "WMF")
        return kMetaTestPage;
    return kStandardTestPage;
}

bool CFinishPage::ConfigureCheckBox(const char* key, QAbstractButton* box)
{
    if (!ConfigureFixedControl(key, box))
        return false;
    std::string section;
    if (!Config().GetObjectSection(key, section))
        return true;
    const CProfileFile& profile = context_.env.ConfigureProfile();
    DWORD colour = 0;
    SetButtonBackground(box, profile.GetColor(Config().KeySection(section, "BACK_COLOR").c_str(),
                                              "BACK_COLOR", colour)
                                 ? std::optional<DWORD>(colour)
                                 : std::nullopt);
    DWORD initial = 0;
    box->setChecked(profile.GetNumber(Config().KeySection(section, "CHECK_BOX_INIT").c_str(),
                                      "CHECK_BOX_INIT", initial) &&
                    initial != 0);
    return true;
}

bool CFinishPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    if (auto* end = qobject_cast<QAbstractButton*>(TemplateControl(kEndId))) {
        ConfigureFixedControl("FIXED_END", end);
        disconnect(end, nullptr, this, nullptr);
        connect(end, &QAbstractButton::clicked, this, &CFinishPage::OnEnd);
    }
    online_ = qobject_cast<QAbstractButton*>(TemplateControl(kOnlineId));
    testPrint_ = qobject_cast<QAbstractButton*>(TemplateControl(kTestPrintId));
    reboot_ = qobject_cast<QAbstractButton*>(TemplateControl(kRebootId));
    restartNow_ = qobject_cast<QAbstractButton*>(TemplateControl(kRestartNowId));
    restartLater_ = qobject_cast<QAbstractButton*>(TemplateControl(kRestartLaterId));
    ConfigureCheckBox("FIXED_CHECKBOX", online_);
    ConfigureCheckBox("FIXED_CHECKBOX_TESTPRINT", testPrint_);
    ConfigureCheckBox("FIXED_CHECKBOX_REBOOT", reboot_);
    ConfigureFixedControl("FIXED_RADIO_REBOOT", restartNow_);
    ConfigureFixedControl("FIXED_RADIO_NO_REBOOT", restartLater_);

    const CProfileFile& profile = context_.env.ConfigureProfile();
    std::string section;
    if (Config().GetObjectSection("FIXED_RADIO_REBOOT", section)) {
        DWORD colour = 0;
        const std::optional<DWORD> radioColour =
            profile.GetColor(Config().KeySection(section, "BACK_COLOR").c_str(), "BACK_COLOR", colour)
                ? std::optional<DWORD>(colour)
                : std::nullopt;
        SetButtonBackground(restartNow_, radioColour);
        SetButtonBackground(restartLater_, radioColour);
        DWORD initial = 0;
        if (profile.GetNumber(Config().KeySection(section, "RADIO_INIT").c_str(), "RADIO_INIT", initial))
            restartChoice_ = static_cast<int>(initial);
    }
    SetRadioChoice(restartNow_, restartLater_, restartChoice_);

    onlineAddress_.clear();
    Config().GetString("ONLINE_REG_URL", onlineAddress_);
    std::string type;
    Config().GetString("TEST_PAGE_TYPE", type);
    testPageType_ = TestPageTypeOf(type.substr(0, 259));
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
    if (online_ && online_->isChecked() && !onlineAddress_.empty())
        commands.RunCommand("CT_OPEN_URL", onlineAddress_.c_str());
    if (testPrint_ && testPrint_->isChecked())
        PrintTestPage();
    commands.RunEndCommands();
    commands.PostCommand("CT_APP_TERMINATE");
}

// The printer comes from the printer layer once it is there; until then
// the print command's handler chooses it.
void CFinishPage::PrintTestPage()
{
    const std::string printer;
    const auto read = [this](const char* key) {
        std::string value;
        Config().GetString(key, value);
        return value;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CCmdOperator& commands = context_.commands;
    switch (testPageType_) {
    case kStandardTestPage:
        commands.RunCommand("CT_PRINT_TEST_PAGE", printer.c_str(), read("TESTPAGE_STRING").c_str(),
                            read("TESTPAGE_URL").c_str(), read("TESTPAGE_BITMAP").c_str());
        break;
    case kPrnTestPage:
        commands.RunCommand("CT_PRINT_PRN_TEST_PAGE", printer.c_str(), read("TESTPAGE_FILE").c_str());
        break;
    case kMetaTestPage:
        commands.RunCommand("CT_PRINT_META_TEST_PAGE", printer.c_str(), read("TESTPAGE_FILE").c_str());
        break;
    }
    QApplication::restoreOverrideCursor();
}

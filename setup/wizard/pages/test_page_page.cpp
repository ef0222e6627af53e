/*
 * Offers a test page and, if it is wanted, prints it once the device check succeeds.
 * InitPageControls finds and configures the check box and the radio pair and stores the connect
 * message and the test page type. OnNext works from those stored values, so initialisation has to
 * come first. It repeats the device check until that succeeds or the user gives up, then hands
 * over to DiagnoseAndPrint. EndPage gets true after the printing step and false on the other ways
 * out.
 */
#include "wizard/pages/test_page_page.h"

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "wizard/pages/choice_buttons.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard.h"

#include <QAbstractButton>
#include <QApplication>

namespace {

// ShowSystemMessageBox reads the low digit 1 as OK with Cancel and 0x30 as the warning icon.
constexpr uint32_t kStyleOkCancelWarning = 0x31;
constexpr int kIdOk = 1;

}  // namespace

CTestPagePage::CTestPagePage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CTestPagePage::InitPageControls()
{
    CWizardPage::InitPageControls();
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextId))) {
        // Drops the connections from this button to the page first, so that a click runs OnNext
        // alone, and just once after a repeated initialisation.
        disconnect(next, nullptr, this, nullptr);
        connect(next, &QAbstractButton::clicked, this, &CTestPagePage::OnNext);
    }
    checkBox_ = qobject_cast<QAbstractButton*>(TemplateControl(kCheckBoxId));
    yes_ = qobject_cast<QAbstractButton*>(TemplateControl(kYesId));
    no_ = qobject_cast<QAbstractButton*>(TemplateControl(kNoId));
    ConfigureCheckBox(*this, "FIXED_CHECKBOX", checkBox_);
    ConfigureFixedControl("FIXED_RADIO_0", yes_);
    ConfigureFixedControl("FIXED_RADIO_1", no_);

    // Stays -1 when FIXED_RADIO_0 names no section. Otherwise RADIO_INIT = 1 gives 1, the No
    // button, while 0 or an unreadable number gives 0, the Yes button.
    int choice = -1;
    std::string section;
    if (Config().GetObjectSection("FIXED_RADIO_0", section)) {
        const CProfileFile& profile = context_.env.ConfigureProfile();
        DWORD colour = 0;
        const std::optional<DWORD> radioColour =
            profile.GetColor(Config().KeySection(section, "BACK_COLOR").c_str(), "BACK_COLOR", colour)
                ? std::optional<DWORD>(colour)
                : std::nullopt;
        SetButtonBackground(yes_, radioColour);
        SetButtonBackground(no_, radioColour);
        DWORD initial = 0;
        choice = profile.GetNumber(Config().KeySection(section, "RADIO_INIT").c_str(), "RADIO_INIT",
                                   initial) &&
                         initial != 0
                     ? 1
                     : 0;
    }
    SetRadioChoice(yes_, no_, choice);

    deviceMessage_.clear();
    Config().GetString("DEVICE_CONNECT_MSG", deviceMessage_);
    testPageType_ = ReadTestPageType(*this);
    return true;
}

bool CTestPagePage::EnterPage(const std::string&)
{
    context_.wizard.BlockClose();
    return CWizardPage::EnterPage({});
}

// The device loop runs on the wizard thread: the page does not respond
// while it asks the helper or prints.
void CTestPagePage::OnNext()
{
    if (!isVisible())
        return;
    // A ticked box or the Yes button, index 0 of the pair, is enough on its own.
    const bool wanted = (checkBox_ && checkBox_->isChecked()) || RadioChoice(yes_, no_) == 0;
    if (!wanted) {
        EndPage(false);
        return;
    }
    CInstallEnv& env = context_.env;
    while (!env.Paths().CheckDevice(false)) {
        // OK leads back to the device check; Cancel, or closing the box, ends the page without
        // printing.
        if (ShowSystemMessageBox(window(), deviceMessage_, env.Model().programName,
                                 kStyleOkCancelWarning, env.Options().rightAlign) != kIdOk) {
            EndPage(false);
            return;
        }
    }
    DiagnoseAndPrint();
    EndPage(true);
}

void CTestPagePage::DiagnoseAndPrint()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    context_.commands.RunCommand("CT_DIAGNOSIS");
    QApplication::restoreOverrideCursor();
    PrintTestPage(*this, testPageType_);
}

/*
 * Shows up to five radio buttons and leaves the page with a parameter that depends on the chosen
 * one. InitPageControls binds the buttons, picks the initial one and loads one target for each
 * into targets_. OnNext lends the chosen target to the next command while EndPage runs, so radios_
 * and targets_ must keep the same index order.
 */
#include "wizard/pages/select_type_page.h"

#include "env/install_env.h"
#include "wizard/pages/choice_buttons.h"

#include <QAbstractButton>
#include <QButtonGroup>

#include <cstdio>

CSelectTypePage::CSelectTypePage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CSelectTypePage::InitPageControls()
{
    CWizardPage::InitPageControls();
    const CProfileFile& profile = context_.env.ConfigureProfile();
    // The group is found by name and used again, so a second run adds no rival group. A
    // QButtonGroup is exclusive by default, which keeps one radio checked at a time.
    auto* group = findChild<QButtonGroup*>(QStringLiteral("radios"));
    if (!group) {
        group = new QButtonGroup(this);
        group->setObjectName(QStringLiteral("radios"));
    }
    for (int i = 0; i < kRadioCount; ++i) {
        radios_[i] = qobject_cast<QAbstractButton*>(TemplateControl(kFirstRadioId + i));
        if (!radios_[i])
            continue;
        group->addButton(radios_[i], i);
        char key[32];
        std::snprintf(key, sizeof key, "FIXED_RADIO_%d", i);
        if (!ConfigureFixedControl(key, radios_[i]))
            continue;
        std::string section;
        DWORD colour = 0;
        const bool coloured =
            Config().GetObjectSection(key, section) &&
            profile.GetColor(Config().KeySection(section, "BACK_COLOR").c_str(), "BACK_COLOR", colour);
        SetButtonBackground(radios_[i], coloured ? std::optional<DWORD>(colour) : std::nullopt);
    }
    DWORD initial = 0;
    const int first = Config().GetNumber("FIXED_RADIO_INIT", initial) ? static_cast<int>(initial) : 0;
    // isHidden is used because isVisible would also be false for a page not yet shown. An index
    // outside 0 to 4 checks nothing here.
    if (first >= 0 && first < kRadioCount && radios_[first] && !radios_[first]->isHidden())
        radios_[first]->setChecked(true);

    // FIXED_NEXT with a target for each button: CMD_PARAM1 ... CMD_PARAM5.
    targets_ = {};
    std::string section;
    if (Config().GetObjectSection("FIXED_NEXT", section))
        for (int i = 0; i < kRadioCount; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "CMD_PARAM%d", i + 1);
            profile.GetString(Config().KeySection(section, key).c_str(), key, targets_[i]);
        }
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextId))) {
        // Without this a repeated InitPageControls would make one click run OnNext twice.
        disconnect(next, nullptr, this, nullptr);
        connect(next, &QAbstractButton::clicked, this, &CSelectTypePage::OnNext);
    }
    return true;
}

int CSelectTypePage::Choice() const
{
    for (int i = 0; i < kRadioCount; ++i)
        if (radios_[i] && radios_[i]->isChecked())
            return i;
    return -1;
}

// One end of the page with the chosen button's target as first parameter.
void CSelectTypePage::OnNext()
{
    const int choice = Choice();
    if (!isVisible() || choice < 0)
        return;
    CommandRecord& next = NextCommand();
    // The command's own first parameter is kept and put back after EndPage, so a later visit
    // starts from the configured value. With radio 2 chosen, EndPage sees the value of CMD_PARAM3.
    const std::string first = next.params[0];
    next.params[0] = CommandRecord::Field(targets_[choice]);
    EndPage(true);
    next.params[0] = first;
}

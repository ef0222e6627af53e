/*
 * Shows the licence text and ties the Next button to the user's answer. InitPageControls
 * configures the controls, loads the agreement and takes the starting answer from the profile.
 * After that the radio buttons' click handlers keep choice_ and Next in step, with 0 for agree and
 * 1 for disagree. ExchangeToControls carries choice_ back to the buttons, at the end of the set-up
 * and on each entry.
 */
#include "wizard/pages/license_page.h"

#include "env/install_env.h"
#include "log/log.h"
#include "profile/text.h"
#include "wizard/controls/rtf_text.h"
#include "wizard/controls/text_file.h"
#include "wizard/pages/choice_buttons.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QTextBrowser>

namespace {

// Gives no colour when the section name is empty or the colour cannot be read.
std::optional<DWORD> BackColourOf(const CInstallEnv& env, const CPageConfig& config,
                                  const std::string& section)
{
    DWORD colour = 0;
    if (!section.empty() &&
        env.ConfigureProfile().GetColor(config.KeySection(section, "BACK_COLOR").c_str(), "BACK_COLOR", colour))
        return colour;
    return std::nullopt;
}

}  // namespace

CLicensePage::CLicensePage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CLicensePage::IsRichText(const std::string& text)
{
    // The size test comes first, so back() is never called on an empty string. The opening matches
    // in either case, and the last byte must be the closing brace: "{\RTF1 a}" passes, "{\rtf1 a"
    // does not.
    return text.size() >= 5 && profile_text::EqualNoCase(std::string_view(text).substr(0, 5), "{\\rtf") &&
           text.back() == '}';
}

bool CLicensePage::InitPageControls()
{
    CWizardPage::InitPageControls();
    text_ = qobject_cast<QTextBrowser*>(TemplateControl(kTextId));
    agree_ = qobject_cast<QAbstractButton*>(TemplateControl(kAgreeId));
    disagree_ = qobject_cast<QAbstractButton*>(TemplateControl(kDisagreeId));
    next_ = TemplateControl(kNextId);

    const CInstallEnv& env = context_.env;
    if (ConfigureFixedControl("FIXED_RICHEDIT_LICENSE", text_)) {
        std::string section;
        std::string file;
        if (Config().GetObjectSection("FIXED_RICHEDIT_LICENSE", section))
            env.ConfigureProfile().GetString(Config().KeySection(section, "TEXT_FILE").c_str(),
                                             "TEXT_FILE", file);
        // Without a file name the text control keeps what it has, and nothing is logged.
        if (!file.empty())
            LoadAgreement(file);
    }
    ConfigureFixedControl("FIXED_NEXT", next_);
    const bool agreeConfigured = ConfigureFixedControl("FIXED_RADIO_0", agree_);
    const bool disagreeConfigured = ConfigureFixedControl("FIXED_RADIO_1", disagree_);
    std::string section;
    agreeColour_ = Config().GetObjectSection("FIXED_RADIO_0", section) ? BackColourOf(env, Config(), section)
                                                                       : std::nullopt;
    disagreeColour_ = Config().GetObjectSection("FIXED_RADIO_1", section) ? BackColourOf(env, Config(), section)
                                                                          : std::nullopt;
    SetButtonBackground(agree_, agreeColour_);
    SetButtonBackground(disagree_, disagreeColour_);

    // Disagree is the starting value before the profile is read.
    DWORD initial = 1;
    env.ConfigureProfile().GetNumber(SectionName().c_str(), "FIXED_RADIO_INIT", initial);
    choice_ = static_cast<int>(initial);
    // Next is blocked only when both radio buttons are configured, because a page without them
    // would offer no way to enable it again. A starting value of 0 leaves Next as it was
    // configured.
    if (agreeConfigured && disagreeConfigured && choice_ == 1 && next_)
        next_->setEnabled(false);
    if (agree_ && disagree_) {
        // Old handlers go first, otherwise each further call would add another pair. The signal is
        // clicked, which setChecked does not emit, so showing choice_ on the buttons does not run
        // them.
        disconnect(agree_, nullptr, this, nullptr);
        disconnect(disagree_, nullptr, this, nullptr);
        connect(agree_, &QAbstractButton::clicked, this, [this]() {
            choice_ = 0;
            if (next_)
                next_->setEnabled(true);
        });
        connect(disagree_, &QAbstractButton::clicked, this, [this]() {
            choice_ = 1;
            if (next_)
                next_->setEnabled(false);
        });
    }
    ExchangeToControls();
    return true;
}

bool CLicensePage::EnterPage(const std::string&)
{
    // The page's parameter is not passed on; the base class gets an empty one. choice_ is not
    // reset, so a return to the page shows the last answer.
    CWizardPage::EnterPage({});
    ExchangeToControls();
    return true;
}

void CLicensePage::ExchangeToControls()
{
    // Works in one direction only; the click handlers carry the answer the other way.
    SetRadioChoice(agree_, disagree_, choice_);
}

void CLicensePage::LoadAgreement(const std::string& fileName)
{
    CLog& log = context_.env.Log();
    if (!text_)
        return;
    if (fileName.empty()) {
        log.Write("License File name is empty !!");
        return;
    }
    std::string bytes;
    // A non-zero result counts as failure: it is logged and the text on show stays. A file that
    // opens but is empty clears the text instead.
    if (ReadTextFileBytes(context_.env.ResolveFileName(fileName, false), bytes) != 0) {
        log.Write("Couldn't open the License File : [%s]", fileName.c_str());
        return;
    }
    log.Write("License File : [%s]", fileName.c_str());
    if (bytes.empty()) {
        text_->clear();
        return;
    }
    const bool rich = IsRichText(bytes);
    log.Write(rich ? "License File Format is RTF !!" : "License File Format is not RTF !!");
    // The text control takes HTML and not RTF, so the raw bytes are converted. Other files are
    // decoded and set as plain text, so any tags in them appear as written.
    if (rich)
        text_->setHtml(RtfToHtml(bytes));
    else
        text_->setPlainText(DecodeText(context_.env, bytes));
}

/*
 * Fills a combo box with the languages of the object's data section, each under its own name, and
 * posts a command to the page when the user picks one. abbreviations_ runs parallel to the box's
 * entries, so an entry's index leads straight to its abbreviation. LanguageIdOf turns that
 * abbreviation into an id, both for the code page of the language's string file and for the
 * command.
 */
#include "wizard/controls/language_list.h"

#include "env/install_env.h"
#include "log/log.h"
#include "profile/code_page.h"
#include "profile/text.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QAbstractItemView>
#include <QFontMetrics>


namespace {

constexpr uint16_t kLastPrimaryLanguage = 0x3FF;
constexpr int kVisibleEntries = 10;

}  // namespace

// Compares the abbreviation, without regard to case, with the one the language tables give for
// each id; 0 means that none matched.
uint16_t LanguageIdOf(const CInstallEnv& env, const std::string& abbreviation)
{
    // The package's own languages first, with their full ids.
    std::vector<std::string> lines;
    env.DataProfile().GetKeyList("PROGRAM_LANG_INFO", lines);
    for (const std::string& line : lines) {
        // The key is what stands before the "="; a line without one is taken whole.
        const auto id = static_cast<uint16_t>(
            ProfileNumber(std::string(profile_text::TrimBlanks(std::string_view(line).substr(0, line.find('='))))));
        if (id != 0 &&
            profile_text::EqualNoCase(env.Language().LookupLanguageText(id, "LANGUAGE_ABBR"), abbreviation))
            return id;
    }
    // Then the bare primary language ids, 1 to 0x3FF.
    for (uint16_t id = 1; id <= kLastPrimaryLanguage; ++id)
        if (profile_text::EqualNoCase(env.Language().LookupLanguageText(id, "LANGUAGE_ABBR"), abbreviation))
            return id;
    return 0;
}

CLanguageList::CLanguageList(const OBJECT_INFO& object, CWizardPage& page) : QComboBox(&page), page_(page)
{
    setFont(object.fontGiven ? FontOf(object.font) : DefaultGuiFont());
    setMaxVisibleItems(kVisibleEntries);
    Fill(object);
    SelectCurrentLanguage();
    // The popup is made as wide as the longest name plus a margin, even where the box itself is
    // narrower.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + 30);
    connect(this, &QComboBox::activated, this, &CLanguageList::Choose);
}

void CLanguageList::Fill(const OBJECT_INFO& object)
{
    const CInstallEnv& env = page_.Context().env;
    std::vector<std::string> lines;
    if (object.dataSection.empty() || !env.DataProfile().GetKeyList(object.dataSection.c_str(), lines))
        return;
    for (const std::string& line : lines) {
        if (abbreviations_.size() == kMaxEntries)
            break;
        const std::string abbreviation(
            profile_text::TrimBlanks(std::string_view(line).substr(0, line.find('='))));
        if (abbreviation.empty())
            continue;
        std::string messageName;
        env.DataProfile().GetString(object.dataSection.c_str(), abbreviation.c_str(), messageName);
        // The name as the language itself writes it, from its own string file.
        CProfile strings;
        strings.SetCodePage(code_page::OfLanguage(LanguageIdOf(env, abbreviation)));
        strings.Create(env.StringFileFor(abbreviation).c_str());
        char text[CProfileFile::kValueSize] = {};
        if (!messageName.empty())
            strings.GetString("MESSAGES", messageName.c_str(), text, sizeof text, true);
        // An entry without a text is added all the same: both lists must grow together, or the
        // indexes would no longer match.
        addItem(QText(text));
        abbreviations_.push_back(abbreviation.substr(0, 15));
    }
}

void CLanguageList::SelectCurrentLanguage()
{
    const CLanguageInfo& language = page_.Context().env.Language();
    // The outer loop goes over the wanted languages, so the current one wins even if the system's
    // stands earlier in the list.
    for (const std::string* wanted : {&language.abbreviation, &language.systemAbbreviation})
        for (size_t i = 0; i < abbreviations_.size(); ++i)
            if (profile_text::EqualNoCase(abbreviations_[i], *wanted)) {
                setCurrentIndex(static_cast<int>(i));
                return;
            }
    // With neither in the list, the box shows no choice.
    setCurrentIndex(-1);
    page_.Context().env.Log().Write("Initialize Language Combo Box Error!! --> Error SetCurSel function");
}

// CT_CHANGE_LANG takes a language id, so the entry's abbreviation goes as
// the id it stands for.
void CLanguageList::Choose(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= abbreviations_.size())
        return;
    const std::string& abbreviation = abbreviations_[static_cast<size_t>(index)];
    const uint16_t id = LanguageIdOf(page_.Context().env, abbreviation);
    CommandRecord record;
    record.type = "CT_CHANGE_LANG";
    // Without an id, the abbreviation itself is sent.
    record.params[0] = id != 0 ? std::to_string(id) : abbreviation;
    page_.PostCommand(record);
}

/*
 * Turns a requested Windows language id into the language the installer uses, together with its
 * abbreviation and directory. ChooseLanguage derives two ids from one request: id, after the
 * package's country mapping, selects the texts, while orgId keeps the request itself; either
 * becomes English when the package does not list it. Lookups try the full id, then the primary
 * language, then a fallback. The profile passed to ChooseLanguage or ChooseSystemLanguage is kept
 * by pointer for later lookups, so it must outlive this object.
 */
#include "env/language.h"

#include "env/profile_file.h"
#include "log/log.h"
#include "machine/windows_version.h"
#include "profile/text.h"

#include <cstdio>
#include <vector>

namespace {

// A language id holds the primary language in bits 0 to 9 and the sublanguage above them: 0X0416
// splits into primary 22 and sublanguage 1.
constexpr uint16_t kPrimaryMask = 0x3FF;

uint16_t Primary(uint16_t languageId)
{
    return languageId & kPrimaryMask;
}

uint16_t Sublanguage(uint16_t languageId)
{
    return static_cast<uint16_t>(languageId >> 10);
}

// Keys in the package are compared in this form: 0x409 becomes "0X0409", and its primary language
// "0X0009".
std::string LanguageKey(uint16_t languageId)
{
    char key[16];
    std::snprintf(key, sizeof(key), "0X%04X", static_cast<unsigned>(languageId));
    return key;
}

struct BuiltInEntry {
    uint16_t primary;
    const char* text;
};

// Keyed by primary language. Chinese and Portuguese are missing because their answer depends on
// the sublanguage, and English because it is the answer for whatever is not found.
constexpr BuiltInEntry kBuiltIn[] = {
    {1, "AB"},  {5, "CZ"},  {6, "DN"},  {7, "GR"},  {8, "GK"},  {10, "SP"}, {11, "FI"},
    {12, "FN"}, {13, "HB"}, {14, "HU"}, {16, "IT"}, {17, "JP"}, {18, "KR"}, {19, "DT"},
    {20, "NR"}, {21, "PO"}, {25, "RU"}, {29, "SW"}, {30, "TI"}, {31, "TK"}, {33, "IN"},
};

}  // namespace

std::string BuiltInLanguageText(uint16_t languageId)
{
    const uint16_t primary = Primary(languageId);
    if (primary == 4)  // Chinese: traditional for Taiwan, simplified otherwise
        return Sublanguage(languageId) == 1 ? "CT" : "CP";
    // 0X0416 gives "BP" and 0X0816 gives "PT"; another sublanguage gives an empty text, not "EN".
    if (primary == 22) {  // Portuguese: Brazil, Portugal
        if (Sublanguage(languageId) == 1)
            return "BP";
        return Sublanguage(languageId) == 2 ? "PT" : "";
    }
    for (const BuiltInEntry& entry : kBuiltIn)
        if (entry.primary == primary)
            return entry.text;
    return "EN";
}

CLanguageInfo::CLanguageInfo() : systemId(machine::GetUserDefaultLangId()) {}

// The fallback does not look at the section, so a missing LANGUAGE_DIR entry yields the
// abbreviation as the directory name. Before a profile has been chosen, the built-in table alone
// answers.
std::string CLanguageInfo::LookupLanguageText(uint16_t languageId, const char* section) const
{
    std::string text;
    if (profile_ && (profile_->GetString(section, LanguageKey(languageId).c_str(), text) ||
                     profile_->GetString(section, LanguageKey(Primary(languageId)).c_str(), text)))
        return text;
    return BuiltInLanguageText(languageId);
}

// An id with no mapping is returned unchanged.
uint16_t CLanguageInfo::MapCountryLanguage(uint16_t languageId) const
{
    constexpr const char* kSection = "COUNTRY_LANG_CODE";
    std::string text;
    if (profile_ && (profile_->GetString(kSection, LanguageKey(languageId).c_str(), text) ||
                     profile_->GetString(kSection, LanguageKey(Primary(languageId)).c_str(), text)))
        return static_cast<uint16_t>(ProfileNumber(text));
    return languageId;
}

bool CLanguageInfo::IsLanguageSupported(uint16_t& languageId) const
{
    std::vector<std::string> lines;
    if (!profile_ || !profile_->GetKeyList("PROGRAM_LANG_INFO", lines))
        return false;
    for (const std::string& line : lines) {
        // The language number is the part before "="; a line without one is taken whole.
        const std::string_view number = profile_text::TrimBlanks(std::string_view(line).substr(0, line.find('=')));
        const auto listed = static_cast<uint16_t>(ProfileNumber(std::string(number)));
        // The first matching line wins, in the order of the section. If 9 is listed and 0X0409 is
        // asked for, the caller's id becomes 9; when nothing matches it is left as it was.
        if (listed == languageId || listed == Primary(languageId)) {
            languageId = listed;
            return true;
        }
    }
    return false;
}

uint16_t CLanguageInfo::ValidatedDisplayId(uint16_t requested) const
{
    // Mapping comes before the check, so it is the mapped language that must be listed, not the
    // one requested.
    uint16_t display = MapCountryLanguage(requested);
    if (!IsLanguageSupported(display))
        display = kEnglish;
    return display;
}

// Skips the country mapping. If the package maps 0X0416 to 0X0816 and lists both, the texts use
// 0X0816 while orgId stays 0X0416.
uint16_t CLanguageInfo::ValidatedOrgId(uint16_t requested) const
{
    uint16_t org = requested;
    if (!IsLanguageSupported(org))
        org = kEnglish;
    return org;
}

// Leaves id, abbreviation and the directories untouched. Since orgId does change, an unforced
// ChooseLanguage for that same id afterwards returns false without setting them.
void CLanguageInfo::ChooseSystemLanguage(const CProfileFile& profile)
{
    profile_ = &profile;
    systemAbbreviation = LookupLanguageText(ValidatedDisplayId(systemId), "LANGUAGE_ABBR");
    orgId = ValidatedOrgId(systemId);
}

bool CLanguageInfo::ChooseLanguage(const CProfileFile& profile, uint16_t requested, bool force,
                                   CLog& log)
{
    profile_ = &profile;
    // A request of 0 takes the system language and skips the comparison, so it goes through even
    // unforced.
    if (requested == 0)
        requested = systemId;
    else if (!force && requested == orgId)
        return false;

    // Both ids are settled before the lookups, because the texts are looked up for the validated
    // ids, not for the request.
    id = ValidatedDisplayId(requested);
    orgId = ValidatedOrgId(requested);
    abbreviation = LookupLanguageText(id, "LANGUAGE_ABBR");
    orgAbbreviation = LookupLanguageText(orgId, "LANGUAGE_ABBR");
    directory = LookupLanguageText(id, "LANGUAGE_DIR");
    orgDirectory = LookupLanguageText(orgId, "LANGUAGE_DIR");

    log.Write("Set Language : Language ID\t\t= 0X%04X", id);
    log.Write("Set Language : Language Abbr\t\t= %s", abbreviation.c_str());
    log.Write("Set Language : System Language ID\t= 0X%04X", systemId);
    log.Write("Set Language : System Language Abbr = %s", systemAbbreviation.c_str());
    log.Write("Set Language : Language Dir\t\t= %s", directory.c_str());
    log.Write("Set Language : Org Language ID\t\t= 0X%04X", orgId);
    log.Write("Set Language : Org Language Abbr\t\t= %s", orgAbbreviation.c_str());
    log.Write("Set Language : Org Language Dir\t\t= %s", orgDirectory.c_str());
    return true;
}

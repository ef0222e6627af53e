// The language the installer shows its texts in: the language asked for
// (validated against the package's PROGRAM_LANG_INFO), the language used
// for texts after the package's country mapping, and their abbreviations
// (which name the string files) and directories.
//
// Language ids are Windows language identifiers; the primary language is
// the low ten bits.
#pragma once

#include <cstdint>
#include <string>

class CLog;
class CProfileFile;

class CLanguageInfo {
public:
    static constexpr uint16_t kEnglish = 9;

    // The system language comes from the machine's user settings.
    CLanguageInfo();

    uint16_t id = kEnglish;        // in use for texts
    uint16_t systemId;             // the user's default language
    uint16_t orgId = kEnglish;     // asked for, validated; kept as LangCode
    std::string abbreviation = "EN";
    std::string systemAbbreviation = "EN";
    std::string orgAbbreviation = "EN";
    std::string directory;
    std::string orgDirectory;

    // The text of `section` (LANGUAGE_ABBR or LANGUAGE_DIR) for the id, its
    // primary language, or the built-in abbreviation table.
    std::string LookupLanguageText(uint16_t languageId, const char* section) const;
    // The id COUNTRY_LANG_CODE maps the id (or its primary language) to.
    uint16_t MapCountryLanguage(uint16_t languageId) const;
    // True when PROGRAM_LANG_INFO lists the id or its primary language;
    // the id becomes the listed one.
    bool IsLanguageSupported(uint16_t& languageId) const;

    // Chooses the language for a request (0: the system language). False
    // when nothing changes: not forced and the request is the language
    // already asked for.
    bool ChooseLanguage(const CProfileFile& profile, uint16_t requested, bool force, CLog& log);
    // The system language's abbreviation; the asked-for language becomes the
    // validated system language.
    void ChooseSystemLanguage(const CProfileFile& profile);

private:
    uint16_t ValidatedDisplayId(uint16_t requested) const;
    uint16_t ValidatedOrgId(uint16_t requested) const;

    const CProfileFile* profile_ = nullptr;
};

// The abbreviation of the built-in table, used when the package has none.
std::string BuiltInLanguageText(uint16_t languageId);

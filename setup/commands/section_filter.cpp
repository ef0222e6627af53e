/*
 * Tests a section's four filter keys in turn against the platform and language of the environment.
 * The first key that rules the section out ends the test.
 */
#include "commands/section_filter.h"

#include "env/install_env.h"
#include "profile/text.h"

namespace {

bool ListContains(const std::string& list, const std::string& word)
{
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(',', start);
        const std::string_view entry(list.data() + start,
                                     (end == std::string::npos ? list.size() : end) - start);
        // Entries are trimmed and compared whole, without regard to case: "W10, xp" contains "XP"
        // but not "W1".
        if (profile_text::EqualNoCase(profile_text::TrimBlanks(entry), word))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// True when the key is missing or empty, or its list contains (or, for an
// "UNSUPPORTED" key, lacks) `word`.
bool Passes(const CInstallEnv& env, const std::string& section, const char* key, const std::string& word,
            bool mustContain)
{
    std::string list;
    if (!env.CommandProfile().GetString(section.c_str(), key, list) || list.empty())
        return true;
    // With UNSUPPORTED_OS "XP,W98" on platform "W10" the list lacks the word, false equals
    // mustContain, and the section passes. The same list under SUPPORTED_OS would reject it.
    return ListContains(list, word) == mustContain;
}

}  // namespace

bool IsSectionForThisSystem(const CInstallEnv& env, const std::string& section)
{
    const std::string& platform = env.Paths().osDefine;
    const std::string& language = env.Language().abbreviation;
    return Passes(env, section, "SUPPORTED_OS", platform, true) &&
           Passes(env, section, "UNSUPPORTED_OS", platform, false) &&
           Passes(env, section, "SUPPORTED_LANG", language, true) &&
           Passes(env, section, "UNSUPPORTED_LANG", language, false);
}

#include "commands/section_filter.h"

#include "commands/command_line.h"
#include "env/install_env.h"
#include "profile/text.h"

#include <algorithm>

namespace {

// 1: the list names `entry`, 0: it does not, -1: there is no list.
int ListNames(const CInstallEnv& env, const std::string& section, const char* key,
              const std::string& entry)
{
    std::string list;
    if (!env.CommandProfile().GetString(section.c_str(), key, list) || list.empty())
        return -1;
    const std::vector<std::string> entries = command_text::SplitPieces(list, ",", list.size());
    return std::any_of(entries.begin(), entries.end(),
                       [&entry](const std::string& listed) {
                           return profile_text::EqualNoCase(listed, entry);
                       })
               ? 1
               : 0;
}

}  // namespace

bool IsSectionForThisSystem(const CInstallEnv& env, const std::string& section)
{
    const std::string& platform = env.Paths().osDefine;
    const std::string& language = env.Language().abbreviation;
    return ListNames(env, section, "SUPPORTED_OS", platform) != 0 &&
           ListNames(env, section, "UNSUPPORTED_OS", platform) != 1 &&
           ListNames(env, section, "SUPPORTED_LANG", language) != 0 &&
           ListNames(env, section, "UNSUPPORTED_LANG", language) != 1;
}

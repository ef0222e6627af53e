#include "items/inf_info.h"

#include "items/item_entry.h"
#include "log/log.h"
#include "machine/files.h"
#include "profile/text.h"

#include <string_view>

namespace {

// One line of an INF without its comment (";" outside double quotes).
std::string_view WithoutComment(std::string_view line)
{
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
        else if (line[at] == ';' && !quoted)
            return line.substr(0, at);
    }
    return line;
}

// The value of `key` in `section`, quotes removed; false when absent.
bool FindValue(std::string_view text, std::string_view section, std::string_view key,
               std::string& value)
{
    bool inSection = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line =
            profile_text::Trim(WithoutComment(text.substr(start, end - start)), " \t\r", " \t\r");
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inSection = profile_text::EqualNoCase(
                profile_text::TrimBlanks(line.substr(1, line.size() - 2)), section);
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos ||
            !profile_text::EqualNoCase(profile_text::TrimBlanks(line.substr(0, equals)), key))
            continue;
        value = std::string(
            profile_text::Trim(profile_text::TrimBlanks(line.substr(equals + 1)), "\"", "\""));
        return true;
    }
    return false;
}

}  // namespace

bool CInfInfo::GetClass(const std::string& infPath, std::string& className) const
{
    try {
        return ReadClass(infPath, className);
    } catch (...) {
        log_.Write("GPF in  CInfInfo::GetClass()");
        return false;
    }
}

bool CInfInfo::ReadClass(const std::string& infPath, std::string& className) const
{
    std::string text;
    if (const uint32_t error = machine::ReadWholeFile(infPath, text); error != 0) {
        log_.WriteError(error, "SetupOpenInfFile(%s)", infPath.c_str());
        return false;
    }
    std::string value;
    if (!FindValue(text, "Version", "Class", value))
        return false;
    className = CutItemText(std::move(value), kItemShortTextSize);
    return true;
}

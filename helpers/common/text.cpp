/*
 * Byte-wise text helpers for comparing without case and for making file names; each works on its
 * own copy.
 */
#include "common/text.h"

#include <cctype>
#include <cstring>

namespace helper {

std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    // The cast keeps bytes above 0x7F, negative where char is signed, within toupper's domain.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return ToUpper(text).find(ToUpper(part)) != std::string::npos;
}

std::string FileNameFrom(std::string_view text)
{
    std::string name(text);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c))
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "_";
    return name;
}

}  // namespace helper

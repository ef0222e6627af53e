// Small text services of the sample helpers.
#pragma once

#include <string>
#include <string_view>

namespace helper {

std::string ToUpper(std::string_view text);
// Whether `text` holds `part`, without regard to case; an empty part is in
// every text.
bool ContainsNoCase(std::string_view text, std::string_view part);
// `text` with every character that cannot stand in a file name (path
// separators, drive colons, wildcards, control characters) replaced by "_",
// and never "." or "..".
std::string FileNameFrom(std::string_view text);

}  // namespace helper

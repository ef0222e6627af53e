// Byte-string helpers of the machine layer, header-only so that the
// installer's own text helpers (setup/profile/text.h) reuse them instead of
// keeping copies: one trimming and one case-blind comparison for every
// sectioned text file, whoever reads or edits it.
#pragma once

#include <algorithm>
#include <string_view>

namespace machine::text {

inline constexpr std::string_view kBlanks = " \t";
// Many Windows editors start a UTF-8 file with this mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Removes the characters of `left` from the start and of `right` from the end.
inline std::string_view Trim(std::string_view text, std::string_view left, std::string_view right)
{
    const std::size_t first = text.find_first_not_of(left);
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    const std::size_t last = text.find_last_not_of(right);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

inline std::string_view TrimBlanks(std::string_view text)
{
    return Trim(text, kBlanks, kBlanks);
}

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal without regard to ASCII case; other bytes compare as they are.
inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The text without a leading UTF-8 byte-order mark.
inline std::string_view SkipByteOrderMark(std::string_view text)
{
    return text.starts_with(kUtf8ByteOrderMark) ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

}  // namespace machine::text

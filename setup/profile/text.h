// Byte-string helpers shared by the profile code. Text is 8-bit; names
// compare without regard to ASCII case, and a cut at a size limit never
// splits a UTF-8 multibyte sequence.
#pragma once

#include <cstddef>
#include <string_view>

namespace profile_text {

inline constexpr std::string_view kBlanks = " \t";

bool EqualNoCase(std::string_view a, std::string_view b);

// Removes the characters of `left` from the start and of `right` from the end.
std::string_view Trim(std::string_view text, std::string_view left, std::string_view right);

inline std::string_view TrimBlanks(std::string_view text)
{
    return Trim(text, kBlanks, kBlanks);
}

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary.
std::string_view CutAtBoundary(std::string_view text, std::size_t limit);

// Copies `text` into a buffer of `capacity` bytes (capacity > 0), cut at a
// character boundary so that the terminating NUL fits. Returns the bytes
// copied, without the NUL.
std::size_t CopyCut(std::string_view text, char* buffer, std::size_t capacity);

}  // namespace profile_text

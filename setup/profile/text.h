// Byte-string helpers of the installer. Text is 8-bit; names compare
// without regard to ASCII case, and a cut at a size limit never splits a
// UTF-8 multibyte sequence. Trimming and comparison are the machine layer's
// (machine/text.h), so the profile reader and the INI-file editor that
// writes profiles agree on them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "machine/text.h"

namespace profile_text {

using machine::text::EqualNoCase;
using machine::text::kBlanks;
using machine::text::SkipByteOrderMark;
using machine::text::Trim;
using machine::text::TrimBlanks;

// Null and "" are both no text at all.
inline bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

// A section name as headers and lookups use it: without blanks, double
// quotes and brackets around it.
std::string_view SectionName(std::string_view text);

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary.
std::string_view CutAtBoundary(std::string_view text, std::size_t limit);

// Copies `text` into a buffer of `capacity` bytes (capacity > 0), cut at a
// character boundary so that the terminating NUL fits. Returns the bytes
// copied, without the NUL.
std::size_t CopyCut(std::string_view text, char* buffer, std::size_t capacity);

// Replaces every occurrence of `token`, left to right; inserted text is not
// searched again. An empty token changes nothing.
void ReplaceAll(std::string& text, std::string_view token, std::string_view value);

// A configured text with each "%s" replaced by the next argument, left to
// right; a "%s" without an argument stays. The text comes from a package and
// is never used as a format: every other "%" is taken as it stands.
std::string FilledIn(std::string text, std::initializer_list<std::string_view> arguments);

// The text with ASCII letters in upper case.
std::string UpperCase(std::string_view text);

// The pieces of a comma-separated list, each trimmed of the characters of
// `trim` (blanks and tabs unless told); empty pieces are left out.
std::vector<std::string> ListItems(std::string_view list, std::string_view trim = kBlanks);

// The file name of a Windows-form path: what follows its last "\" or "/".
std::string FileNameOf(std::string_view path);

}  // namespace profile_text

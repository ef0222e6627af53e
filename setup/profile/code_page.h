// The code pages of texts written for one language: a string file, an
// agreement or a text box may be UTF-8 (with or without a byte-order mark)
// or in the ANSI code page of its language (windows-1252 for German,
// 1253 for Greek, 1256 for Arabic, 932 (Shift_JIS) for Japanese ...).
// Inside the installer every text is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace code_page {

// No conversion: the bytes stay as they are.
inline constexpr unsigned kAsStored = 0;
inline constexpr unsigned kWestern = 1252;

// The ANSI code page of a Windows language id, from its primary language
// (and, for Chinese, its sublanguage); windows-1252 for the languages
// written in Latin letters of Western Europe and for unknown ids.
unsigned OfLanguage(uint16_t languageId);

// The text as UTF-8: a text that starts with the UTF-8 byte-order mark
// (which is dropped) or is valid UTF-8 stays as it is; any other text is
// converted from `codePage` (a byte the code page does not define becomes
// U+FFFD). With kAsStored only the byte-order mark is dropped.
std::string ToUtf8(std::string_view text, unsigned codePage);
// The bytes of a text known to be in `codePage` as UTF-8 (undefined bytes
// become U+FFFD); unchanged when the system knows no such code page.
std::string FromCodePage(std::string_view text, unsigned codePage);

}  // namespace code_page

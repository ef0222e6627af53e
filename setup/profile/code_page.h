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

// Whether the text is well-formed UTF-8: shortest forms, no surrogates,
// nothing above U+10FFFF, no character cut off at the end.
bool IsValidUtf8(std::string_view text);

// The text as UTF-8: valid UTF-8 stays as it is; a text that starts with
// the UTF-8 byte-order mark (which is dropped) is UTF-8 too, with each byte
// that does not belong to a well-formed character replaced by U+FFFD; any
// other text is converted from `codePage` (a byte the code page does not
// define becomes U+FFFD). With kAsStored only the byte-order mark is
// dropped.
std::string ToUtf8(std::string_view text, unsigned codePage);
// The bytes of a text known to be in `codePage` as UTF-8 (undefined bytes
// become U+FFFD); unchanged when the system knows no such code page.
std::string FromCodePage(std::string_view text, unsigned codePage);

}  // namespace code_page

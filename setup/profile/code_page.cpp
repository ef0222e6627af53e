#include "profile/code_page.h"

#include "profile/text.h"

#include <iconv.h>

#include <cerrno>

namespace code_page {
namespace {

struct PrimaryCodePage {
    uint16_t primary;
    unsigned codePage;
};

// Primary languages (id & 0x3FF) written in another code page than 1252.
constexpr PrimaryCodePage kCodePages[] = {
    {0x01, 1256}, {0x02, 1251}, {0x05, 1250}, {0x08, 1253}, {0x0D, 1255}, {0x0E, 1250},
    {0x11, 932},  {0x12, 949},  {0x15, 1250}, {0x18, 1250}, {0x19, 1251}, {0x1A, 1250},
    {0x1B, 1250}, {0x1C, 1250}, {0x1E, 874},  {0x1F, 1254}, {0x20, 1256}, {0x22, 1251},
    {0x23, 1251}, {0x24, 1250}, {0x25, 1257}, {0x26, 1257}, {0x27, 1257}, {0x29, 1256},
    {0x2A, 1258}, {0x2C, 1254}, {0x2F, 1251}, {0x3F, 1251}, {0x40, 1251}, {0x43, 1254},
    {0x44, 1251}, {0x50, 1251},
};

constexpr uint16_t kChinese = 0x04;
constexpr uint16_t kSimplifiedChina = 2;
constexpr uint16_t kSimplifiedSingapore = 4;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 character at `at`, 0 when the bytes
// there are none.
size_t CharacterLength(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t minimum = 0;
    uint32_t value = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, minimum = 0x80, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, minimum = 0x800, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, minimum = 0x10000, value = lead & 0x07;
    else
        return 0;
    if (text.size() - at < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// A text that says it is UTF-8 with every byte that is not replaced by
// U+FFFD, as a code-page conversion treats a byte it cannot convert.
std::string WithInvalidBytesReplaced(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterLength(text, at);
        if (length == 0) {
            out += kReplacementCharacter;
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

unsigned OfLanguage(uint16_t languageId)
{
    const uint16_t primary = languageId & 0x3FF;
    if (primary == kChinese) {
        const uint16_t sublanguage = languageId >> 10;
        return sublanguage == kSimplifiedChina || sublanguage == kSimplifiedSingapore ? 936 : 950;
    }
    for (const PrimaryCodePage& entry : kCodePages)
        if (entry.primary == primary)
            return entry.codePage;
    return kWestern;
}

std::string ToUtf8(std::string_view text, unsigned codePage)
{
    const std::string_view withoutMark = profile_text::SkipByteOrderMark(text);
    if (codePage == kAsStored || (withoutMark.size() == text.size() && IsValidUtf8(text)))
        return std::string(withoutMark);
    // The mark makes the text UTF-8 whatever its bytes; the bytes that are
    // not get replaced, so that nothing past here meets broken UTF-8.
    if (withoutMark.size() != text.size())
        return WithInvalidBytesReplaced(withoutMark);
    return FromCodePage(text, codePage);
}

std::string FromCodePage(std::string_view text, unsigned codePage)
{
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    char buffer[4096];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPointer = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, static_cast<size_t>(outPointer - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // A byte the code page does not define, or a lead byte without its
        // trail at the end: one replacement character, and on.
        out += kReplacementCharacter;
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return out;
}

}  // namespace code_page

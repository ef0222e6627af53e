// Typed reads of a loaded profile, defined strings, and the setters that
// write to the profile's file on disk.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/errors.h"
#include "machine/profile_file.h"
#include "profile/profile.h"
#include "profile/text.h"

namespace {

constexpr const char* kStringsSection = "STRINGS";

// A definition may contain its own name. Expansion therefore stops after
// this many replacements, leaving the rest of the text unexpanded, and gives
// up with 14 once the text has grown to twice the buffer (escapes halve it
// at most, so it could no longer fit).
constexpr int kMaxReplacements = 128;

constexpr int kSizeParts = 2;
constexpr int kColourParts = 3;
constexpr int kRectParts = 4;

bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

DWORD ReadHexadecimal(std::string_view upper)
{
    std::string digits;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper.substr(i, 2) == "0X")
            ++i;
        else
            digits += upper[i];
    }
    constexpr std::size_t kMaxDigits = 8;
    const std::size_t first = digits.size() > kMaxDigits ? digits.size() - kMaxDigits : 0;
    DWORD value = 0;
    for (std::size_t i = first; i < digits.size(); ++i)
        value = value * 16 + static_cast<DWORD>(HexDigitValue(digits[i]));
    return value;
}

// The usual text-to-integer reading; out-of-range numbers stop at the
// limits of a 32-bit signed number.
DWORD ReadDecimal(const char* text)
{
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<DWORD>(static_cast<std::int32_t>(value));
}

std::string ReplaceAll(std::string_view text, std::string_view token, std::string_view value)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(token); at != std::string_view::npos;
         at = text.find(token, from)) {
        result.append(text.substr(from, at - from)).append(value);
        from = at + token.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string ReplaceEscapes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '\\' && (next == 'r' || next == 'n')) {
            result += next == 'r' ? '\r' : '\n';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// A value may not carry a line end into the file, nor a key an "=": either
// would make the file read back with lines or keys nobody wrote.
bool IsWritable(std::string_view section, std::string_view key, std::string_view text)
{
    constexpr std::string_view kLineEnds = "\r\n";
    return section.find_first_of(kLineEnds) == std::string_view::npos
        && key.find_first_of("\r\n=") == std::string_view::npos
        && text.find_first_of(kLineEnds) == std::string_view::npos;
}

}  // namespace

DWORD CProfile::GetString(const char* section, const char* key, char* buffer,
                          unsigned long length, bool escapes)
{
    if (IsEmpty(section) || IsEmpty(key) || buffer == nullptr || length == 0)
        return machine::kInvalidParameter;
    const char* value = LookUpValue(section, key);
    if (value == nullptr)
        return machine::kInvalidData;
    profile_text::CopyCut(value, buffer, length);
    // An undefined name stays in the text as written; that is not an error.
    ConvertDefinedString(buffer, length, escapes);
    return machine::kSuccess;
}

DWORD CProfile::GetDword(const char* section, const char* key, DWORD* result)
{
    if (IsEmpty(section) || IsEmpty(key) || result == nullptr)
        return machine::kInvalidParameter;
    const char* value = LookUpValue(section, key);
    if (value == nullptr)
        return machine::kInvalidData;
    *result = StringToDword(value);
    return machine::kSuccess;
}

DWORD CProfile::GetControl(const char* section, const char* key, SIZE* result)
{
    if (result == nullptr)
        return machine::kInvalidParameter;
    DWORD numbers[kSizeParts] = {};
    const DWORD error = ReadNumbers(section, key, numbers, kSizeParts);
    if (error == machine::kSuccess)
        *result = {static_cast<LONG>(numbers[0]), static_cast<LONG>(numbers[1])};
    return error;
}

DWORD CProfile::GetControl(const char* section, const char* key, POINT* result)
{
    if (result == nullptr)
        return machine::kInvalidParameter;
    SIZE size{};
    if (GetControl(section, key, &size) != machine::kSuccess)
        return machine::kInvalidParameter;
    *result = {size.cx, size.cy};
    return machine::kSuccess;
}

DWORD CProfile::GetControl(const char* section, const char* key, DWORD* colour)
{
    if (colour == nullptr)
        return machine::kInvalidParameter;
    DWORD numbers[kColourParts] = {};
    const DWORD error = ReadNumbers(section, key, numbers, kColourParts);
    if (error == machine::kSuccess)
        *colour = (numbers[0] & 0xFF) | (numbers[1] & 0xFF) << 8 | (numbers[2] & 0xFF) << 16;
    return error;
}

DWORD CProfile::GetControl(const char* section, const char* key, RECT* result)
{
    if (result == nullptr)
        return machine::kInvalidParameter;
    DWORD numbers[kRectParts] = {};
    if (ReadNumbers(section, key, numbers, kRectParts) != machine::kSuccess)
        return machine::kInvalidParameter;
    *result = {static_cast<LONG>(numbers[0]), static_cast<LONG>(numbers[1]),
               static_cast<LONG>(numbers[2]), static_cast<LONG>(numbers[3])};
    return machine::kSuccess;
}

DWORD CProfile::SetValue(const char* section, const char* key, const char* text)
{
    if (IsEmpty(section) || key == nullptr || text == nullptr)
        return machine::kInvalidParameter;
    if (*key != '\0')
        return SetData(section, key, text);
    if (!m_loaded || !IsWritable(section, "", ""))
        return machine::kInvalidParameter;
    return machine::ClearProfileSection(m_path, section);
}

DWORD CProfile::SetValue(const char* section, const char* key, DWORD value)
{
    const LONG number = static_cast<LONG>(value);
    return WriteNumbers(section, key, &number, 1);
}

DWORD CProfile::SetValue(const char* section, const char* key, const POINT* point)
{
    if (point == nullptr)
        return machine::kInvalidParameter;
    const LONG numbers[] = {point->x, point->y};
    return WriteNumbers(section, key, numbers, kSizeParts);
}

DWORD CProfile::SetValue(const char* section, const char* key, const SIZE* size)
{
    if (size == nullptr)
        return machine::kInvalidParameter;
    const POINT sameText{size->cx, size->cy};
    return SetValue(section, key, &sameText);
}

DWORD CProfile::SetValue(const char* section, const char* key, const DWORD* colour)
{
    if (colour == nullptr)
        return machine::kInvalidParameter;
    const LONG numbers[] = {static_cast<LONG>(*colour & 0xFF), static_cast<LONG>(*colour >> 8 & 0xFF),
                            static_cast<LONG>(*colour >> 16 & 0xFF)};
    return WriteNumbers(section, key, numbers, kColourParts);
}

DWORD CProfile::SetValue(const char* section, const char* key, const RECT* rect)
{
    if (rect == nullptr)
        return machine::kInvalidParameter;
    const LONG numbers[] = {rect->left, rect->top, rect->right, rect->bottom};
    return WriteNumbers(section, key, numbers, kRectParts);
}

DWORD CProfile::StringToDword(const char* text)
{
    if (text == nullptr)
        return 0;
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("0X") != std::string::npos)
        return ReadHexadecimal(upper);
    return ReadDecimal(text);
}

DWORD CProfile::GetStringValue(const char* token, char* buffer, unsigned long length)
{
    if (IsEmpty(token) || buffer == nullptr || length == 0)
        return machine::kInvalidParameter;
    const LINE_LIST* definition = m_definedLoaded ? FindDefinition(m_definedList, token) : nullptr;
    if (definition == nullptr)
        definition = FindDefinition(m_list, token);
    if (definition == nullptr)
        return machine::kInvalidData;
    profile_text::CopyCut(profile_text::Trim(definition->value, "\"", "\""), buffer, length);
    return machine::kSuccess;
}

DWORD CProfile::ConvertDefinedString(char* buffer, unsigned long length, bool escapes)
{
    if (buffer == nullptr || length == 0 || buffer[0] == '\0')
        return machine::kInvalidParameter;
    std::string text(buffer, std::find(buffer, buffer + length, '\0'));
    std::string value(sizeof(LINE_LIST::value), '\0');
    DWORD result = machine::kSuccess;
    int replacements = 0;

    std::size_t open = text.find('%');
    while (open != std::string::npos) {
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        const std::string token = text.substr(open, close - open + 1);
        result = GetStringValue(token.c_str(), value.data(), static_cast<unsigned long>(value.size()));
        if (result == machine::kSuccess) {
            if (++replacements > kMaxReplacements)
                break;
            text = ReplaceAll(text, token, value.c_str());
            if (text.size() >= 2 * static_cast<std::size_t>(length))
                return machine::kOutOfMemory;
            // The inserted value may itself hold names: scan it too.
            open = text.find('%', open);
        } else {
            // The closing "%" may open the next name.
            open = text.find('%', open + 1);
        }
    }

    if (escapes)
        text = ReplaceEscapes(text);
    if (text.size() >= length)
        return machine::kOutOfMemory;
    std::memset(buffer, 0, length);
    std::memcpy(buffer, text.data(), text.size());
    return result;
}

DWORD CProfile::SetData(const char* section, const char* key, const char* text)
{
    if (IsEmpty(section) || IsEmpty(key) || text == nullptr)
        return machine::kInvalidParameter;
    if (!m_loaded || !IsWritable(section, key, text))
        return machine::kInvalidParameter;
    return machine::WriteProfileString(m_path, section, key, text);
}

DWORD CProfile::WriteData(const char* /*text*/, DWORD /*first*/, DWORD /*second*/,
                          DWORD* /*third*/)
{
    return machine::kSuccess;
}

const char* CProfile::LookUpValue(const char* section, const char* key)
{
    const LINE_LIST* line = m_list.FindKey(m_list.FindSection(section), key, 0);
    return line != nullptr ? line->value : nullptr;
}

// Comma-separated numbers; empty fields between commas do not count.
DWORD CProfile::ReadNumbers(const char* section, const char* key, DWORD* numbers, int count)
{
    if (IsEmpty(section) || IsEmpty(key))
        return machine::kInvalidParameter;
    const char* value = LookUpValue(section, key);
    if (value == nullptr)
        return machine::kInvalidData;
    std::string_view rest = value;
    for (int i = 0; i < count; ++i) {
        const std::size_t start = rest.find_first_not_of(',');
        if (start == std::string_view::npos)
            return machine::kInvalidParameter;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(','), rest.size());
        numbers[i] = StringToDword(std::string(rest.substr(0, end)).c_str());
        rest.remove_prefix(end);
    }
    return machine::kSuccess;
}

DWORD CProfile::WriteNumbers(const char* section, const char* key, const LONG* numbers, int count)
{
    if (IsEmpty(section) || IsEmpty(key))
        return machine::kInvalidParameter;
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append(i == 0 ? "" : ",").append(std::to_string(numbers[i]));
    return SetData(section, key, text.c_str());
}

const LINE_LIST* CProfile::FindDefinition(CSectionList& list, const char* token)
{
    return list.FindKey(list.FindSection(kStringsSection), token, 0);
}

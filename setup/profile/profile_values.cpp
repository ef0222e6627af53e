// Typed reads of a loaded profile, defined strings, and the setters that
// write to the profile's file on disk.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/error_boundary.h"
#include "machine/errors.h"
#include "machine/ini_file.h"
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

using profile_text::IsEmpty;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

bool IsHexMarker(char first, char second)
{
    return first == '0' && (second == 'X' || second == 'x');
}

// Every "0X" is left out and the last 8 characters that remain are read as
// hexadecimal digits, anything else counting as 0. Read from the end, so
// nothing needs to be copied.
DWORD ReadHexadecimal(std::string_view text)
{
    constexpr int kMaxDigits = 8;
    DWORD value = 0;
    int digits = 0;
    for (std::size_t end = text.size(); end > 0 && digits < kMaxDigits;) {
        if (end >= 2 && IsHexMarker(text[end - 2], text[end - 1])) {
            end -= 2;
            continue;
        }
        value |= static_cast<DWORD>(HexDigitValue(text[--end])) << (4 * digits++);
    }
    return value;
}

// The usual text-to-integer reading (leading white space, a sign, digits up
// to the first other character); out-of-range numbers stop at the limits of
// a 32-bit signed number.
DWORD ReadDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    constexpr long long kBeyondRange = static_cast<long long>(INT_MAX) + 2;
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kBeyondRange);
    const long long value = std::clamp(negative ? -magnitude : magnitude,
                                       static_cast<long long>(INT_MIN),
                                       static_cast<long long>(INT_MAX));
    return static_cast<DWORD>(static_cast<std::int32_t>(value));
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

}  // namespace

DWORD ProfileNumber(std::string_view text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (IsHexMarker(text[i], text[i + 1]))
            return ReadHexadecimal(text);
    }
    return ReadDecimal(text);
}

DWORD CProfile::GetString(const char* section, const char* key, char* buffer,
                          unsigned long length, bool escapes)
{
    if (IsEmpty(section) || IsEmpty(key) || buffer == nullptr || length == 0)
        return machine::kInvalidParameter;
    const char* value = LookUpValue(section, key);
    if (value == nullptr)
        return machine::kInvalidData;
    profile_text::CopyCut(value, buffer, length);
    // An undefined name stays in the text as written, and a result that does
    // not fit leaves the value unconverted; neither is an error.
    if (ConvertDefinedString(buffer, length, escapes) == machine::kNotEnoughMemory)
        return machine::kNotEnoughMemory;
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
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&]() -> DWORD {
        if (!m_loaded || !IsWritable(section, "", ""))
            return machine::kInvalidParameter;
        return machine::ClearIniSection(m_path, section);
    });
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
    return text == nullptr ? 0 : ProfileNumber(text);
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
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&] { return ExpandDefinedStrings(buffer, length, escapes); });
}

DWORD CProfile::ExpandDefinedStrings(char* buffer, unsigned long length, bool escapes)
{
    std::string text(buffer, std::find(buffer, buffer + length, '\0'));
    std::string value;  // sized at the first name: most texts hold none
    DWORD result = machine::kSuccess;
    int replacements = 0;

    std::size_t open = text.find('%');
    while (open != std::string::npos) {
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        const std::string token = text.substr(open, close - open + 1);
        value.resize(sizeof(LINE_LIST::value));
        result = GetStringValue(token.c_str(), value.data(), static_cast<unsigned long>(value.size()));
        if (result == machine::kSuccess) {
            if (++replacements > kMaxReplacements)
                break;
            profile_text::ReplaceAll(text, token, value.c_str());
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
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return result;
}

DWORD CProfile::SetData(const char* section, const char* key, const char* text)
{
    if (IsEmpty(section) || IsEmpty(key) || text == nullptr)
        return machine::kInvalidParameter;
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&]() -> DWORD {
        if (!m_loaded || !IsWritable(section, key, text))
            return machine::kInvalidParameter;
        return machine::WriteIniString(m_path, section, key, text);
    });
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
        numbers[i] = ProfileNumber(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return machine::kSuccess;
}

DWORD CProfile::WriteNumbers(const char* section, const char* key, const LONG* numbers, int count)
{
    if (IsEmpty(section) || IsEmpty(key))
        return machine::kInvalidParameter;
    return machine::ErrorBoundary(machine::kNotEnoughMemory, [&] {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.append(i == 0 ? "" : ",").append(std::to_string(numbers[i]));
        return SetData(section, key, text.c_str());
    });
}

const LINE_LIST* CProfile::FindDefinition(CSectionList& list, const char* token)
{
    return list.FindKey(list.FindSection(kStringsSection), token, 0);
}

// A setter's text goes into the file as "[section]" or "key=text". It must
// read back as exactly that one line and leave the reading of every later
// line alone, so it may hold no line end, nothing that ProcessData takes
// for a comment ("//" or "/*" outside double quotes), and an even number of
// double quotes: an odd one would turn comment recognition off for the rest
// of the file. A key line must not look like a header, nor a key hold "=".
bool CProfile::IsWritable(std::string_view section, std::string_view key, std::string_view text)
{
    if (!ReadsBackAsWritten("[" + std::string(section) + "]"))
        return false;
    if (key.empty())
        return true;
    const std::string line = std::string(key) + "=" + std::string(text);
    return key.find('=') == std::string_view::npos && ReadsBackAsWritten(line)
        && !IsSection(line.c_str());
}

bool CProfile::ReadsBackAsWritten(std::string_view line)
{
    if (line.find_first_of("\r\n") != std::string_view::npos
        || std::count(line.begin(), line.end(), '"') % 2 != 0)
        return false;
    // Without line ends the output never outgrows the input by more than
    // the CR LF that ends a cut line, and its NUL.
    std::string processed(line.size() + 3, '\0');
    ProcessData(line.data(), processed.data(), static_cast<unsigned long>(line.size()));
    return processed.c_str() == line;
}

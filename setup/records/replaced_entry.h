// The texts of the history entries that record a replacement: what stood
// in a place before the run wrote over it, so that undoing the run puts it
// back. Header only: the installer library, which records the values it
// writes into the same history, takes the format from here.
//
// "ReplacedFile%d": "<path>|<backup>|<digest>". The file at <path> was
// moved to <backup>, a file of the installer's backup folder, before the
// run's copy took its place; <digest> is the SHA-256 of that copy, so that
// undo tells the run's file from a newer one installed over it since. "|"
// cannot occur in a Windows path.
//
// "ReplacedValue%d": "<type>|<data in hex>|<root>\<key>\<name>": the value
// as it was before the run wrote it. The place comes last, because a key
// or value name may hold "|".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ReplacedFileEntry {
    std::string path;
    std::string backup;
    std::string digest;
};

struct ReplacedValueEntry {
    uint32_t type = 0;
    std::string data;   // the value's bytes
    std::string place;  // "<root>\<key>\<name>", as a value entry names it
};

namespace replaced_entry_detail {

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace replaced_entry_detail

inline std::string FormatReplacedFile(const ReplacedFileEntry& entry)
{
    return entry.path + "|" + entry.backup + "|" + entry.digest;
}

inline std::optional<ReplacedFileEntry> ParseReplacedFile(std::string_view text)
{
    const size_t first = text.find('|');
    const size_t last = text.rfind('|');
    if (first == std::string_view::npos || first == last || first == 0 || last == first + 1)
        return std::nullopt;
    return ReplacedFileEntry{std::string(text.substr(0, first)),
                             std::string(text.substr(first + 1, last - first - 1)),
                             std::string(text.substr(last + 1))};
}

inline std::string FormatReplacedValue(const ReplacedValueEntry& entry)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = std::to_string(entry.type) + "|";
    for (const char byte : entry.data) {
        const auto value = static_cast<unsigned char>(byte);
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0F];
    }
    return text + "|" + entry.place;
}

inline std::optional<ReplacedValueEntry> ParseReplacedValue(std::string_view text)
{
    using replaced_entry_detail::HexDigit;
    const size_t typeEnd = text.find('|');
    const size_t dataEnd = typeEnd == std::string_view::npos ? typeEnd : text.find('|', typeEnd + 1);
    if (typeEnd == 0 || dataEnd == std::string_view::npos || (dataEnd - typeEnd - 1) % 2 != 0)
        return std::nullopt;
    ReplacedValueEntry entry;
    for (const char c : text.substr(0, typeEnd)) {
        if (c < '0' || c > '9' || entry.type > (UINT32_MAX - 9) / 10)
            return std::nullopt;
        entry.type = entry.type * 10 + static_cast<uint32_t>(c - '0');
    }
    for (size_t at = typeEnd + 1; at < dataEnd; at += 2) {
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        entry.data += static_cast<char>(high << 4 | low);
    }
    entry.place = std::string(text.substr(dataEnd + 1));
    return entry;
}

// The registry dump file: one section per key, named "<root name>\<path>",
// parents before their subkeys; one "\"name\"=data" line per value.
#include "registry/registry.h"

#include "machine/errors.h"
#include "machine/files.h"
#include "machine/ini_file.h"
#include "machine/reg_key.h"
#include "profile/profile.h"
#include "registry/key_access.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

using namespace registry_detail;

namespace {

struct RootName {
    HKEY root;
    const char* name;
};

// HKEY_USERS has no name here: a dump of a key below it writes nothing.
const std::array<RootName, 6> kRootNames = {{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
}};

// The longest line and section name the profile reader takes.
constexpr size_t kMaxLineLength = 4095;
constexpr size_t kMaxSectionNameLength = 255;

const char* NameOfRoot(HKEY root)
{
    for (const RootName& entry : kRootNames)
        if (entry.root == root)
            return entry.name;
    return nullptr;
}

// Whether the profile reader takes the line as it stands: no comment
// marker outside double quotes, and no quote left open, which would switch
// comment recognition off for every later line of the file.
bool ReadsBackWhole(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && line.substr(i, 2) == "//")
            return false;
        else if (!quoted && line.substr(i, 2) == "/*")
            return false;
    }
    return !quoted;
}

// Whether a section header reads back as the same name and is found again
// by later edits: no line breaks, quotes or brackets inside.
bool FitsSectionHeader(std::string_view name)
{
    return name.size() <= kMaxSectionNameLength &&
           name.find_first_of("\r\n\"[]") == std::string_view::npos && ReadsBackWhole(name);
}

// Whether a value line reads back as the same name and data: one line
// within the reader's limit, the name without "=" (the reader splits at
// the first one).
bool FitsValueLine(std::string_view key, std::string_view value)
{
    return key.size() + 1 + value.size() <= kMaxLineLength &&
           key.find_first_of("\r\n=") == std::string_view::npos &&
           value.find_first_of("\r\n") == std::string_view::npos &&
           ReadsBackWhole(std::string(key) + "=" + std::string(value));
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The dump form of a value's data; nothing for types the file cannot hold.
std::string DumpData(const ValueEntry& value)
{
    switch (value.type) {
    case MREG_SZ:
        return Quoted(TextOf(value.data));
    case MREG_DWORD: {
        char text[16];
        std::snprintf(text, sizeof text, "%s:%08x", "dword", NumberOf(value.data));
        return text;
    }
    case MREG_BINARY:
        return "hex:";
    default:
        return {};
    }
}

void DumpValues(machine::IniFileEditor& file, const std::string& section, MKEY key,
                uint32_t valueCount)
{
    for (uint32_t i = 0; i < valueCount; ++i) {
        ValueEntry value;
        if (EnumValue(key, i, value) != 0)
            continue;
        const std::string data = DumpData(value);
        const std::string name = Quoted(value.name);
        if (!data.empty() && FitsValueLine(name, data))
            file.SetString(section, name, data);
    }
}

uint32_t DumpKey(machine::IniFileEditor& file, HKEY root, const char* rootName,
                 const std::string& path)
{
    machine::RegKey key;
    if (uint32_t error = key.Open(root, path.c_str()))
        return error;
    const std::string section = std::string(rootName) + "\\" + path;
    // A key whose name the file cannot hold is left out with its subtree.
    if (!FitsSectionHeader(section))
        return 0;
    file.ClearSection(section);

    KeyCounts counts;
    if (uint32_t error = CountSubkeysAndValues(key.get(), counts))
        return error;
    for (uint32_t i = 0; i < counts.subkeys; ++i) {
        std::string name;
        if (EnumSubkeyName(key.get(), i, name) == 0)
            DumpKey(file, root, rootName, JoinKeyPath(path, name));
    }
    DumpValues(file, section, key.get(), counts.values);
    return 0;
}

std::string_view Trim(std::string_view text, std::string_view characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Hexadecimal digits read from the last one backwards, at most eight; a
// character that is not a digit counts as 0.
uint32_t ParseDumpNumber(std::string_view digits)
{
    if (digits.size() > 8)
        digits.remove_prefix(digits.size() - 8);
    uint32_t number = 0;
    for (char c : digits) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        number = number << 4 | digit;
    }
    return number;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Writes the value of one dump line into the open key. Raw-bytes lines
// carry no data and count as done; an unknown type word gives 13.
uint32_t LoadValueLine(MKEY key, std::string_view lineKey, std::string_view lineValue)
{
    const std::string name(Trim(lineKey, " \t\""));
    const std::string_view text = Trim(lineValue, " \t");
    if (text.size() >= 1 && text.front() == '"' && text.back() == '"') {
        const std::string_view content = Trim(text, "\"");
        return MachineRegSetValue(key, name.c_str(), MREG_SZ, content.data(),
                                  static_cast<uint32_t>(content.size()));
    }
    const size_t colon = text.find(':');
    const std::string_view type = text.substr(0, colon);
    if (EqualsIgnoringCase(type, "dword")) {
        const std::string_view digits =
            colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        const uint32_t number = ParseDumpNumber(Trim(digits, " \t\""));
        return MachineRegSetValue(key, name.c_str(), MREG_DWORD, &number, sizeof number);
    }
    if (EqualsIgnoringCase(type, "hex"))
        return 0;
    return machine::kInvalidData;
}

struct KeyLocation {
    HKEY root;
    std::string path;
};

// "<root name>\<path>"; a section without a known root name is a path
// below HKEY_LOCAL_MACHINE.
KeyLocation LocateSection(std::string_view section)
{
    const size_t separator = section.find('\\');
    if (separator != std::string_view::npos)
        for (const RootName& entry : kRootNames)
            if (EqualsIgnoringCase(section.substr(0, separator), entry.name))
                return {entry.root, std::string(section.substr(separator + 1))};
    return {HKEY_LOCAL_MACHINE, std::string(section)};
}

uint32_t LoadSection(const SECTION_LIST& section)
{
    const KeyLocation location = LocateSection(section.name);
    machine::RegKey key;
    if (uint32_t error = key.Create(location.root, location.path.c_str()))
        return error;
    uint32_t firstError = 0;
    for (const LINE_LIST* line = section.lines; line != nullptr; line = line->next) {
        const uint32_t error = LoadValueLine(key.get(), line->key, line->value);
        if (firstError == 0)
            firstError = error;
    }
    return firstError;
}

}  // namespace

uint32_t CRegistry::SaveToFile(const char* keyPath, const char* fileName, HKEY root)
{
    if (IsEmpty(keyPath) || IsEmpty(fileName))
        return machine::kInvalidParameter;
    if (uint32_t error = machine::CreateNewFile(fileName))
        return error;
    const char* rootName = NameOfRoot(root);
    if (rootName == nullptr)
        return 0;

    machine::IniFileEditor file;
    if (uint32_t error = file.Load(fileName))
        return error;
    const uint32_t result = DumpKey(file, root, rootName, keyPath);
    const uint32_t saved = file.Save();
    return result != 0 ? result : saved;
}

uint32_t CRegistry::LoadFromFile(const char* fileName)
{
    if (IsEmpty(fileName))
        return machine::kInvalidParameter;
    // A dump holds registry data, not configuration text: its lines are
    // taken as they stand, without defined strings or escapes.
    CSectionList sections;
    if (uint32_t error = CProfile::LoadSectionList(fileName, sections))
        return error;
    uint32_t firstError = 0;
    for (const SECTION_LIST* section = sections.FindSection(nullptr); section != nullptr;
         section = section->next) {
        const uint32_t error = LoadSection(*section);
        if (firstError == 0)
            firstError = error;
    }
    return firstError;
}

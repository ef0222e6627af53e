// The registry dump file: one section per key, named "<root name>\<path>",
// parents before their subkeys; one "\"name\"=data" line per value.
#include "registry/registry.h"

#include "machine/errors.h"
#include "machine/files.h"
#include "machine/reg_key.h"
#include "machine/registry_roots.h"
#include "profile/profile.h"
#include "registry/key_access.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

using namespace registry_detail;

namespace {

// The longest line and section or key name the profile reader takes.
constexpr size_t kMaxLineLength = 4095;
constexpr size_t kMaxNameLength = 255;

// The dump file's name of a root; HKEY_USERS has none, so a dump of a key
// below it writes nothing.
const char* NameOfRoot(HKEY root)
{
    const machine::RegistryRoot* entry = machine::FindRegistryRoot(root);
    return entry && entry->key() != HKEY_USERS ? entry->name : nullptr;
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

bool EndsWithAnyOf(std::string_view text, std::string_view characters)
{
    return !text.empty() && characters.find(text.back()) != std::string_view::npos;
}

bool StartsWithAnyOf(std::string_view text, std::string_view characters)
{
    return !text.empty() && characters.find(text.front()) != std::string_view::npos;
}

// Whether a section header reads back as the same name. The reader takes
// the text between the brackets and trims blanks, quotes and brackets from
// its ends only, so brackets inside a key name are fine.
bool FitsSectionHeader(std::string_view name)
{
    return name.size() <= kMaxNameLength && name.find_first_of("\r\n") == std::string_view::npos &&
           !EndsWithAnyOf(name, " \t\"]") && ReadsBackWhole(name);
}

// Whether a value name comes back unchanged: the reader splits the line at
// its first "=" and trims blanks and quotes from both ends of the name.
bool FitsValueName(std::string_view name)
{
    return name.size() + 2 <= kMaxNameLength && name.find_first_of("\r\n=") == std::string_view::npos &&
           !StartsWithAnyOf(name, " \t\"") && !EndsWithAnyOf(name, " \t\"");
}

// Whether a text comes back unchanged: the reader removes every quote
// from both ends of a quoted text.
bool FitsText(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos && !StartsWithAnyOf(text, "\"") &&
           !EndsWithAnyOf(text, "\"");
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The dump form of a value's data; nothing for types the file has no form
// for.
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

// Whether the file carries the value's data (text and numbers), as opposed
// to a bare marker or nothing.
bool CarriesData(uint32_t type) { return type == MREG_SZ || type == MREG_DWORD; }

// Writes a key tree into the text of a dump file: one section per key,
// parents before their subkeys. What cannot be written unchanged is left
// out and told to the sink; the first such error is the dump's result.
class DumpWriter {
public:
    DumpWriter(HKEY root, const char* rootName, const CRegistry::DumpOmissionSink& omitted)
        : root_(root), rootName_(rootName), omitted_(omitted)
    {
    }

    // Dumps the key at `path` and its subtree. Only a failure to read this
    // key itself is returned; its subkeys' failures are omissions.
    uint32_t DumpKey(const std::string& path)
    {
        machine::RegKey key;
        if (uint32_t error = key.Open(root_, path.c_str()))
            return error;
        const std::string section = std::string(rootName_) + "\\" + path;
        if (!FitsSectionHeader(section)) {
            Omit(section, nullptr, machine::kInvalidData);
            return 0;
        }
        text_ += "[" + section + "]\r\n";
        KeyCounts counts;
        if (uint32_t error = CountSubkeysAndValues(key.get(), counts))
            return error;
        DumpValues(section, key.get(), counts.values);
        for (uint32_t i = 0; i < counts.subkeys; ++i) {
            std::string name;
            if (uint32_t error = EnumSubkeyName(key.get(), i, name)) {
                if (error == machine::kNoMoreItems)
                    break;  // deleted meanwhile
                Omit(section + "\\(subkey " + std::to_string(i) + ")", nullptr, error);
                continue;
            }
            const std::string subkey = JoinKeyPath(path, name);
            if (uint32_t error = DumpKey(subkey))
                Omit(std::string(rootName_) + "\\" + subkey, nullptr, error);
        }
        return 0;
    }

    const std::string& text() const { return text_; }
    uint32_t firstOmission() const { return firstOmission_; }

private:
    void DumpValues(const std::string& section, MKEY key, uint32_t valueCount)
    {
        for (uint32_t i = 0; i < valueCount; ++i) {
            ValueEntry value;
            const uint32_t error = EnumValue(key, i, value);
            if (error == machine::kNoMoreItems)
                return;  // deleted meanwhile
            // Data too long for the buffer matters only for what the file carries.
            if (error == machine::kMoreData && value.type != MREG_NONE && !CarriesData(value.type))
                continue;
            if (error) {
                Omit(section, value.name.c_str(), error);
                continue;
            }
            const std::string data = DumpData(value);
            if (data.empty())
                continue;
            const std::string line = Quoted(value.name) + "=" + data;
            const bool fits = FitsValueName(value.name) && line.size() <= kMaxLineLength &&
                              ReadsBackWhole(line) && (value.type != MREG_SZ || FitsText(TextOf(value.data)));
            if (fits)
                text_ += line + "\r\n";
            else if (CarriesData(value.type))
                Omit(section, value.name.c_str(), machine::kInvalidData);
        }
    }

    void Omit(const std::string& key, const char* value, uint32_t error)
    {
        if (firstOmission_ == 0)
            firstOmission_ = error;
        if (omitted_)
            omitted_({key.c_str(), value, error});
    }

    HKEY root_;
    const char* rootName_;
    const CRegistry::DumpOmissionSink& omitted_;
    std::string text_;
    uint32_t firstOmission_ = 0;
};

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
        if (const machine::RegistryRoot* root = machine::FindRegistryRoot(section.substr(0, separator), false))
            if (NameOfRoot(root->key()) != nullptr)
                return {root->key(), std::string(section.substr(separator + 1))};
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

uint32_t CRegistry::SaveToFile(const char* keyPath, const char* fileName, HKEY root,
                              const DumpOmissionSink& omitted)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(keyPath) || IsEmpty(fileName))
            return machine::kInvalidParameter;
        // A dump holds whatever the keys hold, secrets included, and the
        // store it comes from is its owner's only: so is the dump.
        if (uint32_t error = machine::CreateNewFile(fileName, machine::NewFileAccess::kOwnerOnly))
            return error;
        const char* rootName = NameOfRoot(root);
        if (rootName == nullptr)
            return 0;

        DumpWriter dump(root, rootName, omitted);
        const uint32_t result = dump.DumpKey(keyPath);
        if (uint32_t error = machine::ReplaceFileContent(fileName, dump.text()))
            return error;
        return result != 0 ? result : dump.firstOmission();
    });
}

uint32_t CRegistry::LoadFromFile(const char* fileName)
{
    return Guarded([&]() -> uint32_t {
        if (IsEmpty(fileName))
            return machine::kInvalidParameter;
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
    });
}

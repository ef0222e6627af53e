/*
 * Carries out the commands that add and delete registry values listed in a section of the command
 * file. Both refuse an empty section name, count a section meant for another system as done, and
 * let ReadSection parse the rest into a RegistrySection. Adding enters each change in the install
 * history before making it; deleting asks that history what was there earlier and leaves it alone.
 */
#include "commands/registry_section.h"

#include "commands/command_line.h"
#include "commands/section_filter.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "profile/text.h"
#include "records/registry_journal.h"
#include "registry/registry.h"

#include <cstdlib>
#include <vector>

namespace {

struct RegistryValue {
    std::string type;  // or, in a delete section, possibly the value name
    std::string name;
    std::string data;
};

// "type, name, data": the first two pieces skip empty ones, the data is
// the rest of the line, commas included.
RegistryValue SplitValueLine(std::string_view text)
{
    RegistryValue value;
    std::string* fields[2] = {&value.type, &value.name};
    size_t position = 0;
    for (std::string* field : fields) {
        // A run of commas counts as one separator: "REG_SZ,,Path,a,b" gives type "REG_SZ", name
        // "Path" and data "a,b". A piece of blanks is not skipped but trimmed to nothing, so
        // "REG_SZ, ,x" has an empty name.
        while (position < text.size() && text[position] == ',')
            ++position;
        if (position >= text.size())
            return value;
        // Without a further comma, end is npos and substr cuts the huge count down to the rest of
        // the text.
        size_t end = text.find(',', position);
        *field = profile_text::TrimBlanks(text.substr(position, end - position));
        if (end == std::string_view::npos)
            return value;
        position = end + 1;
    }
    // After a trailing comma, position equals the text's size, which substr accepts and answers
    // with empty data.
    value.data = profile_text::TrimBlanks(text.substr(position));
    return value;
}

// Hexadecimal when the text holds "0X" (every one is dropped), else decimal;
// what is no number reads as 0.
uint32_t RegistryNumber(const std::string& text)
{
    // Upper case lets "0x" match too: "0x1F" becomes "1F" and reads as 31, while a bare "1F" is
    // decimal and stops at 1.
    std::string digits = UpperCase(text);
    const bool hex = digits.find("0X") != std::string::npos;
    // The search restarts at the front, so a pair formed by an erasure goes too: "00XX" becomes
    // "0X", then nothing.
    for (size_t at; (at = digits.find("0X")) != std::string::npos;)
        digits.erase(at, 2);
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
}

struct RegistrySection {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string keyName;
    std::vector<RegistryValue> values;
};

// Reads ROOTKEY, KEYNAME and the VALUE lines; logs and fails as the
// command's texts say.
bool ReadSection(const CInstallEnv& env, const std::string& section, const char* keyError,
                 const char* linesError, RegistrySection& result)
{
    const CProfileFile& profile = env.CommandProfile();
    std::string rootName;
    profile.GetString(section.c_str(), "ROOTKEY", rootName);
    if (UpperCase(rootName).find("HKCU") != std::string::npos)
        result.root = HKEY_CURRENT_USER;
    if (!profile.GetString(section.c_str(), "KEYNAME", result.keyName) || result.keyName.empty()) {
        env.Log().Write("%s", keyError);
        return false;
    }
    std::vector<std::string> lines;
    if (!profile.GetKeyList(section.c_str(), lines)) {
        env.Log().Write("%s", linesError);
        return false;
    }
    // VALUE may occur many times, so the raw lines are walked in order instead of asking for one
    // key. A section without VALUE lines still succeeds, with no values.
    for (const std::string& line : lines) {
        if (!profile_text::EqualNoCase(command_text::LineKey(line), "VALUE"))
            continue;
        // A VALUE line without "=" becomes an entirely empty entry, which both commands skip.
        const size_t equals = line.find('=');
        result.values.push_back(
            SplitValueLine(equals == std::string::npos ? std::string_view() : std::string_view(line).substr(equals + 1)));
    }
    return true;
}

}  // namespace

bool AddRegistrySection(CInstallEnv& env, const std::string& section, const CHistoryJournal& history)
{
    if (section.empty()) {
        env.Log().Write("Get Add registry section error!");
        return false;
    }
    if (!IsSectionForThisSystem(env, section))
        return true;
    RegistrySection registry;
    if (!ReadSection(env, section, "Get Add registry Key Name error!", "Get value fail!", registry))
        return false;
    const char* key = registry.keyName.c_str();
    for (const RegistryValue& value : registry.values) {
        // A line with a single field has its text in type and no name, so there is nothing to
        // write.
        if (value.name.empty())
            continue;
        // Both entries must be in the history before the write. On failure the values of earlier
        // lines stay written, covered by their own entries. As the key is entered inside the loop,
        // a section without named values records nothing.
        if (!JournalKeyCreation(history, registry.root, registry.keyName) ||
            !JournalValueWrite(history, registry.root, registry.keyName, value.name)) {
            env.Log().Write("Cannot record %s\\%s in the install history: not written", key, value.name.c_str());
            return false;
        }
        const uint32_t error =
            UpperCase(value.type) == "REG_DWORD"
                ? CRegistry::SetValue(key, value.name.c_str(), RegistryNumber(value.data), registry.root)
                : CRegistry::SetValue(key, value.name.c_str(), value.data.c_str(), registry.root);
        // Unlike a failed history entry, a failed write is only logged: the next value is still
        // tried and the command returns true.
        if (error != 0)
            env.Log().WriteError(error, "Write registry value %s\\%s fail", key, value.name.c_str());
    }
    return true;
}

bool DeleteRegistrySection(CInstallEnv& env, const std::string& section, const CHistoryJournal& history)
{
    if (section.empty()) {
        env.Log().Write("Get Delete registry section error!");
        return false;
    }
    if (!IsSectionForThisSystem(env, section))
        return true;
    RegistrySection registry;
    if (!ReadSection(env, section, "Get Delete registry Key Name error!", "Delete value fail!",
                     registry))
        return false;
    const char* key = registry.keyName.c_str();
    for (const RegistryValue& value : registry.values) {
        // "VALUE = Path" is parsed with "Path" as its type, so that is taken as the name; "REG_SZ,
        // Path" uses the second field.
        const std::string& name = value.name.empty() ? value.type : value.name;
        if (name.empty())
            continue;
        if (ExistedBeforeProduct(history, registry.root, registry.keyName, name))
            env.Log().Write("Keep value %s\\%s: it was there before the installation", key, name.c_str());
        else
            CRegistry::DeleteValue(key, name.c_str(), registry.root);
    }
    DWORD deleteKey = 0;
    if (env.CommandProfile().GetNumber(section.c_str(), "DELETE_KEY", deleteKey) && deleteKey != 0) {
        // The empty value name asks about the key itself.
        if (ExistedBeforeProduct(history, registry.root, registry.keyName, {})) {
            env.Log().Write("Keep Key (%s): it was there before the installation", key);
        } else {
            CRegistry::DeleteKey(key, false, registry.root);
            env.Log().Write("Delete Key (%s) ", key);
        }
    }
    return true;
}

/*
 * Makes shortcuts in two phases joined by the registry and by names_. WriteShortcutRecord copies a
 * section into its record and appends the section's name; CreateShortcuts later walks those names
 * in order and hands each record to the helper. A section must therefore be written before
 * CreateShortcuts runs, or no link is made for it.
 */
#include "commands/shortcuts.h"

#include "commands/install_records_port.h"
#include "commands/section_filter.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "profile/text.h"
#include "registry/registry.h"

#include <vector>

namespace {

// The directory a target starts in: its path up to the last "\", without
// quotes or blanks around it.
std::string StartDirectory(const std::string& target)
{
    // A quoted "C:\App\run.exe" gives C:\App, and C:\run.exe gives C: without a backslash. A bare
    // file name gives an empty directory.
    const std::string_view path = profile_text::Trim(target, " \t\"", " \t\"");
    const size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace

CShortcuts::CShortcuts(CInstallEnv& env, CInstallRecordsPort& records)
    : env_(env), records_(records)
{
}

// Writing and creating both build the key here, so CreateShortcuts finds the record that
// WriteShortcutRecord made.
std::string CShortcuts::RecordKey(const std::string& section) const
{
    return env_.RegistryKeys().installing + "\\Shortcut\\" + section;
}

bool CShortcuts::WriteShortcutRecord(const std::string& section)
{
    const CProfileFile& profile = env_.CommandProfile();
    const char* name = section.c_str();
    std::string text;
    if (!profile.GetString(name, "NAME", text))
        return false;
    const std::string key = RecordKey(section);
    // The error from SetValue is dropped, so a failed write does not change the method's result.
    const auto setText = [&key](const char* value, const std::string& data) {
        CRegistry::SetValue(key.c_str(), value, data.c_str(), HKEY_LOCAL_MACHINE);
    };
    const auto readText = [&profile, name](const char* sectionKey) {
        std::string value;
        profile.GetString(name, sectionKey, value);
        return value;
    };
    // The fallback is returned explicitly on failure, whatever GetNumber may have left in value.
    const auto readNumber = [&profile, name](const char* sectionKey, DWORD fallback) {
        DWORD value = fallback;
        return profile.GetNumber(name, sectionKey, value) ? value : fallback;
    };

    setText("Name", text);
    const std::string target = readText("TARGET");
    setText("Target", target);
    std::string startIn;
    if (!profile.GetString(name, "START_IN", startIn))
        startIn = StartDirectory(target);
    setText("Start_in", startIn);
    setText("Argument", readText("ARGUMENT"));
    setText("Icon_File", readText("ICON_FILE"));
    setText("Folder_Name", readText("FOLDER_NAME"));
    CRegistry::SetValue(key.c_str(), "Icon_Index", uint32_t{readNumber("ICON_INDEX", 0)},
                        HKEY_LOCAL_MACHINE);
    CRegistry::SetValue(key.c_str(), "Permission", uint32_t{readNumber("PERMISSION", 0)},
                        HKEY_LOCAL_MACHINE);
    const uint32_t desktop = UpperCase(readText("GROUP")) == "DESKTOP" ? 1 : 0;
    CRegistry::SetValue(key.c_str(), "Group", desktop, HKEY_LOCAL_MACHINE);
    setText("Icon_Description", readText("DESCRIPTION"));
    // The default of 1 puts the link into the uninstall history unless the section sets DELETE to
    // 0.
    CRegistry::SetValue(key.c_str(), "Delete", uint32_t{readNumber("DELETE", 1)},
                        HKEY_LOCAL_MACHINE);
    // Duplicates are not filtered: a section written twice is also handled twice by
    // CreateShortcuts.
    names_.push_back(section);
    return true;
}

bool CShortcuts::CreateShortcuts()
{
    const std::string& installingKey = env_.RegistryKeys().installing;
    for (const std::string& section : names_) {
        if (!IsSectionForThisSystem(env_, section))
            continue;
        const std::string key = RecordKey(section);
        // A zero result skips the log line and the history, and the next shortcut is still tried.
        if (env_.Bridge().MyCreateShortCut(0, installingKey, key) == 0)
            continue;
        env_.Log().Write("Create Shorcut [%s]", key.c_str());
        // Holds the record's "Delete" number: when it is zero or cannot be read, the link stays
        // out of the uninstall history.
        uint32_t keep = 0;
        if (CRegistry::GetValue(key.c_str(), "Delete", &keep, HKEY_LOCAL_MACHINE, 0) != 0 || keep == 0)
            continue;
        std::vector<char> path(4096, '\0');
        // WriteShortcutRecord does not write this value, so it is looked up only after the helper
        // call.
        if (CRegistry::GetValue(key.c_str(), "Shortcut_Path", path.data(), HKEY_LOCAL_MACHINE,
                                static_cast<uint32_t>(path.size())) == 0)
            records_.AddShortcutHistory(path.data());
    }
    return true;
}

/*
 * Turns a shortcut record in the registry into a desktop entry file. CreateShortcut fills a
 * DesktopEntry from the record, picks the folder, enters a removable file in the run's history and
 * only then creates folder and file. The history, the record and the machine calls get the file's
 * path in Windows form, while the paths inside the entry are host paths.
 */
#include "installer/shortcut.h"

#include "common/registry_record.h"
#include "common/text.h"
#include "installer/desktop_entry.h"
#include "installer/value_history.h"
#include "machine/directories.h"
#include "machine/files.h"
#include "machine/launch.h"
#include "machine/paths.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace helper {
namespace {

constexpr const char* kDesktopFolder = "C:\\Users\\Public\\Desktop";
constexpr const char* kStartMenuFolder =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";

std::string Text(const std::string& key, const char* name)
{
    return ReadText(key, name).value_or(std::string());
}

// Takes blanks, tabs and quotes off both ends, since record paths may be quoted; a text of nothing
// else becomes empty.
std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\"");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\"") - first + 1));
}

// A scheme of two or more letters and a colon (one letter is a drive), or
// a name beginning "www.".
bool IsWebAddress(std::string_view target)
{
    if (target.size() > 4 && ToUpper(target.substr(0, 4)) == "WWW.")
        return true;
    const size_t colon = target.find(':');
    // "C:\x" has its colon at 1 and stays a path; "http:" has it at 4 and goes on to the letter
    // check.
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(target[i])))
            return false;
    return true;
}

bool IsProgram(const std::string& target, const fs::path& host)
{
    // The name alone decides here, so an ".exe" counts as a program even when the file does not
    // exist.
    if (target.size() > 4 && ToUpper(std::string_view(target).substr(target.size() - 4)) == ".EXE")
        return true;
    std::error_code error;
    // The error_code form does not throw for a missing file; its status is then not a regular
    // file, and the target is treated as a document.
    const fs::file_status status = fs::status(host, error);
    return fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::string HostPathOf(const std::string& windowsPath)
{
    // An empty path stays empty, and FormatDesktopEntry then leaves its key out.
    return windowsPath.empty() ? std::string() : machine::ToHostPath(windowsPath).string();
}

// The entry for the record; false when its target has no place on this
// machine (an empty or UNC path).
bool EntryFromRecord(const std::string& key, DesktopEntry& entry)
{
    entry.name = Text(key, "Name");
    entry.comment = Text(key, "Icon_Description");
    entry.icon = HostPathOf(Trimmed(Text(key, "Icon_File")));
    const std::string target = Trimmed(Text(key, "Target"));
    if (IsWebAddress(target)) {
        entry.url = ToUpper(target.substr(0, 4)) == "WWW." ? "http://" + target : target;
        return true;
    }
    const fs::path host = machine::ToHostPath(target);
    if (target.empty() || host.empty())
        return false;
    if (IsProgram(target, host)) {
        // Each argument is its own element, so FormatDesktopEntry can quote it separately and
        // blanks inside it survive.
        entry.exec = {host.string()};
        for (std::string& argument : machine::SplitCommandLine(Text(key, "Argument")))
            entry.exec.push_back(std::move(argument));
    } else {
        entry.exec = {"xdg-open", host.string()};
    }
    entry.workingDirectory = HostPathOf(Trimmed(Text(key, "Start_in")));
    return true;
}

// The folder of the shortcut; each part of the group path becomes one
// folder name, so the group can never lead out of the Start menu.
std::string FolderFor(const std::string& key)
{
    // A record without a Group value goes to the Start menu.
    if (ReadNumber(key, "Group").value_or(0) == 1)
        return kDesktopFolder;
    std::string folder = kStartMenuFolder;
    const std::string group = Text(key, "Folder_Name");
    size_t start = 0;
    while (start <= group.size()) {
        // Without a further separator the part runs to the end of the text. "Tools\Scan" has ends
        // 5 and 10; `start` becomes 6, then 11, which is past the size of 10 and stops the loop.
        const size_t end = std::min(group.find_first_of("\\/", start), group.size());
        const std::string part = Trimmed(std::string_view(group).substr(start, end - start));
        // Leading, doubled and trailing separators yield empty parts, which add no folder.
        if (!part.empty())
            folder += "\\" + FileNameFrom(part);
        start = end + 1;
    }
    return folder;
}

}  // namespace

bool CreateShortcut(const std::string& installingKey, const std::string& shortcutKey)
{
    DesktopEntry entry;
    if (!EntryFromRecord(shortcutKey, entry) || entry.name.empty())
        return false;
    const std::string folder = FolderFor(shortcutKey);
    const std::string path = folder + "\\" + FileNameFrom(entry.name) + ".desktop";
    // A shortcut the record keeps (Delete = 0) stays after a removal.
    const bool removable = ReadNumber(shortcutKey, "Delete").value_or(1) != 0;
    // A missing Delete value counts as removable. The entry goes in before the file exists, so a
    // stop in between cannot leave a removable file that the history does not know.
    if (removable && !RecordCreation(installingKey, HistoryKind::Shortcut, path))
        return false;
    // The order matters: the file needs its folder, and the record gets the path only after the
    // file is written.
    return machine::CreateDirectoryPath(folder) == 0 &&
           machine::ReplaceFileContent(path, FormatDesktopEntry(entry)) == 0 &&
           WriteText(shortcutKey, "Shortcut_Path", path);
}

}  // namespace helper

#include "commands/file_primitives.h"

#include "commands/file_system.h"
#include "env/platform.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/ini_file.h"
#include "machine/paths.h"
#include "machine/registry_transaction.h"
#include "records/history_journal.h"
#include "profile/text.h"

#include <vector>

namespace {

// The text before the last "\" (the directory of a file), or empty.
std::string ParentOf(const std::string& path)
{
    const size_t separator = path.rfind('\\');
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string NameOf(const std::string& path)
{
    const size_t separator = path.rfind('\\');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool IsWindows9x()
{
    uint32_t code = 0;
    uint32_t family = 0;
    return GetPlatformCode(code, family) && family == kFamilyWindows9x;
}

std::vector<file_system::DirectoryEntry> Entries(const std::string& directory)
{
    std::vector<file_system::DirectoryEntry> entries;
    file_system::ListDirectory(directory, entries);
    return entries;
}

// A fresh empty file in the temporary directory named after `name`.
bool MakeTempName(const std::string& name, std::string& temp)
{
    return file_system::CreateTempFile(machine::TempDirectory(), name, temp) == machine::kSuccess;
}

// The 9x way: the copy waits under a temporary name and wininit.ini moves
// it over the destination when the machine starts next.
bool RenameAtNextStart9x(const std::string& source, const std::string& destination)
{
    std::string temp;
    if (!MakeTempName(NameOf(source), temp))
        return false;
    if (file_system::CopyFile(source, temp) != machine::kSuccess) {
        file_system::DeleteFile(temp);
        return false;
    }
    // Paths keep their long form: this machine has no short names.
    const std::string wininit = machine::WindowsDirectory() + "\\wininit.ini";
    return machine::WriteIniString(wininit, "rename", destination, temp) == machine::kSuccess;
}

}  // namespace

std::string WithoutTrailingSeparator(std::string path)
{
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

bool ReplaceFileInUse(const std::string& source, const std::string& destination)
{
    std::string temp;
    if (MakeTempName(NameOf(destination), temp)) {
        if (file_system::MoveFile(destination, temp) == machine::kSuccess) {
            if (file_system::CopyFile(source, destination) == machine::kSuccess) {
                file_system::DeleteAtNextStart(temp);
                return true;
            }
            file_system::MoveFile(temp, destination);
        } else {
            file_system::DeleteFile(temp);
        }
    }
    return IsWindows9x() && RenameAtNextStart9x(source, destination);
}

namespace {

// Copies over an existing destination; see CopyOneFile.
bool CopyInPlace(const std::string& source, const std::string& destination, const CHistoryJournal* history)
{
    if (uint32_t error = file_system::CopyFile(source, destination)) {
        if (error == machine::kAccessDenied)
            file_system::SetNormalAttributes(destination);
        else if (error == machine::kPathNotFound && !CreateDirectoryPath(ParentOf(destination), history))
            return false;
        if (file_system::CopyFile(source, destination) != machine::kSuccess &&
            !ReplaceFileInUse(source, destination))
            return false;
    }
    file_system::SetNormalAttributes(destination);
    return true;
}

// The levels of `path` that do not exist yet, outermost first, never a
// drive's top.
std::vector<std::string> MissingLevels(const std::string& path)
{
    std::vector<std::string> missing;
    for (std::string level = WithoutTrailingSeparator(path);
         !ParentOf(level).empty() && !file_system::IsDirectory(level); level = ParentOf(level))
        missing.insert(missing.begin(), level);
    return missing;
}

}  // namespace

bool CopyOneFile(const std::string& source, const std::string& destination,
                 const CHistoryJournal* history)
{
    if (source.empty() || destination.empty())
        return false;
    if (profile_text::EqualNoCase(source, destination))
        return true;
    if (!history)
        return CopyInPlace(source, destination, nullptr);
    // The entry comes first, so a run killed during the copy leaves an
    // entry whose undo removes what the copy had got to.
    history->AddHistoryEntry(destination, HistoryKind::File);
    return CopyJournaledFile(source, destination, *history);
}

bool IsJournaledCopy(const std::string& source, const std::string& destination)
{
    return !source.empty() && !destination.empty() && !profile_text::EqualNoCase(source, destination);
}

bool CopyJournaledFile(const std::string& source, const std::string& destination,
                       const CHistoryJournal& history)
{
    if (CopyInPlace(source, destination, &history))
        return true;
    history.WithdrawHistoryEntry(destination, HistoryKind::File);
    return false;
}

bool CreateDirectoryPath(const std::string& path, const CHistoryJournal* history)
{
    if (path.empty())
        return false;
    if (history)
        for (const std::string& level : MissingLevels(path))
            history->AddHistoryEntry(level + "\\", HistoryKind::Directory);
    std::vector<std::string> created;
    return file_system::CreateDirectoryPath(path, created) == machine::kSuccess;
}

bool CopyDirectory(const std::string& source, const std::string& destination, bool descend,
                   const CHistoryJournal* history)
{
    if (!CreateDirectoryPath(destination, history))
        return false;
    const std::string from = WithoutTrailingSeparator(source);
    const std::string to = WithoutTrailingSeparator(destination);
    if (profile_text::EqualNoCase(from, to))
        return true;  // every file is where it should be
    std::vector<std::string> files;
    std::vector<std::string> subdirectories;
    for (const auto& entry : Entries(from))
        (entry.isDirectory ? subdirectories : files).push_back(entry.name);
    // The folder's files enter the journal together, before any of them
    // is copied: one change of the registry store instead of one per file.
    if (history) {
        machine::RegistryTransaction transaction;
        for (const std::string& name : files)
            history->AddHistoryEntry(to + "\\" + name, HistoryKind::File);
        transaction.Commit();
    }
    for (const std::string& name : files) {
        if (history)
            CopyJournaledFile(from + "\\" + name, to + "\\" + name, *history);
        else
            CopyInPlace(from + "\\" + name, to + "\\" + name, nullptr);
    }
    if (descend)
        for (const std::string& name : subdirectories)
            CopyDirectory(from + "\\" + name, to + "\\" + name, descend, history);
    return true;
}

bool DeleteOneFile(const std::string& path)
{
    file_system::SetNormalAttributes(path);
    const std::string target(profile_text::Trim(path, " \"", " \""));
    file_system::RemoveUnfinishedCopies(target);
    const uint32_t error = file_system::DeleteFile(target);
    // A missing folder means a missing file: nothing to delete.
    if (error != machine::kSuccess && error != machine::kFileNotFound && error != machine::kPathNotFound &&
        !DeleteAtRestart(target))
        return false;
    return true;
}

bool DeleteAtRestart(const std::string& path)
{
    std::string temp;
    if (!MakeTempName(NameOf(path), temp))
        return false;
    if (file_system::MoveFile(path, temp) != machine::kSuccess) {
        machine::DeleteOneFile(temp);  // this run's own new file: never in use
        return false;
    }
    return file_system::DeleteAtNextStart(temp) == machine::kSuccess;
}

bool DeleteDirectory(const std::string& path, bool withParents)
{
    if (path.empty())
        return false;
    const std::string directory = WithoutTrailingSeparator(path);
    if (withParents) {
        for (const auto& entry : Entries(directory)) {
            const std::string child = directory + "\\" + entry.name;
            if (!entry.isDirectory)
                DeleteOneFile(child);
            else if (file_system::RemoveEmptyDirectory(child) != machine::kSuccess)
                DeleteDirectory(child, withParents);
        }
    }
    if (file_system::RemoveEmptyDirectory(directory) == machine::kSuccess && withParents) {
        // Upwards while there is a parent that is not a drive's top ("C:\").
        std::string parent = directory;
        for (size_t cut; (cut = parent.rfind('\\')) != std::string::npos && cut > 3;) {
            parent.resize(cut);
            file_system::RemoveEmptyDirectory(parent);
        }
    }
    return true;
}

#include "commands/file_primitives.h"

#include "commands/copy_journal.h"
#include "commands/file_system.h"
#include "env/platform.h"
#include "machine/cancel.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/ini_file.h"
#include "machine/paths.h"
#include "machine/registry_transaction.h"
#include "profile/text.h"

#include <filesystem>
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

// Whether copying `source` to `destination` is a copy at all: both given,
// and not the same path (without regard to case).
bool IsCopy(const std::string& source, const std::string& destination)
{
    return !source.empty() && !destination.empty() && !profile_text::EqualNoCase(source, destination);
}

// The host path with links followed and "." and ".." resolved, as far as
// it exists; empty for a path without a host counterpart.
std::filesystem::path ResolvedHostPath(const std::string& path)
{
    const std::filesystem::path host = machine::ToHostPath(path);
    std::error_code ec;
    const std::filesystem::path resolved = host.empty() ? host : std::filesystem::weakly_canonical(host, ec);
    return ec ? host.lexically_normal() : resolved;
}

bool SamePlace(const std::string& first, const std::string& second)
{
    if (profile_text::EqualNoCase(first, second))
        return true;
    const std::filesystem::path a = ResolvedHostPath(first);
    return !a.empty() && a == ResolvedHostPath(second);
}

// Whether a copy must stop: the run is cancelled, or the journal refused
// an entry.
bool MustStop(const CCopyJournal* journal)
{
    return machine::CancelRequested() || (journal && journal->Refused());
}

// Enters the files of one folder in the journal as one change of the
// registry store. When the journal refuses one, none of them is kept.
bool JournalFolder(CCopyJournal& journal, const std::string& from, const std::string& to,
                   const std::vector<std::string>& files, std::vector<JournaledCopy>& copies)
{
    machine::RegistryTransaction transaction;
    size_t journaled = 0;
    while (journaled < files.size() &&
           journal.Journal(from + "\\" + files[journaled], to + "\\" + files[journaled], copies[journaled]))
        ++journaled;
    if (journaled == files.size() && transaction.Commit() == machine::kSuccess)
        return true;
    for (size_t i = 0; i < journaled; ++i)
        journal.Withdraw(copies[i]);
    return false;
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

// The machine's own folders, which stay even when they are empty.
bool IsStandardFolder(const std::string& path)
{
    const std::string temp = WithoutTrailingSeparator(machine::TempDirectory());
    const std::string standard[] = {machine::WindowsDirectory(), machine::SystemDirectory(),
                                    machine::InfDirectory(), machine::ProgramFilesDirectory(),
                                    temp, ParentOf(temp), "C:\\Users", "C:\\ProgramData",
                                    "C:\\Program Files (x86)"};
    for (const std::string& folder : standard)
        if (profile_text::EqualNoCase(folder, path))
            return true;
    return false;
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

bool CopyOverDestination(const std::string& source, const std::string& destination, CCopyJournal* journal)
{
    if (uint32_t error = file_system::CopyFile(source, destination)) {
        if (error == machine::kAccessDenied) {
            file_system::SetNormalAttributes(destination);
        } else if (error == machine::kPathNotFound) {
            const std::string parent = ParentOf(destination);
            if (!(journal ? journal->CreateDirectoryPath(parent) : CreateDirectoryPath(parent, nullptr)))
                return false;
        }
        if (file_system::CopyFile(source, destination) != machine::kSuccess &&
            !ReplaceFileInUse(source, destination))
            return false;
    }
    file_system::SetNormalAttributes(destination);
    return true;
}

bool CopyOneFile(const std::string& source, const std::string& destination,
                 const CHistoryJournal* history)
{
    if (!history)
        return IsCopy(source, destination) ? CopyOverDestination(source, destination, nullptr)
                                           : !source.empty() && !destination.empty();
    CCopyJournal journal(*history);
    return CopyOneFile(source, destination, journal);
}

bool CopyOneFile(const std::string& source, const std::string& destination, CCopyJournal& journal)
{
    if (!IsCopy(source, destination))
        return !source.empty() && !destination.empty();
    // The entry comes first, so a run killed during the copy leaves an
    // entry whose undo removes what the copy had got to.
    return journal.CopyFile(source, destination);
}

bool CreateDirectoryPath(const std::string& path, const CHistoryJournal* history)
{
    if (history)
        return CCopyJournal(*history).CreateDirectoryPath(path);
    std::vector<std::string> created;
    return !path.empty() && file_system::CreateDirectoryPath(path, created) == machine::kSuccess;
}

bool IsInsideDirectory(const std::string& path, const std::string& directory)
{
    const std::filesystem::path inner = ResolvedHostPath(path);
    const std::filesystem::path outer = ResolvedHostPath(directory);
    if (inner.empty() || outer.empty())
        return false;
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return i != inner.end();
}

namespace {

// Copies the files of one folder, journaled together before any is copied
// (one change of the registry store instead of one per file), then its
// subdirectories. False when the copy must stop (see CopyDirectory).
bool CopyTree(const std::string& source, const std::string& destination, bool descend, CCopyJournal* journal)
{
    if (machine::CancelRequested())
        return false;
    const std::string from = WithoutTrailingSeparator(source);
    const std::string to = WithoutTrailingSeparator(destination);
    if (SamePlace(from, to))
        return true;  // every file is where it should be
    if (IsInsideDirectory(to, from))
        return false;
    std::vector<std::string> files;
    std::vector<std::string> subdirectories;
    for (const auto& entry : Entries(from))
        (entry.isDirectory ? subdirectories : files).push_back(entry.name);
    if (!(journal ? journal->CreateDirectoryPath(destination) : CreateDirectoryPath(destination, nullptr)))
        return false;
    std::vector<JournaledCopy> copies(journal ? files.size() : 0);
    if (journal && !JournalFolder(*journal, from, to, files, copies))
        return false;
    for (size_t i = 0; i < files.size(); ++i) {
        if (machine::CancelRequested()) {
            for (size_t rest = i; rest < copies.size(); ++rest)
                journal->Withdraw(copies[rest]);
            return false;
        }
        if (journal)
            journal->Copy(copies[i]);
        else
            CopyOverDestination(from + "\\" + files[i], to + "\\" + files[i], nullptr);
    }
    if (descend)
        for (const std::string& name : subdirectories)
            if (!CopyTree(from + "\\" + name, to + "\\" + name, descend, journal) && MustStop(journal))
                return false;
    return true;
}

}  // namespace

bool CopyDirectory(const std::string& source, const std::string& destination, bool descend,
                   const CHistoryJournal* history)
{
    if (!history)
        return CopyTree(source, destination, descend, nullptr);
    CCopyJournal journal(*history);
    return CopyTree(source, destination, descend, &journal);
}

bool CopyDirectory(const std::string& source, const std::string& destination, bool descend,
                   CCopyJournal& journal)
{
    return CopyTree(source, destination, descend, &journal);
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
        // Upwards while the parent is empty, is no drive's top ("C:\") and
        // none of the machine's own folders.
        std::string parent = directory;
        for (size_t cut; (cut = parent.rfind('\\')) != std::string::npos && cut > 3;) {
            parent.resize(cut);
            if (IsStandardFolder(parent) || file_system::RemoveEmptyDirectory(parent) != machine::kSuccess)
                break;
        }
    }
    return true;
}

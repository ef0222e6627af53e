#include "commands/file_system.h"

#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace file_system {
namespace {

// A file that a process has open for writing, or a running program, is
// not overwritten or deleted now: the engine then moves it out of the way
// and lets the machine delete it at its next start.
bool InUse(std::string_view path) { return machine::IsFileInUse(path); }

}  // namespace

uint32_t CopyFile(std::string_view source, std::string_view destination)
{
    // A new file needs no look at who uses the old one, which costs a walk
    // through every process.
    const uint32_t error = machine::CopyFileTo(source, destination, true);
    if (error != machine::kFileExists)
        return error;
    if (InUse(destination))
        return machine::kSharingViolation;
    return machine::CopyFileTo(source, destination, false);
}

uint32_t MoveFile(std::string_view from, std::string_view to) { return machine::MoveFileTo(from, to, true); }

uint32_t RemoveUnfinishedCopies(std::string_view path) { return machine::RemoveUnfinishedCopies(path); }

uint32_t DeleteFile(std::string_view path)
{
    if (InUse(path))
        return machine::kSharingViolation;
    return machine::DeleteOneFile(path);
}

uint32_t SetNormalAttributes(std::string_view path)
{
    if (!IsReadOnly(path))
        return machine::kSuccess;
    return machine::SetFileReadOnly(path, false);
}

bool IsReadOnly(std::string_view path)
{
    // Reading only: the look-up costs far less than a pass through the
    // write gate, and most files are not read-only.
    const fs::path host = machine::ToHostPath(path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(host, ec);
    return !host.empty() && !ec && fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

uint32_t CreateDirectoryPath(std::string_view path, std::vector<std::string>& created)
{
    return machine::CreateDirectoryPath(path, &created);
}

uint32_t RemoveEmptyDirectory(std::string_view path) { return machine::RemoveEmptyDirectory(path); }

bool Exists(std::string_view path) { return machine::FileExists(path); }

bool IsDirectory(std::string_view path) { return machine::DirectoryExists(path); }

uint32_t ListDirectory(std::string_view path, std::vector<DirectoryEntry>& entries)
{
    // Reading only, so the host's own listing serves; the machine layer has
    // no listing service yet.
    entries.clear();
    const fs::path host = machine::ToHostPath(path);
    if (host.empty())
        return machine::kPathNotFound;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const bool directory = it->symlink_status(typeError).type() == fs::file_type::directory;
        entries.push_back({it->path().filename().string(), directory});
    }
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return ec ? machine::WinErrorFromErrno(ec.value()) : machine::kSuccess;
}

uint32_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& path)
{
    return machine::CreateTempFile(directory, prefix, path);
}

uint32_t DeleteAtNextStart(std::string_view path) { return machine::QueueDeleteAtRestart(path); }

}  // namespace file_system

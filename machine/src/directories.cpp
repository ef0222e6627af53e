/*
 * Creates, removes and tests directories named by Windows paths, turning host errno values into
 * Windows error codes. Creation and removal first have the write target opened, then act on the
 * last name relative to that open parent directory. Creating a whole path repeats the single-level
 * creation from the outermost level inwards.
 */
#include "machine/directories.h"

#include "machine/errors.h"
#include "machine/paths.h"
#include "write_gate.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

uint32_t CreateOneDirectory(std::string_view path)
{
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error == kInvalidParameter ? kPathNotFound : error;
    if (mkdirat(target.directory.get(), target.name.c_str(), 0755) == 0)
        return kSuccess;
    if (errno == EEXIST)
        return kAlreadyExists;
    if (errno == ENOENT)
        return kPathNotFound;
    return WinErrorFromErrno(errno);
}

uint32_t CreateDirectoryPath(std::string_view path, std::vector<std::string>* created)
{
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.remove_suffix(1);
    if (path.empty())
        return kPathNotFound;
    // Each level is the text up to a separator; the first one (a drive's
    // top, "\" of a rooted path or a relative first name) is skipped only
    // when it names no directory of its own.
    for (size_t end = 0; end <= path.size(); ++end) {
        // For "C:\a\b" the levels are "C:", "C:\a" and "C:\a\b"; the bound is inclusive so that
        // the last one, which no separator follows, is handled too.
        if (end < path.size() && path[end] != '\\' && path[end] != '/')
            continue;
        const std::string_view level = path.substr(0, end);
        const bool driveTop = level.empty() || (level.size() == 2 && level[1] == ':');
        if (driveTop)
            continue;
        const uint32_t error = CreateOneDirectory(level);
        // Existing levels count as success but are not listed, so the list holds just what this
        // call made, parents first. On a later failure those directories stay on disk and in the
        // list.
        if (error == kSuccess && created)
            created->emplace_back(level);
        else if (error != kSuccess && error != kAlreadyExists)
            return error;
    }
    return kSuccess;
}

uint32_t RemoveEmptyDirectory(std::string_view path)
{
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error == kInvalidParameter ? kPathNotFound : error;
    if (unlinkat(target.directory.get(), target.name.c_str(), AT_REMOVEDIR) == 0)
        return kSuccess;
    // POSIX allows either errno value for a directory that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return kDirNotEmpty;
    if (errno == ENOENT)
        return kFileNotFound;
    return WinErrorFromErrno(errno);
}

bool DirectoryExists(std::string_view path)
{
    const std::filesystem::path host = ToHostPath(path);
    std::error_code ec;
    return !host.empty() && std::filesystem::is_directory(host, ec);
}

}  // namespace machine

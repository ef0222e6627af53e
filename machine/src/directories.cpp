#include "machine/directories.h"

#include "machine/errors.h"
#include "machine/paths.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

uint32_t CreateOneDirectory(std::string_view path)
{
    const std::filesystem::path host = ToHostPath(path);
    if (host.empty())
        return kPathNotFound;
    if (mkdir(host.c_str(), 0755) == 0)
        return kSuccess;
    if (errno == EEXIST)
        return kAlreadyExists;
    if (errno == ENOENT)
        return kPathNotFound;
    return WinErrorFromErrno(errno);
}

uint32_t RemoveEmptyDirectory(std::string_view path)
{
    const std::filesystem::path host = ToHostPath(path);
    if (host.empty())
        return kPathNotFound;
    if (rmdir(host.c_str()) == 0)
        return kSuccess;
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

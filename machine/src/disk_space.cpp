#include "machine/disk_space.h"

#include "machine/paths.h"

#include <sys/statvfs.h>

#include <system_error>

namespace machine {

std::optional<uint64_t> FreeDiskSpace(std::string_view windowsPath)
{
    std::filesystem::path host = ToHostPath(windowsPath);
    if (host.empty())
        return std::nullopt;
    // A destination is usually asked about before it is created.
    std::error_code error;
    while (!std::filesystem::exists(host, error) && host.has_relative_path())
        host = host.parent_path();
    struct statvfs figures {};
    if (statvfs(host.c_str(), &figures) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(figures.f_bavail) * figures.f_frsize;
}

}  // namespace machine

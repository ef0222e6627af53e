/*
 * Reports the free bytes for a Windows path, taken from the host file system that holds it. A
 * figure configured for the drive in the root can lower that result but never raise it.
 */
#include "machine/disk_space.h"

#include "machine/paths.h"
#include "machine/root.h"
#include "path_parts.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace machine {
namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

// The cap of the root's `free_space` file for a drive, in bytes.
std::optional<uint64_t> FreeSpaceCap(char letter)
{
    std::ifstream in(RootDirectory() / "free_space");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string drive;
        uint64_t megabytes = 0;
        if (!(fields >> drive >> megabytes) || drive.size() != 2 || drive[1] != ':')
            continue;
        // The first matching line wins, and "C: 500" gives 524288000 bytes. Clamping the megabytes
        // before multiplying keeps a huge figure from wrapping round to a small cap.
        if (std::toupper(static_cast<unsigned char>(drive[0])) == letter)
            return std::min(megabytes, UINT64_MAX / kMegabyte) * kMegabyte;
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> FreeDiskSpace(std::string_view windowsPath)
{
    std::filesystem::path host = ToHostPath(windowsPath);
    if (host.empty())
        return std::nullopt;
    // A destination is usually asked about before it is created.
    std::error_code error;
    // Climbs to the nearest existing ancestor, since statvfs fails on a missing path; the host's
    // root has no relative part and ends the climb.
    while (!std::filesystem::exists(host, error) && host.has_relative_path())
        host = host.parent_path();
    struct statvfs figures {};
    if (statvfs(host.c_str(), &figures) != 0)
        return std::nullopt;
    const uint64_t bytes = static_cast<uint64_t>(figures.f_bavail) * figures.f_frsize;
    const auto parsed = detail::ParseWindowsPath(windowsPath);
    const auto cap = parsed ? FreeSpaceCap(parsed->letter) : std::nullopt;
    return cap ? std::min(bytes, *cap) : bytes;
}

}  // namespace machine

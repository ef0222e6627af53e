// The root's table of drive letters beyond C: and Z:.
#pragma once

#include <filesystem>
#include <optional>

namespace machine::detail {

struct Drive {
    std::filesystem::path directory;
    unsigned type = 3;  // Windows drive type numbers: 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM
};

// C: is drive_c of the root, Z: the host's "/"; other letters are read from
// the root's `drives` file, one "<letter>: <type> <host directory>" a line,
// type one of removable, fixed, remote, cdrom, ramdisk.
std::optional<Drive> FindDrive(char letter);

// The letter whose directory holds `hostPath` (the deepest one), or 0.
char DriveOfHostPath(const std::filesystem::path& hostPath, std::filesystem::path* driveDirectory);

}  // namespace machine::detail

// The root's table of drive letters beyond C: and Z:.
#pragma once

#include <filesystem>
#include <optional>

namespace machine::detail {

struct Drive {
    std::filesystem::path directory;
    unsigned type = 3;  // Windows drive type numbers: 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM
    bool writable = false;  // the installer may change what lies below `directory`
};

// C: is drive_c of the root (writable), Z: the host's "/" (read-only);
// other letters are read from the root's `drives` file, one
// "<letter>: <type> [writable] <host directory>" a line, type one of
// removable, fixed, remote, cdrom, ramdisk. A drive is read-only unless its
// line carries the word "writable"; the directory must be absolute.
std::optional<Drive> FindDrive(char letter);

// The letter whose directory holds `hostPath` (the deepest one), or 0.
char DriveOfHostPath(const std::filesystem::path& hostPath, std::filesystem::path* driveDirectory);

}  // namespace machine::detail

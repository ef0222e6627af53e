// A Windows-form path taken apart: its drive and the components below the
// drive's top. Shared by the look-up for reading (ToHostPath) and the
// write gate.
#pragma once

#include "drives.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::detail {

struct DrivePath {
    char letter = 0;
    Drive drive;
    std::vector<std::string> parts;  // below the drive's top, "." and ".." applied
    bool climbed = false;            // a ".." tried to go above the drive's top
};

// "X:\..." names drive X; a rooted path without a letter ("\a", "/a")
// belongs to C:; a relative path is taken from the working directory, seen
// from Z:. The system folder is redirected as a 32-bit program on this
// machine sees it (file_system_redirection.h). Empty for UNC paths, unknown
// letters and the empty path.
std::optional<DrivePath> ParseWindowsPath(std::string_view windowsPath);

// The existing entry of the open directory `dirFd` whose name matches
// `name` without regard to case, preferring the exact name.
std::optional<std::string> FindEntryAt(int dirFd, const std::string& name);

}  // namespace machine::detail

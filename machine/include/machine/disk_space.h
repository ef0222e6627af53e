// The free space of a drive, as the installer asks before it copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace machine {

// Bytes available to the user on the file system that holds the
// Windows-form path. A path that does not exist yet is measured at its
// nearest existing ancestor; nothing when the path has no host counterpart
// or the file system cannot be asked.
//
// The root's file `free_space` caps the figure per drive, so a machine (or
// a test) can stand for a fuller disk than the host's: one
// "<letter>: <megabytes>" a line, for example "C: 499". Lines that do not
// have this form are ignored.
std::optional<uint64_t> FreeDiskSpace(std::string_view windowsPath);

}  // namespace machine

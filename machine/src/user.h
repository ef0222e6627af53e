// The host user the machine's per-user directories belong to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace machine::detail {

std::string UserName();

// Makes `dir` (and any missing parent) a directory of this user that no
// one else may enter: created with mode 0700 from the start, so it is never
// open to others even for a moment. An existing one of ours with a wider
// mode is narrowed to 0700; one that belongs to another user, or is no
// directory (a symbolic link included), is refused with 5 (access denied).
uint32_t MakePrivateDirectory(const std::filesystem::path& dir);

}  // namespace machine::detail

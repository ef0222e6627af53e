// Directories in Windows terms: Windows-form paths, Windows error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// Creates one directory whose parent exists: 0, 183 when it exists already,
// 3 when the parent is missing, else the mapped system error.
uint32_t CreateOneDirectory(std::string_view path);

// Creates a directory and every missing directory above it (never a
// drive's top). Existing levels are fine. `created`, when given, receives
// the Windows form of each level really created, outermost first, so a
// caller can record them for removal at uninstall. Stops at the first
// level that cannot be made and returns its error.
uint32_t CreateDirectoryPath(std::string_view path, std::vector<std::string>* created = nullptr);

// Removes an empty directory: 0, 145 when it is not empty, 2 when missing.
uint32_t RemoveEmptyDirectory(std::string_view path);

bool DirectoryExists(std::string_view path);

}  // namespace machine

// Directories in Windows terms: Windows-form paths, Windows error numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace machine {

// Creates one directory whose parent exists: 0, 183 when it exists already,
// 3 when the parent is missing, else the mapped system error.
uint32_t CreateOneDirectory(std::string_view path);

// Removes an empty directory: 0, 145 when it is not empty, 2 when missing.
uint32_t RemoveEmptyDirectory(std::string_view path);

bool DirectoryExists(std::string_view path);

}  // namespace machine

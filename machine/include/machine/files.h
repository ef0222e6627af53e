// File services in Windows terms: Windows-form paths, Windows error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

// Reads a whole file into `out`. Returns a Windows error number.
uint32_t ReadWholeFile(std::string_view path, std::string& out);

// Replaces a file's content in one step: the data goes to a temporary file
// beside it, which is renamed over the old one, so a reader never sees a
// half-written file and a full disk leaves the old file as it was.
uint32_t ReplaceFileContent(std::string_view path, std::string_view content);

// Creates a new empty file; kFileExists (80) when the name is taken.
uint32_t CreateNewFile(std::string_view path);

bool FileExists(std::string_view path);

}  // namespace machine

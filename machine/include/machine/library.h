// Shared libraries loaded at run time by a Windows-form path, the way the
// installer loads the helper libraries that ship beside it.
#pragma once

#include <cstdint>
#include <string_view>

namespace machine {

// The Windows error numbers a failed load reports.
inline constexpr uint32_t kModuleNotFound = 126;  // no such file
inline constexpr uint32_t kProcNotFound = 127;    // no such entry point
inline constexpr uint32_t kBadExeFormat = 193;    // not a loadable library

using LibraryHandle = void*;

// Loads the library at `path` (Windows or host form). Loading the same file
// twice gives the same handle; each load needs its own FreeLibrary. Null on
// failure, with the reason in `error` when given.
LibraryHandle LoadLibraryFile(std::string_view path, uint32_t* error = nullptr);

// Address of the exported symbol `name`, null when the library lacks it.
void* LibrarySymbol(LibraryHandle library, const char* name);

// Releases one load of the library; null is ignored.
void FreeLibrary(LibraryHandle library);

}  // namespace machine

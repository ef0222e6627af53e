// The machine root: one directory that stands in for a whole Windows
// machine (registry store, drive C:, further drives).
#pragma once

#include <filesystem>

namespace machine {

// The root chosen by KORVANE_ROOT, else $XDG_DATA_HOME/korvane/machine
// (~/.local/share/... when XDG_DATA_HOME is unset). Created with its layout
// on first use; the environment is read on every call, so a test may point
// a process at another root by changing the variable.
std::filesystem::path RootDirectory();

// Creates the layout of a root at `dir` when it is missing (idempotent).
// Returns a Windows error number.
uint32_t CreateRoot(const std::filesystem::path& dir);

}  // namespace machine

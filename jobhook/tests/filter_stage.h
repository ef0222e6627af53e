// Installs jobhook-filter with the hook and a filter library into a
// directory, as a package would: root-owned where possible, mode 0755.
#pragma once

#include <filesystem>
#include <string>

namespace jobhook::test {

// An empty `filterLibrary` installs no filter library.
void StageFilterProgram(const std::filesystem::path& dir, const std::string& filterLibrary);

}  // namespace jobhook::test

// Removing an installation's directory once the installer has let go of it.
#pragma once

#include <chrono>
#include <string>

namespace uninstaller {

// Waits until the process `process` has ended (a zombie counts as ended),
// at most `limit`; 0 means there is nothing to wait for.
void WaitForProcessEnd(int process, std::chrono::seconds limit);

// Whether `directory` may be removed as an installation's directory: not a
// drive's top, and neither one of the machine's standard folders (Windows,
// Program Files, Users, ProgramData) nor above or inside Windows.
bool MayRemove(const std::string& directory);

// Removes `directory` with everything in it (links are removed, never
// followed; read-only files lose the attribute first), then each folder
// above it that is left empty, up to a standard folder. True when the
// directory is gone afterwards.
bool RemoveInstallDirectory(const std::string& directory);

}  // namespace uninstaller

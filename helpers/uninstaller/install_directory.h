// Removing what an installation left in its directory once the installer
// has let go of it.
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

// Carries out the deletions the installer left queued for the next start
// inside `directory` (its files that were in use while it ran), then
// removes the folders that leaves empty, `directory` itself and the
// folders above it, up to a standard folder. Everything else stays: files
// and folders that others put there, and the folders holding them. True
// when none of the queued deletions there is left.
bool RemoveInstalledFiles(const std::string& directory);

}  // namespace uninstaller

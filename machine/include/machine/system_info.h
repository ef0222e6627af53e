// What a machine root holds about "its" Windows and its user, written where
// Windows keeps it, so every reader (installer, helpers, the machine tool)
// sees one truth that a test or a supporter can change.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace machine {

// Writes the description of a new machine into the registry store: a 64-bit
// Windows 10 workstation running this 32-bit program under emulation, with
// the user's language taken from the locale (LANG, LC_ALL, LC_MESSAGES).
// Called once when a root is created.
uint32_t WriteDefaultSystemInfo();

// Rewrites the Windows version description with one of the presets listed
// by SystemVersionPresets() ("98", "me", "nt4", "2000", "xp", "xp64",
// "2003", "vista", "10"). 87 for an unknown preset.
uint32_t WriteSystemVersion(std::string_view preset);
std::vector<std::string_view> SystemVersionPresets();

}  // namespace machine

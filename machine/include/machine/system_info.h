// What a new machine root holds about "its" Windows and its user, written
// where Windows keeps it, so every reader (installer, helpers, the machine
// tool) sees one truth that a test or a supporter can change.
#pragma once

#include <cstdint>

namespace machine {

// Writes the description of a new machine into the registry store: a 64-bit
// Windows 10 workstation running this 32-bit program under emulation, with
// the user's language taken from the locale (LANG, LC_ALL, LC_MESSAGES).
uint32_t WriteDefaultSystemInfo();

}  // namespace machine

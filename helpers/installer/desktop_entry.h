// Desktop entry files (the freedesktop.org desktop entry format, version 1.5):
// what this machine's shortcuts are.
#pragma once

#include <string>
#include <vector>

namespace helper {

struct DesktopEntry {
    std::string name;
    std::string comment;
    std::string url;                 // a Link entry when set
    std::vector<std::string> exec;   // program and arguments, host form
    std::string workingDirectory;    // host form, may be empty
    std::string icon;                // host form, may be empty
};

// The file's text: one [Desktop Entry] group with the keys that are set,
// every value escaped as that format asks (Exec arguments quoted,
// "%" doubled).
std::string FormatDesktopEntry(const DesktopEntry& entry);

}  // namespace helper

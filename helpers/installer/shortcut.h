// Shortcuts from the installer's shortcut records.
//
// A shortcut is a desktop entry file "<Name>.desktop": with Group = 1 in
// the all-users desktop, C:\Users\Public\Desktop; otherwise in the
// all-users Start menu, "C:\ProgramData\Microsoft\Windows\Start Menu\Programs",
// below its Folder_Name (a group path, parts separated by backslashes). A target
// that is a web address becomes a link entry; a program (a "*.exe" or an
// executable file) is started with the record's Argument split into
// arguments; any other document is opened with xdg-open. Start_in and
// Icon_File become the entry's working directory and icon; Icon_Index
// and Permission have no counterpart in a desktop entry.
#pragma once

#include <string>

namespace helper {

// Creates the shortcut of the record at `shortcutKey` and writes the
// file's Windows path into the record as Shortcut_Path. The file enters
// the history of the run whose installing key is `installingKey` before
// it is made; no file is made when that entry cannot be written.
bool CreateShortcut(const std::string& installingKey, const std::string& shortcutKey);

}  // namespace helper

// Test pages as this machine prints them: until it has a spooler, a test
// page for a printer is a text file TESTPAGE_<nnnn>.txt in
// C:\Windows\System32\spool\TESTPAGES holding the line "Printer=<name>",
// the same form the installer writes for the system's own test page.
#pragma once

#include <string>

namespace helper {

inline constexpr const char* kTestPageFolder = "C:\\Windows\\System32\\spool\\TESTPAGES";

// The Windows path of the page written, empty when none could be.
std::string WriteTestPage(const std::string& printer);

}  // namespace helper

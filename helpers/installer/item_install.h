// One item of an installation run, as MyInstall does it.
#pragma once

#include <string>

namespace helper {

// Runs the item's install, reinstall or uninstall command from its record
// and judges it: the exit code must be the record's Success_Return, and an
// install or reinstall must then bring about the record's WaitFile and
// registry condition before the item's time is up. An installed item gets
// InstallNow = 2; its Uninstall_Value_Name is entered in the uninstall
// information (and in the run's history of values), and an uninstall
// removes it again. An uninstall with no command only removes that value.
bool InstallItem(const std::string& installingKey, const std::string& itemKey, bool installed);

}  // namespace helper

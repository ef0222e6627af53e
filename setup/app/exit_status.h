// The exit status of the setup program, for the scripts and deployment
// tools that start it silently. README.md lists them under "setup exit
// status".
#pragma once

enum SetupExitStatus : int {
    kExitSuccess = 0,
    kExitStartupFailed = 1,      // the package's configuration could not be read
    kExitInvalidParameter = 2,   // bad switch, no start section, or no display for the wizard
    kExitNotAdministrator = 3,   // the user may not change the machine's settings
    kExitRequirementNotMet = 4,  // the system requirement of the package is not met
    kExitAnotherInstance = 5,    // another setup of this product is running
    kExitItemFailed = 6,         // an item failed; the run was rolled back when nothing remained
    kExitCancelled = 7,          // stopped by a signal or the wizard's cancel; rolled back
    kExitRebootNeeded = 8,       // success; some files are replaced at the machine's next start
};

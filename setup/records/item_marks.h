// A value of an item's record under the installing key that the run itself
// writes around the item's own commands (the installer library writes
// InstallNow once the item is installed).
#pragma once

// Set just before the item's commands run and removed once their result is
// known. A record that keeps it belongs to a run killed while the item's
// commands ran: what they changed is unknown, so the item counts as
// installed, and a removal whose uninstall command fails for it has
// nothing left to remove.
inline constexpr const char* kItemInstallStarted = "InstallStarted";

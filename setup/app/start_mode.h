// The mode of a run, kept as the registry value Setup_Type under the
// installing key, where commands and the helper libraries read it.
#pragma once

#include <cstdint>

enum StartMode : uint32_t {
    kStartInvalid = 0,          // no usable start section
    kStartInstall = 1,
    kStartUninstall = 2,
    kStartReinstall = 3,        // REINST_START_INFO
    kStartReinstallLocal = 4,   // REINST_START_INFO_LOCAL, reached from an uninstall request
    kStartReinstallSource = 5,  // REINST_START_INFO_CD or _LOCAL, reached from a reinstall request
    kStartDeleteAll = 6,        // DELETEALL_START_INFO
};

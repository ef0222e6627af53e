// Finding, loading and releasing the filter library that sits beside this
// module.
#pragma once

#include "spl_job_state.h"

#include <optional>
#include <string>

namespace jobhook {

// The filter library's path for a module path: in the file name, the first
// "ud.so" or "ud.dll" (any case) becomes "um.so"/"um.dll" with the case of
// every letter kept, and anything after it is dropped. Without the marker
// there is no filter library.
std::optional<std::string> FilterLibraryPath(const std::string& modulePath);

// Loads the filter library and looks up its entry points. False (with the
// aborted status bit set) when it cannot be loaded or lacks DrvFBStartDoc.
bool OpenFilterLibrary(SplJobState& state);

// Unloads the filter library, if loaded, and forgets its entry points and
// filter job, which die with it.
void CloseFilterLibrary(SplJobState& state);

}  // namespace jobhook

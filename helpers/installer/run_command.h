// Running an item's command: the program with its parameter text split
// into an argument vector (never through a shell), in the program's own
// directory, waited for no longer than the item may take and no longer
// than the installer's run goes on: a cancel of the run (machine/cancel.h,
// seen by this library inside the installer's process) ends the wait.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace helper {

using Deadline = std::chrono::steady_clock::time_point;

// When an item started now must be done: KORVANE_INSTALL_TIMEOUT seconds
// from now, ten minutes when that is not set. The command and the waits
// for its results share this time, so an item that hangs ends and fails.
Deadline ItemDeadline();

// The exit code of `command` (a Windows-form program path, surrounding
// blanks and quotes allowed) run with `parameters`; nothing when it could
// not start, was killed, or had not ended by `deadline` or a cancel, in
// which case it is stopped with the programs it started.
std::optional<int> RunUntil(const std::string& command, const std::string& parameters,
                            Deadline deadline);

}  // namespace helper

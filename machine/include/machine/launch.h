// Starting programs and opening documents, folders and web addresses.
//
// A program always receives an argument vector: configured parameter text
// is split the way a Windows program splits its command line and is never
// handed to a shell. Documents, folders and addresses go to the desktop's
// opener, `xdg-open`, or to the program that KORVANE_OPENER names (it
// receives the target as its single argument), so tests record instead of
// opening. Results are Windows error numbers.
//
// Every started program leads a process group of its own, so the programs
// it starts in turn can be stopped with it, and a Ctrl+C meant for the
// installer reaches only the installer, which decides what to stop.
#pragma once

#include "machine/library.h"  // kBadExeFormat: not a program of this machine

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

using ProcessId = int;

// Nothing on the machine can open the target.
inline constexpr uint32_t kNoAssociation = 31;

// The arguments of a command line as the Windows C runtime splits it:
// blanks and tabs separate; quotes group and are removed; 2n backslashes
// before a quote give n backslashes, 2n+1 give n and a literal quote;
// other backslashes are literal; "" inside quotes is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts `program` (Windows or host form) with `arguments` (the program
// itself not included) in `workingDirectory` (empty: the installer's own).
// An executable file runs whatever its name ends in; a script with a "#!"
// line runs under its interpreter. 0 and the process, or 2 (not found),
// 3 (no such path), 5 (a folder, or not executable), 193 (not a program).
uint32_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory, ProcessId& process);

// Blocks until a started process ends and reaps it; its exit code, or -1
// when it was killed or is not a child of this program. Any thread may wait.
int WaitForProcess(ProcessId process);

// Waits like WaitForProcess, but gives up once the run's cancel is
// requested (machine/cancel.h; looked for several times a second) or
// `deadline` passes. A program given up on is stopped together with its
// process group and reaped. Its exit code (-1 when it was killed), or
// nothing when it was given up on.
std::optional<int> WaitForProcessUnlessCancelled(
    ProcessId process,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Whether a started process has ended (reaping it when it has); never
// blocks. Asking again after it ended, or for a process already reaped,
// answers true.
bool ProcessHasEnded(ProcessId process);

// Reaps the process in the background once it ends, for programs that
// nobody waits for.
void ReapWhenEnded(ProcessId process);

// Opens a document or folder (Windows or host form) or a web address (a
// scheme of two or more letters and a colon, or a name beginning "www.",
// which becomes an http address) with the opener. 0 once the
// opener accepted it; 2 or 3 for a missing document; 31 when there is no
// opener or it could not open the target.
uint32_t OpenDocument(const std::string& target);

}  // namespace machine

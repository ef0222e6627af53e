// Where the machine layer reports what its callers should know but no
// result number says (a write refused at the machine root's boundary).
// The layer keeps no log of its own: the program that has one registers a
// sink; without one the lines are dropped.
#pragma once

#include <string_view>

namespace machine {

// Receives one line of text, without a line end; may be called from any
// thread, one call at a time.
using DiagnosticsSink = void (*)(void* context, std::string_view line);

// Makes `sink` (with `context`) the receiver of every further line.
void SetDiagnosticsSink(DiagnosticsSink sink, void* context);

// Removes the sink registered with `context`; another one stays. Returns
// once no call into the removed sink is running.
void ClearDiagnosticsSink(void* context);

// Passes a line to the sink, if there is one.
void ReportDiagnostic(std::string_view line);

}  // namespace machine

// Changes left for the next start of the machine: replacing or deleting a
// file that could not be changed now. They are kept in the list file
// `pending_operations` in the machine root and carried out by
// RunPendingOperations, which `setup` calls when it starts and the tool's
// `machine boot` command runs.
//
// The list is a text file, one operation a line ("MOVE<tab>source<tab>
// target" or "DELETE<tab>path", Windows-form paths), replaced as a whole
// through a temporary file and a rename under a lock on the root, so it is
// never half written and several processes may queue at once. The list
// names the machine's own places: a path that the installer's file-system
// redirection sends elsewhere (paths.h) is queued as the place it reaches,
// and the list is carried out without redirection, as the system does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// Queues a move of `source` over `target` (replacing it). Both must pass
// the write gate now (5 otherwise) and again when the move runs. 87 for an
// empty path or one holding a control character.
uint32_t QueueMoveAtRestart(std::string_view source, std::string_view target);

// Queues the deletion of a file or an empty directory.
uint32_t QueueDeleteAtRestart(std::string_view path);

// Carries out the queued operations in order and empties the list. After
// each operation the list is rewritten without it, and an operation whose
// work is already done (source or file gone) counts as done, so a run that
// was interrupted and is repeated gives the same result. A read-only file
// is deleted all the same. An operation that fails is dropped with a line
// to the diagnostics sink. Returns 0, or the first error met.
uint32_t RunPendingOperations();

// Carries out now the queued deletions of what lies inside `folder` (a
// directory, Windows form) and takes them off the list; every other
// operation stays queued, and so does a deletion that fails (with a line
// to the diagnostics sink). `deleted` receives the paths of the deletions
// done, as queued. Returns 0, or the first error met.
uint32_t RunPendingDeletionsWithin(std::string_view folder, std::vector<std::string>& deleted);

// The number of operations waiting for the next start (0 when the list
// cannot be read).
size_t PendingOperationCount();

}  // namespace machine

// The write gate: the one place that decides whether the installer may
// change a path. Every service that creates, replaces, moves, removes or
// changes a file or directory gets its target from here and then works
// only relative to the directory the gate opened, so what the gate checked
// is what gets written.
#pragma once

#include "unique_fd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace machine::detail {

struct WriteTarget {
    UniqueFd directory;  // the directory that holds the entry, open for reading
    std::string name;    // the entry in it: the existing spelling when one matches without regard to case
};

// Allowed are entries below the top of drive C: and of the drives the
// `drives` table marks writable; a path named through another letter (Z:
// included) is allowed when it lies below one of those. The directories on
// the way are opened without following a symbolic link out of the drive:
// `openat2` with RESOLVE_BENEATH where the kernel has it, which follows
// links that stay inside the drive; elsewhere a walk that opens one
// component at a time with O_NOFOLLOW and refuses every link on the way.
// The entry itself is never followed: the callers act on it with *at calls
// that do not follow a final link.
//
// Returns 0 with `target` filled; 87 for an empty path; 3 for a path with
// no host counterpart or a missing directory on the way; 5 for a refused
// path ("Write refused outside the machine root: <path>" goes to the
// diagnostics sink), which includes a ".." that climbs above its drive and
// the top of a drive itself.
uint32_t OpenWriteTarget(std::string_view path, WriteTarget& target);

// Tests switch this off to exercise the walk used where the kernel lacks
// openat2 (it is switched off by itself on the first ENOSYS).
void SetOpenat2Enabled(bool enabled);

}  // namespace machine::detail

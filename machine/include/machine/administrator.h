// Whether the running user administers the machine: may change its
// HKEY_LOCAL_MACHINE. A root belongs to the user who made it; the registry
// store and its folder must be that user's and writable by them, so a root
// of another user is read-only whatever its modes say.
#pragma once

namespace machine {

bool IsAdministrator();

}  // namespace machine

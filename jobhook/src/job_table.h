// The live job handles of this module. The spooler holds a number, never a
// pointer into this module's memory: a forged, stale or twice-closed handle
// is simply not in the table, so no call ever reads freed or foreign memory.
#pragma once

#include "spl_job_state.h"

#include <memory>

namespace jobhook {

// A job as one entry-point call holds it: the state stays alive until the
// call ends, even if another thread closes the handle meanwhile.
using JobRef = std::shared_ptr<SplJobState>;

// Takes ownership of a started job (freed through `release` once closed and
// no call holds it) and returns its new handle. Handles are never reused.
// Throws std::bad_alloc, after releasing the job, when the table cannot grow.
void* AddJob(SplJobState* state, void (*release)(SplJobState*));

// The live job behind `handle`, or null. Safe from any thread.
JobRef FindJob(void* handle);

// Ends the handle: the job leaves the table and is released when the last
// call holding it returns. Null when the handle was not live.
JobRef RemoveJob(void* handle);

}  // namespace jobhook

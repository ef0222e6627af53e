/*
 * Keeps one process-wide cancel flag that C callers set and poll and C++ code watches by
 * reference; a request stands until ClearCancelRequest resets it.
 */
#include "machine/cancel.h"

namespace {

// Lock-free, so a signal handler may set it.
std::atomic<bool> gCancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

extern "C" void MachineRequestCancel(void) { gCancelRequested.store(true); }

extern "C" int MachineCancelRequested(void) { return gCancelRequested.load() ? 1 : 0; }

const std::atomic<bool>& machine::CancelRequestFlag() noexcept { return gCancelRequested; }

void machine::ClearCancelRequest() noexcept { gCancelRequested.store(false); }

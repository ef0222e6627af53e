#include "machine/cancel.h"

#include <atomic>

namespace {

// Lock-free, so a signal handler may set it.
std::atomic<int> gCancelRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

extern "C" void MachineRequestCancel(void) { gCancelRequested.store(1); }

extern "C" int MachineCancelRequested(void) { return gCancelRequested.load(); }

void machine::ClearCancelRequest() noexcept { gCancelRequested.store(0); }

/* The run's cancel request. The installer sets it when the user cancels or
 * a stop signal arrives; every long copy, wait and helper call of the
 * process polls it and ends early, so a cancel is felt within about a
 * second wherever the run is. Helper libraries loaded into the installer
 * see the same request through the C call.
 *
 * Setting it is async-signal-safe: a signal handler may call it. */
#ifndef MACHINE_CANCEL_H
#define MACHINE_CANCEL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Asks everything of this process that waits or copies to stop. */
void MachineRequestCancel(void);
/* Non-zero once a cancel was requested. */
int MachineCancelRequested(void);

#ifdef __cplusplus
}

#include <atomic>

namespace machine {

inline void RequestCancel() noexcept { MachineRequestCancel(); }
inline bool CancelRequested() noexcept { return MachineCancelRequested() != 0; }
// The request itself, for code that is handed a stop flag to watch.
const std::atomic<bool>& CancelRequestFlag() noexcept;
// Forgets the request: for tests that run several runs in one process.
void ClearCancelRequest() noexcept;

}  // namespace machine
#endif

#endif

// The system's device installations: whether the kernel's device manager
// (udev) still has events to handle, and the arrival of printers.
//
// udev keeps the file /run/udev/queue while events wait or run. A machine
// root may hold its own "run/udev" folder standing for the host's, so
// tests and demonstrations decide when installations are pending (create
// "queue" in it) without a device manager.
//
// Printers arrive as new entries of the printer class in sysfs
// (class/usbmisc/lp<N>); KORVANE_SYSFS_ROOT names another directory to
// stand for /sys, as the helpers that read the printers' identification do.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace machine {

// Results of WaitNoPendingDeviceInstalls, the system's wait numbers.
inline constexpr uint32_t kWaitObject0 = 0;         // no installation pending
inline constexpr uint32_t kWaitTimeout = 0x102;     // still pending after the time
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// Waits up to `timeoutMilliseconds` until no device installation is
// pending. Without a device manager nothing is ever pending.
uint32_t WaitNoPendingDeviceInstalls(uint32_t timeoutMilliseconds);

// Calls `arrived` on a thread of its own each time a printer appears in
// the printer class, from construction until destruction (which waits for
// the thread). A printer present at construction is not an arrival.
class PrinterArrivalWatch {
public:
    static constexpr std::chrono::milliseconds kPeriod{250};

    explicit PrinterArrivalWatch(std::function<void()> arrived, std::chrono::milliseconds period = kPeriod);
    ~PrinterArrivalWatch();
    PrinterArrivalWatch(const PrinterArrivalWatch&) = delete;
    PrinterArrivalWatch& operator=(const PrinterArrivalWatch&) = delete;

    // False when no thread could be made (then nothing is ever reported).
    bool Watching() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace machine

// A plug-and-play helper thread of the application: while its run flag is
// set it calls one helper of the utility library, then waits a period
// (a second in a run) before the next call. The compress-PnP thread keeps
// the system's new-hardware wizard away while the device is installed; the
// active-PnP thread brings the system's new-hardware dialog to the front.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CPnpThread {
public:
    static constexpr std::chrono::milliseconds kPeriod{1000};

    explicit CPnpThread(std::function<void()> callHelper, std::chrono::milliseconds period = kPeriod);
    // Stops the thread: no call outlives the object.
    ~CPnpThread();
    CPnpThread(const CPnpThread&) = delete;
    CPnpThread& operator=(const CPnpThread&) = delete;

    // Sets the run flag and starts the thread; a thread that runs already
    // goes on alone. False with the system's error when no thread can be
    // made. Start and Stop are called from one thread, the run's own.
    bool Start(uint32_t& error);
    // Clears the run flag, wakes the thread from its wait and waits until
    // it has ended: once this returns, the helper is not called again.
    void Stop();

    // 1 while the thread is meant to run, 0 once it was told to stop.
    int RunFlag() const { return runFlag_.load(); }

private:
    void Run();

    std::function<void()> callHelper_;
    const std::chrono::milliseconds period_;
    std::atomic<int> runFlag_{1};
    std::mutex mutex_;  // pairs with wake_; the flag is cleared under it
    std::condition_variable wake_;
    std::thread thread_;
};

// A worker thread of the device connection page that the page can stop
// with a bounded wait. The thread reads only its stop signal and what its
// body captured by value; it reaches the page only by posting. A thread
// that does not end within the bound (a helper that hangs) is abandoned:
// it keeps its own state and ends whenever its call returns, and posts
// nothing once its stop was asked for. Until it ends it still uses the
// run's log and helper libraries, so the program does not tear those down
// while ThreadsRunning() counts it (app/main.cpp).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// What a worker's body sees of its stop request.
class CStopSignal {
public:
    bool Requested() const;
    // Waits up to `time`; true when the stop was asked for meanwhile.
    bool WaitFor(std::chrono::milliseconds time) const;

private:
    friend class CDeviceWorker;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool stop_ = false;
    bool ended_ = false;
};

class CDeviceWorker {
public:
    using Body = std::function<void(const CStopSignal& stop)>;

    CDeviceWorker() = default;
    // Asks a running thread to stop and leaves it to end on its own.
    ~CDeviceWorker();
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    // Starts a thread running `body`; false with the system's error when
    // none can be made. A worker that still has a thread keeps it.
    bool Start(Body body, uint32_t& error);
    // A thread was started and not forgotten since.
    bool Running() const { return signal_ != nullptr; }
    // The thread said it ended (its message arrived): forget it.
    void Forget();
    // Asks the thread to stop and forgets it, then waits for its end in
    // slices of `slice`, calling `betweenSlices` after each slice that
    // timed out (the page's messages go on meanwhile). False when the
    // thread had not ended after `limit` and was abandoned.
    bool Stop(std::chrono::milliseconds slice, std::chrono::milliseconds limit,
              const std::function<void()>& betweenSlices);

    // The device threads of the process that have not ended yet, those
    // stopped, abandoned or left by their worker included.
    static int ThreadsRunning();

private:
    std::shared_ptr<CStopSignal> signal_;
};

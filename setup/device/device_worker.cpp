/*
 * Runs a body on a detached thread and ends it through a signal that worker and thread share. Stop
 * or the destructor sets stop_ under the signal's mutex, and the thread sets ended_ when its body
 * returns. A detached thread cannot be joined, so Stop waits on the condition variable instead.
 */
#include "device/device_worker.h"

#include "machine/errors.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> threadsRunning{0};

}  // namespace

bool CStopSignal::Requested() const
{
    std::lock_guard lock(mutex_);
    return stop_;
}

bool CStopSignal::WaitFor(std::chrono::milliseconds time) const
{
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, time, [this] { return stop_; });
}

CDeviceWorker::~CDeviceWorker()
{
    if (signal_) {
        std::lock_guard lock(signal_->mutex_);
        signal_->stop_ = true;
        signal_->wake_.notify_all();
    }
}

bool CDeviceWorker::Start(Body body, uint32_t& error)
{
    if (signal_)
        return true;
    auto signal = std::make_shared<CStopSignal>();
    // Counted before the thread exists, since a short body could otherwise lower the count first.
    ++threadsRunning;
    try {
        // The thread holds the signal, so an abandoned thread outlives the
        // worker safely.
        std::thread([signal, body = std::move(body)]() {
            body(*signal);
            // The count falls under this lock, so a Stop that has seen ended_ returns with the
            // thread no longer counted.
            std::lock_guard lock(signal->mutex_);
            signal->ended_ = true;
            signal->wake_.notify_all();
            --threadsRunning;
        }).detach();
    } catch (const std::system_error& failure) {
        --threadsRunning;
        error = machine::WinErrorFromErrno(failure.code().value());
        return false;
    }
    signal_ = std::move(signal);
    return true;
}

void CDeviceWorker::Forget()
{
    signal_.reset();
}

bool CDeviceWorker::Stop(std::chrono::milliseconds slice, std::chrono::milliseconds limit,
                         const std::function<void()>& betweenSlices)
{
    const std::shared_ptr<CStopSignal> signal = std::move(signal_);
    if (!signal)
        return true;
    std::unique_lock lock(signal->mutex_);
    signal->stop_ = true;
    signal->wake_.notify_all();
    // Time spent in betweenSlices is not added: with 10 ms slices and a 50 ms limit a hung thread
    // gets five waits, then false.
    for (auto waited = std::chrono::milliseconds(0); !signal->ended_; waited += slice) {
        if (waited >= limit)
            return false;
        if (signal->wake_.wait_for(lock, slice, [&signal] { return signal->ended_; }))
            break;
        if (betweenSlices) {
            // Released so that the thread can set ended_ while the callback runs.
            lock.unlock();
            betweenSlices();
            lock.lock();
        }
    }
    return true;
}

int CDeviceWorker::ThreadsRunning()
{
    return threadsRunning.load();
}

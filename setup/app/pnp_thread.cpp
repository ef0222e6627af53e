/*
 * Calls the stored helper on a worker thread, first at once and then after each wait, until the
 * run flag is cleared.
 */
#include "app/pnp_thread.h"

#include "machine/errors.h"

#include <system_error>
#include <utility>

CPnpThread::CPnpThread(std::function<void()> callHelper, std::chrono::milliseconds period)
    : callHelper_(std::move(callHelper)), period_(period)
{
}

CPnpThread::~CPnpThread() { Stop(); }

bool CPnpThread::Start(uint32_t& error)
{
    if (thread_.joinable())
        return true;
    // Set before the thread exists, so a stop right after the start holds.
    runFlag_ = 1;
    try {
        thread_ = std::thread(&CPnpThread::Run, this);
    } catch (const std::system_error& failure) {
        runFlag_ = 0;
        error = machine::WinErrorFromErrno(failure.code().value());
        return false;
    }
    return true;
}

void CPnpThread::Stop()
{
    {
        // Clearing the flag under the lock keeps it from falling between the worker's check and
        // its sleep, where the wake-up would be lost.
        std::lock_guard lock(mutex_);
        runFlag_ = 0;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void CPnpThread::Run()
{
    std::unique_lock lock(mutex_);
    while (runFlag_ != 0) {
        // Unlocked during the call, so Stop can clear the flag meanwhile; its join still waits for
        // the helper to return.
        lock.unlock();
        callHelper_();
        lock.lock();
        wake_.wait_for(lock, period_, [this] { return runFlag_ == 0; });
    }
}

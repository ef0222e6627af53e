#include "wizard/cancel_watch.h"

#include "machine/cancel.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kServeInterval{10};

}  // namespace

CCancelWatch::CCancelWatch()
{
    // Every tick while the request stands, not only the first: a loop
    // started after the first exit (the wizard's own) ends too.
    QObject::connect(&timer_, &QTimer::timeout, []() {
        if (machine::CancelRequested())
            QCoreApplication::exit(0);
    });
    timer_.start(kPollMilliseconds);
}

void WaitServingWorkerCalls(const std::function<void()>& wait)
{
    std::atomic<bool> over{false};
    std::thread waiter;
    try {
        waiter = std::thread([&wait, &over]() {
            wait();
            over.store(true);
        });
    } catch (const std::system_error&) {
        wait();  // no thread to wait with: a worker that asks now is not answered
        return;
    }
    while (!over.load()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        std::this_thread::sleep_for(kServeInterval);
    }
    waiter.join();
}

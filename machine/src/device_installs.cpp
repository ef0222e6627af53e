/*
 * Polls the file system to wait for pending device handling and to notice newly connected
 * printers. The wait blocks its caller until the udev queue file is gone or the time runs out. The
 * watch has a thread of its own that compares successive listings of the usbmisc class directory
 * and calls back when a name is new; its destructor stops and joins that thread.
 */
#include "machine/device_installs.h"

#include "machine/root.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace machine {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kQueuePollPeriod{50};

// The root's own stand-in when it has one, else the host's queue file.
fs::path UdevQueueFile()
{
    std::error_code ec;
    const fs::path own = RootDirectory() / "run" / "udev";
    if (fs::is_directory(own, ec))
        return own / "queue";
    return "/run/udev/queue";
}

bool QueueBusy(const fs::path& file)
{
    std::error_code ec;
    return fs::exists(file, ec);
}

fs::path PrinterClassDirectory()
{
    const char* sysfs = std::getenv("KORVANE_SYSFS_ROOT");
    return fs::path(sysfs && *sysfs ? sysfs : "/sys") / "class" / "usbmisc";
}

std::set<std::string> PrinterEntries()
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(PrinterClassDirectory(), ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

}  // namespace

uint32_t WaitNoPendingDeviceInstalls(uint32_t timeoutMilliseconds)
{
    const fs::path queue = UdevQueueFile();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (QueueBusy(queue)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return kWaitTimeout;
        // The sleep is cut to the time left: with 20 ms remaining it lasts about 20 ms, not the
        // full 50.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kQueuePollPeriod, deadline - now));
    }
    return kWaitObject0;
}

struct PrinterArrivalWatch::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

PrinterArrivalWatch::PrinterArrivalWatch(std::function<void()> arrived, std::chrono::milliseconds period)
    : state_(std::make_unique<State>())
{
    // Listed before the thread starts, so printers already present are not reported as arrivals.
    std::set<std::string> known = PrinterEntries();
    try {
        state_->thread = std::thread([state = state_.get(), arrived = std::move(arrived), period,
                                      known = std::move(known)]() mutable {
            std::unique_lock lock(state->mutex);
            while (!state->wake.wait_for(lock, period, [state] { return state->stop; })) {
                // Scan and callback run unlocked, so the destructor can set the stop flag
                // meanwhile; its join then waits for the callback to return. The callback must
                // therefore not destroy the watch.
                lock.unlock();
                std::set<std::string> now = PrinterEntries();
                bool any = false;
                for (const std::string& name : now)
                    any = any || !known.count(name);
                // Replacing the set, not adding to it, lets a printer missing from one scan be
                // reported again when it returns.
                known = std::move(now);
                if (any)
                    arrived();
                lock.lock();
            }
        });
    } catch (const std::system_error&) {
    }
}

PrinterArrivalWatch::~PrinterArrivalWatch()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    if (state_->thread.joinable())
        state_->thread.join();
}

bool PrinterArrivalWatch::Watching() const
{
    return state_->thread.joinable();
}

}  // namespace machine

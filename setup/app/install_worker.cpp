/*
 * Runs installation items one after another on a worker thread, and the closing update on a second
 * thread. Start hands Run its own copy of the list; Run passes each item to InstallItem, stores
 * the result and reports it through the events. The results and the cancelled flag have no lock,
 * so other threads may read them only after Wait has joined the worker. The events object and the
 * cancel flag are held by reference and must outlive the run.
 */
#include "app/install_worker.h"

#include "helpers/external_fnt.h"
#include "machine/cancel.h"
#include "records/item_marks.h"
#include "registry/registry.h"

#include <system_error>

// With 3 items there are 4 periods of 25000: item 1 starts at 25000 and finishes at 50000, the
// system update stands at 75000, and only Done gives 100000.
int InstallProgress(int itemIndex, int itemCount, InstallPhase phase)
{
    if (itemCount < 0)
        itemCount = 0;
    // 64-bit arithmetic, because done * 100000 would overflow an int from 21475 items on.
    const int64_t periods = static_cast<int64_t>(itemCount) + 1;
    int64_t done = 0;
    switch (phase) {
    case InstallPhase::Starting: done = itemIndex; break;
    case InstallPhase::Finished: done = static_cast<int64_t>(itemIndex) + 1; break;
    case InstallPhase::SystemUpdate: done = itemCount; break;
    case InstallPhase::Done: return kInstallProgressRange;
    }
    if (done < 0)
        done = 0;
    if (done > itemCount)
        done = itemCount;
    return static_cast<int>(done * kInstallProgressRange / periods);
}

CInstallWorker::CInstallWorker(CInstallEnvSnapshot snapshot, const CExternalFnt& bridge)
    : snapshot_(std::move(snapshot)), bridge_(bridge)
{
}

// Destroying a std::thread that is still joinable would terminate the process.
CInstallWorker::~CInstallWorker() { Wait(); }

bool CInstallWorker::Start(std::vector<InstallWorkItem> items, CInstallWorkerEvents& events,
                           const std::atomic<bool>* cancel)
{
    // A finished thread stays joinable until it is joined, so a second Start is refused until Wait
    // has been called.
    if (worker_.joinable())
        return false;
    results_.clear();
    cancelled_ = false;
    const std::atomic<bool>& stop = cancel ? *cancel : machine::CancelRequestFlag();
    try {
        worker_ = std::thread(&CInstallWorker::Run, this, std::move(items), std::ref(events), std::cref(stop));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CInstallWorker::StartUpdate(std::function<bool()> update, std::function<void(bool)> ended)
{
    // Waits for an earlier update; the update thread must therefore not call this itself, as it
    // would be joining itself.
    if (update_.joinable())
        update_.join();
    try {
        // ended is copied, not moved, because the handler below still needs it when the thread
        // cannot be created.
        update_ = std::thread([update = std::move(update), ended]() { ended(update()); });
    } catch (const std::system_error&) {
        ended(false);
    }
}

void CInstallWorker::Wait()
{
    // The worker is joined first: if its AllItemsDone handler calls StartUpdate, update_ is
    // already set when it is examined next.
    if (worker_.joinable())
        worker_.join();
    if (update_.joinable())
        update_.join();
}

void CInstallWorker::Run(std::vector<InstallWorkItem> items, CInstallWorkerEvents& events,
                         const std::atomic<bool>& cancel)
{
    int runIndex = 0;
    for (const InstallWorkItem& item : items) {
        if (cancel.load())
            break;
        events.ItemStarting(runIndex, item);
        const InstallItemResult result = InstallItem(item, cancel);
        results_.push_back(result);
        events.ItemEnded(runIndex, item, result.success);
        ++runIndex;
    }
    // Also when the cancel came during the last item: the run must not go
    // on to its final update.
    cancelled_ = cancel.load();
    // Reported for an empty list too, so the handler can rely on this call to go on.
    events.AllItemsDone(cancelled_);
}

InstallItemResult CInstallWorker::InstallItem(const InstallWorkItem& item,
                                              const std::atomic<bool>& cancel) const
{
    const std::string& installing = snapshot_.registryKeys.installing;
    const std::string itemKey = installing + "\\Items\\" + item.keyName;
    // A run killed while the item's commands run leaves this mark: the
    // item may have changed the machine (see
    // CInstallRecords::FinishUnfinishedRun). A failure that a cancel cut
    // short keeps it for the same reason.
    CRegistry::SetValue(itemKey.c_str(), kItemInstallStarted, 1u, HKEY_LOCAL_MACHINE);
    InstallItemResult result{item.index};
    result.success = bridge_.MyInstall(0, installing, itemKey, item.installed ? 1 : 0) != 0;
    // A success counts as complete even if a cancel arrived meanwhile, and its mark is removed.
    result.interrupted = !result.success && cancel.load();
    if (!result.interrupted)
        CRegistry::DeleteValue(itemKey.c_str(), kItemInstallStarted, HKEY_LOCAL_MACHINE);
    return result;
}

// The installation run: a worker thread that hands each selected item to
// the installer library's MyInstall with its record and judges the
// answer, and the update thread that runs the final command afterwards.
// A cancel of the run (machine/cancel.h) reaches the item under way
// through the installer library, which shares the request, and stops the
// worker before the next item.
// Both read only what they were given when they started (the snapshot of
// the environment, the list of items); what they report goes through
// CInstallWorkerEvents, and the item flags are changed by whoever handles
// the events on the wizard thread.
#pragma once

#include "env/install_env_snapshot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class CExternalFnt;

// One item to run, as it stood when the run started.
struct InstallWorkItem {
    int index = -1;           // its position in the item list
    std::string keyName;      // its record under "<installing>\Items"
    std::string displayName;  // for the log
    bool installed = false;   // the item's Installed flag, handed to MyInstall
};

enum class InstallPhase { Starting, Finished, SystemUpdate, Done };

// The progress bar's range.
inline constexpr int kInstallProgressRange = 100000;

// Where the progress bar stands: the run is itemCount + 1 equal periods,
// the last one the final system update. `itemIndex` counts the items of
// the run from 0 (not their list positions); it is ignored for the last
// two phases.
int InstallProgress(int itemIndex, int itemCount, InstallPhase phase);

// What the worker reports, called on the worker thread. The handler must
// be done with an item before it returns: the next item waits for it.
class CInstallWorkerEvents {
public:
    virtual ~CInstallWorkerEvents() = default;
    virtual void ItemStarting(int /*runIndex*/, const InstallWorkItem& /*item*/) {}
    virtual void ItemEnded(int /*runIndex*/, const InstallWorkItem& /*item*/, bool /*success*/) {}
    virtual void AllItemsDone(bool /*cancelled*/) {}
};

struct InstallItemResult {
    int index = -1;
    bool success = false;
    // Cut short by a cancel: what its commands changed is unknown, and its
    // record keeps the InstallStarted mark (records/item_marks.h).
    bool interrupted = false;
};

class CInstallWorker {
public:
    // `bridge` is a thread-safe service that outlives the worker. The
    // worker logs nothing of an item's result: the run judges it first.
    CInstallWorker(CInstallEnvSnapshot snapshot, const CExternalFnt& bridge);
    // Waits for both threads.
    ~CInstallWorker();
    CInstallWorker(const CInstallWorker&) = delete;
    CInstallWorker& operator=(const CInstallWorker&) = delete;

    // Starts the worker over `items`; it stops before the next item once
    // `cancel` is set (null: the run's cancel request). False when a run
    // is going or no thread could start.
    bool Start(std::vector<InstallWorkItem> items, CInstallWorkerEvents& events,
               const std::atomic<bool>* cancel = nullptr);
    // Runs `update` (CT_INSTALL_UPDATE or CT_DELETE_ALL) on a thread of its
    // own and then `ended` with its result there. When no thread can be
    // started, `ended` is called at once with false.
    void StartUpdate(std::function<bool()> update, std::function<void(bool)> ended);
    // Waits until the worker and the update thread have ended.
    void Wait();

    // Valid after Wait: one result per item that ran, to its end or cut
    // short, in run order.
    const std::vector<InstallItemResult>& Results() const { return results_; }
    // The run was cancelled before the worker ended.
    bool Cancelled() const { return cancelled_; }

private:
    void Run(std::vector<InstallWorkItem> items, CInstallWorkerEvents& events,
             const std::atomic<bool>& cancel);
    InstallItemResult InstallItem(const InstallWorkItem& item, const std::atomic<bool>& cancel) const;

    const CInstallEnvSnapshot snapshot_;
    const CExternalFnt& bridge_;
    std::thread worker_;
    std::thread update_;
    std::vector<InstallItemResult> results_;
    bool cancelled_ = false;
};

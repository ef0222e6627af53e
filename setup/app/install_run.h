// The steps of an installation run that the silent run and the wizard's
// pages share: which items a run hands to the installation worker, what
// an item's result changes, the final update command, the copy list, and
// how the run ends. One place, so a run with the wizard ends with the same
// records as a silent one.
//
// Threads: everything here runs on the wizard thread (or the silent run's
// one thread), except FinalUpdate, which the installation page runs on its
// update thread while the page is disabled and the wizard thread leaves the
// environment alone.
#pragma once

#include "app/install_worker.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CCmdOperator;
class CInstallEnv;
class CInstallRecords;
class CItem;
class CLog;
class CMyPrinter;

class CInstallRun {
public:
    // The run's Setup_Type of a removal.
    static constexpr uint32_t kSetupTypeUninstall = 2;

    CInstallRun(CInstallEnv& env, CItem& items, CInstallRecords& records, CCmdOperator& commands,
                CMyPrinter& printers);
    CInstallRun(const CInstallRun&) = delete;
    CInstallRun& operator=(const CInstallRun&) = delete;

    CInstallEnv& Env() { return env_; }
    CItem& Items() { return items_; }
    CInstallRecords& Records() { return records_; }
    CCmdOperator& Commands() { return commands_; }

    // The items a run hands to the worker, in list order: the selected
    // ones, or for a removal of everything the installed ones.
    std::vector<InstallWorkItem> WorkItems(bool installedOnly) const;
    // A worker over a snapshot of the environment taken now.
    std::unique_ptr<CInstallWorker> MakeWorker() const;
    // Before the worker runs `work`: each printer-driver item's install
    // parameters take the printer name chosen for it (CItem::
    // ChangePrinterParam), in the item and its record, where its
    // installer reads them. A removal keeps its parameters.
    void ApplyChosenPrinterNames(const std::vector<InstallWorkItem>& work);

    // The installer library answered for an item (`answer`: it reports
    // success). The answer is judged (see ItemSucceeded), the result
    // logged, and the judgement returned. An installation's item that was
    // not installed before is remembered for TakeBackItems, whatever its
    // result: a failed or cut-short item may have changed the machine too.
    bool ItemEnded(int index, bool answer, bool removal);
    // An item's installer succeeded: it is installed (for a removal:
    // removed, its records gone). A printer-driver item's printer must be
    // there too (CMyPrinter::PrinterItemInstalled); when it is not, the answer
    // is false and the caller treats the item as failed. ItemFailed records
    // a failure in the InstallFail list.
    bool ItemSucceeded(int index, bool removal);
    void ItemFailed(int index);
    // A cancelled installation takes back the items it installed: each runs
    // its uninstall command through the installer library. An item that
    // cannot be taken back stays recorded as installed, so that a removal
    // can try again.
    void TakeBackItems();

    // The copy list written by CT_WRITE_ITEM_INFO; empty when the run wrote
    // none (a package without copy sections).
    std::string CopyListKey() const;

    // The command that ends the items of a run: CT_DELETE_ALL for a removal,
    // CT_INSTALL_UPDATE otherwise; its result.
    bool FinalUpdate(bool removal);

    // A run whose user confirmed a cancel on a page of the wizard: it ends
    // as cancelled and keeps nothing.
    void NoteCancelled() { cancelled_.store(true); }
    bool Cancelled() const { return cancelled_.load(); }
    // An item of this run ended in failure (ItemEnded).
    bool AnyItemFailed() const { return anyItemFailed_; }

private:
    CInstallEnv& env_;
    CItem& items_;
    CInstallRecords& records_;
    CCmdOperator& commands_;
    CMyPrinter& printers_;
    std::atomic<bool> cancelled_{false};
    std::vector<int> newItems_;  // the items this installation ran, by index
    bool anyItemFailed_ = false;
};

/*
 * Turns the item list into work for an installation worker and turns the worker's answers back
 * into item flags and records. WorkItems copies the chosen entries, MakeWorker supplies the thread
 * that runs them, and ItemEnded takes each answer; FinalUpdate or, after a cancel, TakeBackItems
 * follows. The item list's Installed flags and newItems_ tie these steps together, so ItemEnded
 * has to see an item's flag as it was before the run.
 */
#include "app/install_run.h"

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "items/item.h"
#include "log/log.h"
#include "machine/cancel.h"
#include "machine/reg_key.h"
#include "printers/my_printer.h"
#include "records/install_records.h"
#include "registry/registry.h"

#include <algorithm>

CInstallRun::CInstallRun(CInstallEnv& env, CItem& items, CInstallRecords& records, CCmdOperator& commands,
                         CMyPrinter& printers)
    : env_(env), items_(items), records_(records), commands_(commands), printers_(printers)
{
}

std::vector<InstallWorkItem> CInstallRun::WorkItems(bool installedOnly) const
{
    std::vector<InstallWorkItem> work;
    for (int i = 0; i < items_.GetItemCount(); ++i) {
        const ITEM_ENTRY* entry = items_.GetItem(i);
        if (installedOnly ? entry->Installed : entry->Selected)
            work.push_back({i, entry->Name, entry->DisplayName, entry->Installed});
    }
    return work;
}

std::unique_ptr<CInstallWorker> CInstallRun::MakeWorker() const
{
    // The worker keeps this snapshot, so changes to the environment must be made before this call
    // to reach it.
    return std::make_unique<CInstallWorker>(env_.Snapshot(), env_.Bridge());
}

void CInstallRun::ApplyChosenPrinterNames(const std::vector<InstallWorkItem>& work)
{
    for (const InstallWorkItem& item : work)
        items_.ChangePrinterParam(item.index);
}

bool CInstallRun::ItemEnded(int index, bool answer, bool removal)
{
    const ITEM_ENTRY* entry = items_.GetItem(index);
    if (!entry)
        return false;
    // Must come before ItemSucceeded, which sets Installed; afterwards every successful item would
    // look like a reinstallation and a cancel would leave it in place.
    if (!removal && !entry->Installed)
        newItems_.push_back(index);
    // A failed answer skips ItemSucceeded, so a removal that failed leaves the Installed flag and
    // the records as they were.
    const bool success = answer && ItemSucceeded(index, removal);
    // Once set, this stays set for the life of the run object; failed uninstalls from
    // TakeBackItems count as well.
    anyItemFailed_ = anyItemFailed_ || !success;
    env_.Log().Write(" %s Installation/ReInstallation/Uninstallation ==> %s", entry->DisplayName.c_str(),
                     success ? "Success" : "Fail");
    return success;
}

bool CInstallRun::ItemSucceeded(int index, bool removal)
{
    ITEM_ENTRY* entry = items_.GetItem(index);
    if (!entry)
        return false;
    if (removal) {
        // Both records go, so the item no longer counts as installed.
        items_.RecordItemRemoved(index);
        return true;
    }
    if (entry->IsPrinterDriver() && !printers_.PrinterItemInstalled(index)) {
        // The installer library marked it installed; without its printer
        // it is not, so the records neither keep it nor count it.
        entry->Installed = false;
        CRegistry::SetValue((env_.RegistryKeys().installing + "\\Items\\" + entry->Name).c_str(), "InstallNow", 1u,
                            HKEY_LOCAL_MACHINE);
        return false;
    }
    entry->Installed = true;
    if (entry->IsPrinterDriver())
        env_.Paths().SetPrinterInstalled(true);
    return true;
}

void CInstallRun::ItemFailed(int index)
{
    records_.FailedItems().AddFailedItem(index);
}

void CInstallRun::TakeBackItems()
{
    std::vector<InstallWorkItem> work;
    for (const int index : newItems_) {
        // The entry is used without a null check because ItemEnded remembers an index only after
        // finding its entry.
        const ITEM_ENTRY* entry = items_.GetItem(index);
        // Installed is passed as true whatever the item's own flag says, so that MyInstall
        // receives 1 for it, also when its installation failed halfway.
        work.push_back({index, entry->Name, entry->DisplayName, true});
    }
    // Emptied before the work starts, so a second call finds nothing to take back.
    newItems_.clear();
    if (work.empty())
        return;
    env_.Log().Write("Cancelled: the items of this run are uninstalled");
    // The take-back runs to its end: the request that started it must not
    // cut its own uninstall commands short.
    machine::ClearCancelRequest();
    CRegistry::SetValue(env_.RegistryKeys().installing.c_str(), "Setup_Type", kSetupTypeUninstall,
                        HKEY_LOCAL_MACHINE);
    const std::unique_ptr<CInstallWorker> worker = MakeWorker();
    CInstallWorkerEvents events;  // nothing to show
    // Without a cancel argument the worker watches the process-wide request, which is why it had
    // to be cleared first. If no thread starts, Results is empty and the flags stay unchanged.
    if (worker->Start(work, events))
        worker->Wait();
    // A taken-back item loses both its records, also the one a final
    // update that ran before the cancel saved.
    for (const InstallItemResult& result : worker->Results())
        ItemEnded(result.index, result.success, true);
    const auto stillInstalled = [this](const InstallWorkItem& item) { return items_.GetItem(item.index)->Installed; };
    if (std::none_of(work.begin(), work.end(), stillInstalled))
        return;
    env_.Log().Write("Some items could not be uninstalled; the installation is kept for a removal");
    records_.RegisterUninstall();
    records_.SaveInstalledRecords();
}

std::string CInstallRun::CopyListKey() const
{
    const std::string list = env_.RegistryKeys().installing + "\\CopyFiles";
    machine::RegKey key;
    // The key is opened only to learn whether it exists; callers get its path, or an empty string
    // when it cannot be opened.
    return key.Open(MKEY_LOCAL_MACHINE, list.c_str()) == 0 ? list : std::string();
}

bool CInstallRun::FinalUpdate(bool removal)
{
    return commands_.RunCommand(removal ? "CT_DELETE_ALL" : "CT_INSTALL_UPDATE");
}

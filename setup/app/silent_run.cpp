// The silent run (/S): install, repair or remove the product without a
// window, the way the wizard's pages would, and tell the result by the
// exit status.
#include "app/setup_app.h"

#include "machine/pending_operations.h"

#include <cctype>

int CSetupApp::RunSilent()
{
    const size_t pendingBefore = machine::PendingOperationCount();
    std::string destination;
    if (ReadInstalledDestination(destination))
        env_.Paths().SetDestination(destination);

    int status = kExitInvalidParameter;
    switch (startMode_) {
    case kStartInstall:
    case kStartReinstall: status = SilentInstall(); break;
    case kStartUninstall:
    case kStartDeleteAll: status = SilentUninstall(); break;
    default: break;
    }
    if (status == kExitSuccess && machine::PendingOperationCount() > pendingBefore)
        status = kExitRebootNeeded;
    return status;
}

bool CSetupApp::LoadItems()
{
    if (items_.LoadItems(CItem::kDefaultItemSection))
        return true;
    log_.Write("Initialize installed item information fail");
    return false;
}

int CSetupApp::SilentInstall()
{
    commands_.SetSilent(true);
    commands_.RunCommand("CT_SET_INST_TYPE", "SILENT_INST");
    // The description of the run, Dest_Dir among it, goes to the installed
    // key at the end, so a later run finds the product.
    WriteProgramInfo(true);
    WriteSetupType(startMode_);
    if (!LoadItems())
        return kExitStartupFailed;
    commands_.RunCommand("CT_WRITE_ITEM_INFO");

    bool anyFailed = !CopyFilesOfCopyList();
    std::vector<InstallItemResult> results;
    if (!anyFailed) {
        ApplyCommandLinePort();
        results = RunItems(false);
    }
    const bool cancelled = cancel_ && cancel_->load();
    for (const InstallItemResult& result : results) {
        ITEM_ENTRY* entry = items_.GetItem(result.index);
        if (cancelled) {
            // A cancelled run keeps nothing: its items' marks go, so the
            // records see no installation of this run.
            entry->Installed = false;
            items_.DeleteItemRecord(result.index);
        } else if (!result.success || !ItemInstalled(result.index)) {
            entry->Installed = false;
            anyFailed = true;
            records_.FailedItems().AddFailedItem(result.index);
        }
    }
    if (!cancelled && items_.AnyItemInstalled()) {
        commands_.RunCommand("CT_INSTALL_UPDATE");
        EndRun(false);
        return anyFailed ? kExitItemFailed : kExitSuccess;
    }
    // Nothing installed: the journal of the run is undone, unless an
    // earlier installation is kept.
    EndRun(cancelled);
    return cancelled ? kExitCancelled : kExitItemFailed;
}

int CSetupApp::SilentUninstall()
{
    const bool deleteAll = startMode_ == kStartDeleteAll;
    commands_.SetSilent(true);
    commands_.RunCommand("CT_SET_INST_TYPE", "SILENT_INST");
    if (!LoadItems())
        return kExitStartupFailed;
    WriteSetupType(startMode_);
    if (deleteAll)
        items_.SetDeleteAllItems();
    commands_.RunCommand("CT_WRITE_ITEM_INFO");

    bool allRemoved = true;
    for (const InstallItemResult& result : RunItems(true)) {
        // An item whose installation was cut short may have nothing for
        // its uninstall command to remove.
        const bool removed = result.success || items_.InstallWasInterrupted(result.index);
        if (removed || deleteAll)
            items_.RecordItemRemoved(result.index);
        allRemoved = allRemoved && removed;
    }
    if (cancel_ && cancel_->load()) {
        EndRun(true);
        return kExitCancelled;
    }
    // Delete all removes the product's records even where an item's own
    // removal failed.
    bool removed = false;
    if (allRemoved || deleteAll)
        removed = commands_.RunCommand("CT_DELETE_ALL");
    EndRun(false);
    return removed && allRemoved ? kExitSuccess : kExitItemFailed;
}

std::vector<InstallItemResult> CSetupApp::RunItems(bool installedOnly)
{
    std::vector<InstallWorkItem> work;
    for (int i = 0; i < items_.GetItemCount(); ++i) {
        const ITEM_ENTRY* entry = items_.GetItem(i);
        if (installedOnly ? entry->Installed : entry->Selected)
            work.push_back({i, entry->Name, entry->DisplayName, entry->Installed});
    }
    CInstallWorker worker(env_.Snapshot(), env_.Bridge(), log_);
    CInstallWorkerEvents events;  // no page: nothing to show
    if (!worker.Start(std::move(work), events, cancel_))
        return {};
    worker.Wait();
    return worker.Results();
}

void CSetupApp::ApplyCommandLinePort()
{
    if (!switches_.hasPort || switches_.port.empty())
        return;
    std::string port = switches_.port;
    // An IP address gets a network port; a port name is used as it stands.
    if (std::isdigit(static_cast<unsigned char>(port[0]))) {
        const std::string ip = port;
        port = "IP_" + ip;
        network_.LoadNetworkInfo("NETWORK_PRINTER_INFO");
        // Only a printer that answered and matched gets its port.
        if (!network_.SetTcpIpPort(ip, port, true)) {
            printers_.ClearSetPort();
            return;
        }
        env_.Paths().SetIP(ip);
        env_.Paths().SetPort(port);
    }
    log_.Write("Set Printer Port : %s", port.c_str());
    printers_.SetAllPorts(port, true);
}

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
    if (!anyFailed && !Cancelled()) {
        ApplyCommandLinePort();
        for (const InstallItemResult& result : RunItems(false)) {
            if (!run_.ItemEnded(result.index, result.success, false)) {
                anyFailed = true;
                run_.ItemFailed(result.index);
            }
        }
    }
    if (!Cancelled() && items_.AnyItemInstalled())
        run_.FinalUpdate(false);
    // A cancel, even one that came during the final update, takes the
    // whole run back; nothing installed: the journal of the run is undone,
    // unless an earlier installation is kept.
    const bool cancelled = Cancelled();
    const bool installed = !cancelled && items_.AnyItemInstalled();
    EndRun(cancelled);
    if (cancelled)
        return kExitCancelled;
    return installed && !anyFailed ? kExitSuccess : kExitItemFailed;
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
        const bool removed =
            run_.ItemEnded(result.index, result.success || items_.InstallWasInterrupted(result.index), true);
        if (!removed && deleteAll)
            items_.RecordItemRemoved(result.index);
        allRemoved = allRemoved && removed;
    }
    if (Cancelled()) {
        EndRun(true);
        return kExitCancelled;
    }
    // Delete all removes the product's records even where an item's own
    // removal failed.
    bool removed = false;
    if (allRemoved || deleteAll)
        removed = run_.FinalUpdate(true);
    const bool cancelled = Cancelled();
    EndRun(cancelled);
    if (cancelled)
        return kExitCancelled;
    return removed && allRemoved ? kExitSuccess : kExitItemFailed;
}

std::vector<InstallItemResult> CSetupApp::RunItems(bool installedOnly)
{
    std::vector<InstallWorkItem> work = run_.WorkItems(installedOnly);
    run_.ApplyChosenPrinterNames(work);
    const std::unique_ptr<CInstallWorker> worker = run_.MakeWorker();
    CInstallWorkerEvents events;  // no page: nothing to show
    if (!worker->Start(std::move(work), events))
        return {};
    worker->Wait();
    return worker->Results();
}

// The copy list that CT_WRITE_ITEM_INFO wrote, copied without a page. A
// package without copy sections writes no list: there is nothing to copy,
// and its items still run.
bool CSetupApp::CopyFilesOfCopyList()
{
    const std::string list = run_.CopyListKey();
    return list.empty() || commands_.CopyEngine().CopyAll(list);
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

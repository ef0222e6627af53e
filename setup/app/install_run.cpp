#include "app/install_run.h"

#include "commands/cmd_operator.h"
#include "env/install_env.h"
#include "items/item.h"
#include "machine/reg_key.h"
#include "printers/my_printer.h"
#include "registry/registry.h"
#include "records/install_records.h"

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
    return std::make_unique<CInstallWorker>(env_.Snapshot(), env_.Bridge(), env_.Log());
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

std::string CInstallRun::CopyListKey() const
{
    const std::string list = env_.RegistryKeys().installing + "\\CopyFiles";
    machine::RegKey key;
    return key.Open(MKEY_LOCAL_MACHINE, list.c_str()) == 0 ? list : std::string();
}

bool CInstallRun::FinalUpdate(bool removal)
{
    return commands_.RunCommand(removal ? "CT_DELETE_ALL" : "CT_INSTALL_UPDATE");
}

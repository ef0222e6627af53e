/*
 * Joins the interpreter, the item list, the install records, the printers and the machine layer
 * through small adapters. CAppInstallRecords forwards the interpreter's record commands and
 * questions to the items or the records, and the free functions fill structures of callbacks for
 * the other directions. Callbacks that capture an object hold it by reference, so that object must
 * outlive the structure and its copies.
 */
#include "app/records_wiring.h"

#include "commands/cmd_operator.h"
#include "commands/file_primitives.h"
#include "env/install_env.h"
#include "items/item.h"
#include "items/item_selection.h"
#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/pending_operations.h"
#include "machine/process.h"
#include "machine/text.h"
#include "printers/network_printer.h"
#include "registry/registry.h"

CAppInstallRecords::CAppInstallRecords(CItem& items, CInstallRecords& records)
    : items_(items), records_(records)
{
}

bool CAppInstallRecords::WriteItemInfo(const CommandRecord&) { return WriteItemInfoCommand(items_); }

// Passes on the steps last stored by SetInstallUpdateSteps, so they have to be set before the
// command runs.
bool CAppInstallRecords::InstallUpdate(const CommandRecord&) { return records_.InstallUpdate(steps_); }

bool CAppInstallRecords::DeleteAll(const CommandRecord&) { return records_.DeleteAll(); }

int CAppInstallRecords::LoadedItemCount() const { return items_.GetItemCount(); }

bool CAppInstallRecords::HasInstalledItems() const { return items_.AnyItemInstalled(); }

bool CAppInstallRecords::HasRemovableInstall() const { return items_.HasRemovableInstall(); }

void CAppInstallRecords::EndRun(bool cancelled)
{
    // A registered ending replaces the direct call: nothing here ends the records afterwards, so
    // that ending must do it itself, as CSetupApp::EndRun does.
    if (endRun_)
        endRun_(cancelled);
    else
        records_.EndRun(cancelled);
}

void CAppInstallRecords::AddShortcutHistory(const std::string& linkPath)
{
    records_.Journal().AddHistoryEntry(linkPath, HistoryKind::Shortcut);
}

CItemQueries ItemQueriesOf(const CItem& items)
{
    CItemQueries queries;
    // The list is read at each call, not when the structure is built, so items loaded later are
    // included.
    queries.keyNames = [&items]() {
        std::vector<std::string> names;
        for (int i = 0; i < items.GetItemCount(); ++i)
            names.push_back(items.GetItemName(i));
        return names;
    };
    queries.displayName = [&items](const std::string& keyName) {
        for (int i = 0; i < items.GetItemCount(); ++i) {
            const ITEM_ENTRY* entry = items.GetItem(i);
            // The first entry whose name matches without regard to case wins. An index without an
            // entry is skipped, and an unknown name gives an empty string.
            if (entry && machine::text::EqualNoCase(entry->Name, keyName))
                return entry->DisplayName;
        }
        return std::string();
    };
    queries.shortcutNames = [&items]() { return items.ShortcutNames(); };
    queries.anyItemInstalled = [&items]() { return items.AnyItemInstalled(); };
    queries.hasRemovableInstall = [&items]() { return items.HasRemovableInstall(); };
    return queries;
}

CRecordsActions RecordsActionsOf(CCmdOperator& commands, CNetworkPrinter& network)
{
    CRecordsActions actions;
    actions.deleteNetworkPorts = [&network] {
        network.DeleteNetPorts();
        CRegistry::DeleteKey(network.PortRecordsKey().c_str(), false, HKEY_LOCAL_MACHINE);
    };
    actions.dispatch = [&commands](const CommandRecord& record) { return commands.Dispatch(record); };
    actions.copyOneFile = [&commands](const std::string& source, const std::string& destination) {
        return CopyOneFile(source, destination, &commands.CopyEngine().History());
    };
    // A plain value taken now, unlike the callbacks around it.
    actions.processId = machine::CurrentProcessId();
    return actions;
}

CFileUndoOps MachineFileUndoOps()
{
    CFileUndoOps files;
    // The copy engine's primitives: a file in use goes at the next start.
    // The journal lists every file it copied, so by the time a directory's
    // entry is undone it holds only what others put there, which stays.
    files.deleteOneFile = [](const std::string& path) { return DeleteOneFile(path); };
    // Removes the directory only if it is empty, despite the slot's name. One that is already gone
    // counts as deleted, so undo does not fail over it; any other result gives false.
    files.deleteTree = [](const std::string& path) {
        const uint32_t result = machine::RemoveEmptyDirectory(path);
        return result == machine::kSuccess || result == machine::kFileNotFound ||
               result == machine::kPathNotFound;
    };
    return files;
}

CItemLinks ItemLinksOf(CCmdOperator& commands)
{
    CItemLinks links;
    // Fills only the command slot; the CSetupApp constructor adds the copy section and shortcut
    // writers before it hands the links to the items.
    links.runCommand = [&commands](const CommandRecord& command) { return commands.Dispatch(command); };
    return links;
}

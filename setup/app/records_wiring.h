// How the application joins the item list, the install records, the
// command interpreter and the machine layer: the interpreter's hooks for
// record commands answered by CInstallRecords and CItem, and the slots the
// records and the items leave to the application.
#pragma once

#include "commands/install_records_port.h"
#include "items/item_links.h"
#include "records/install_records.h"

#include <functional>
#include <utility>

class CCmdOperator;
class CItem;
class CNetworkPrinter;

// The interpreter's record commands and questions, answered by the item
// list and the install records of the run.
class CAppInstallRecords : public CInstallRecordsPort {
public:
    CAppInstallRecords(CItem& items, CInstallRecords& records);

    // The steps of CT_INSTALL_UPDATE that other subsystems do.
    void SetInstallUpdateSteps(CInstallUpdateSteps steps) { steps_ = std::move(steps); }
    // The application's end of a run, which EndRun hands on to.
    void SetRunEnding(std::function<void(bool cancelled)> ending) { endRun_ = std::move(ending); }

    bool WriteItemInfo(const CommandRecord& record) override;
    bool InstallUpdate(const CommandRecord& record) override;
    bool DeleteAll(const CommandRecord& record) override;
    int LoadedItemCount() const override;
    bool HasInstalledItems() const override;
    bool HasRemovableInstall() const override;
    void EndRun(bool cancelled) override;
    void AddShortcutHistory(const std::string& linkPath) override;

private:
    CItem& items_;
    CInstallRecords& records_;
    CInstallUpdateSteps steps_;
    std::function<void(bool cancelled)> endRun_;
};

// What the records ask of the item list.
CItemQueries ItemQueriesOf(const CItem& items);
// What the records start through the interpreter, the network ports and the machine.
CRecordsActions RecordsActionsOf(CCmdOperator& commands, CNetworkPrinter& network);
// Undo's file services from the machine layer.
CFileUndoOps MachineFileUndoOps();
// What the item list asks of the interpreter.
CItemLinks ItemLinksOf(CCmdOperator& commands);

// The install records of a product under HKEY_LOCAL_MACHINE: the
// installing key of the running run (its description, item records, copy
// list, shortcut records, failed items and journal), the installed key
// that outlives it, and the uninstall registration. This is the records'
// part of the commands that end an installation (CT_INSTALL_UPDATE),
// remove the product (CT_DELETE_ALL) and end the run (CT_APP_TERMINATE);
// the interpreter calls it from its hooks.
//
// The installing key's existence marks a run that has not ended: a run
// killed at any point leaves it behind, and FinishUnfinishedRun at the
// next start ends that run the way CT_APP_TERMINATE would have.
#pragma once

#include "commands/command_record.h"
#include "records/failed_items.h"
#include "records/history_journal.h"
#include "records/item_queries.h"
#include "records/undo_guard.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CInstallEnv;

// What the records start through the rest of the installer.
struct CRecordsActions {
    // Runs a command through the interpreter (CT_ADDREG, CT_DELREG,
    // CT_EXE_FILE_NOWAIT).
    std::function<bool(const CommandRecord& record)> dispatch;
    // The copy engine's CopyOneFile with the installing history as record.
    std::function<bool(const std::string& source, const std::string& destination)> copyOneFile;
    // Removes the network ports of the port records, and the records: the
    // product goes (removal, or a first installation that did not finish).
    std::function<void()> deleteNetworkPorts;
    // The installer's own process id, which the uninstaller program waits for.
    uint32_t processId = 0;
};

// The steps of CT_INSTALL_UPDATE that belong to other subsystems.
struct CInstallUpdateSteps {
    std::function<void()> createShortcuts;
    // Default printer, shares, device refresh, ports and names.
    std::function<void()> applyDeviceSettings;
};

class CInstallRecords {
public:
    CInstallRecords(CInstallEnv& env, CItemQueries items, CRecordsActions actions,
                    CFileUndoOps files = {});
    ~CInstallRecords();
    CInstallRecords(const CInstallRecords&) = delete;
    CInstallRecords& operator=(const CInstallRecords&) = delete;

    const CHistoryJournal& Journal() const { return journal_; }
    const CFailedItems& FailedItems() const { return failed_; }

    // At start, before the run writes its installing key: ends a run that
    // was killed. True when there was one. A killed run whose items had
    // run, to the end or not, is kept as an installation (those items
    // counted as installed, the uninstall entry written), so that a
    // removal runs their uninstall commands; any other killed run is
    // undone.
    bool FinishUnfinishedRun();
    // Once the run holds the single-instance lock: ends a killed run
    // (FinishUnfinishedRun), then opens this one. From here on the run's
    // description goes under the installing key, and every directory made
    // for the destination (now, and whenever it changes) is journaled
    // before it is made. False when the destination could not be made.
    bool OpenRun();

    // The uninstall entry, written and removed by the command section that
    // PROGRAM_INFO/OS_UNINST_REG_KEY names (default "ADD_REG.UNINSTKEY").
    bool RegisterUninstall();
    bool UnregisterUninstall();

    // The end of a successful installation: the installing key's values,
    // the installed items' records and the shortcut records go to the
    // installed key, the run's journal joins the installed one.
    void SaveInstalledRecords();
    bool InstallUpdate(const CInstallUpdateSteps& steps);
    // Removes the whole product; false, touching nothing, while an item is
    // still installed or no item list answers.
    bool DeleteAll();
    // The records' side of the end of a run, whatever ends it: the run's
    // journal joins the installed one; when no installation worth keeping
    // remains, everything it records is undone, the network ports go and
    // the installed key goes; then the installing key goes. A cancelled
    // run ends the same way. Only a run opened with OpenRun ends, once.
    void EndRun(bool confirmedCancel);
    // Between OpenRun and EndRun.
    bool RunOpen() const { return open_; }

private:
    std::vector<std::string> RunItemNames() const;
    bool KeepItemsThatRan();
    bool InstalledRecordExists() const;
    bool HasRemovableInstall() const;
    void CloseRun(bool keepInstallation);
    void DropInstallation(bool registered);
    bool RunUninstallSection(const char* commandType);
    void SaveItemRecord(const std::string& keyName);
    void StartUninstaller();
    void RestoreDriverSourcePath();

    CInstallEnv& env_;
    CItemQueries items_;
    CRecordsActions actions_;
    CHistoryJournal journal_;
    CFailedItems failed_;
    bool open_ = false;
};

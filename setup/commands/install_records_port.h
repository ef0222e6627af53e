// What the command interpreter needs from the item list and the install
// records: the commands that work on them, the questions the end of a run
// asks and the history entries the handlers add. The application plugs in
// the item list's implementation; until then CNoInstallRecords answers as
// a run in which nothing has been installed.
#pragma once

#include "commands/command_record.h"

#include <string>

class CLog;

class CInstallRecordsPort {
public:
    virtual ~CInstallRecordsPort() = default;

    virtual bool WriteItemInfo(const CommandRecord& record) = 0;  // CT_WRITE_ITEM_INFO
    virtual bool InstallUpdate(const CommandRecord& record) = 0;  // CT_INSTALL_UPDATE
    virtual bool DeleteAll(const CommandRecord& record) = 0;      // CT_DELETE_ALL

    // The number of items loaded from the data file (CT_CHECK_ITEM).
    virtual int LoadedItemCount() const = 0;
    // Whether installed items remain after an uninstall (end commands).
    virtual bool HasInstalledItems() const = 0;
    // Whether an installation worth keeping remains at the end of the run.
    virtual bool HasRemovableInstall() const = 0;

    // The one end of a run (CT_APP_TERMINATE, a confirmed cancel, the end
    // of a silent run, a stop signal): the run's journal joins the
    // installation's; a cancelled run takes back what it installed; when
    // no installation worth keeping remains, everything the journal
    // records is undone. Ending a run twice does nothing the second time.
    virtual void EndRun(bool cancelled) = 0;

    // Records a created shortcut for removal at uninstall.
    virtual void AddShortcutHistory(const std::string& linkPath) = 0;
};

class CNoInstallRecords : public CInstallRecordsPort {
public:
    explicit CNoInstallRecords(CLog& log) : log_(log) {}

    bool WriteItemInfo(const CommandRecord& record) override { return Unavailable(record); }
    bool InstallUpdate(const CommandRecord& record) override { return Unavailable(record); }
    bool DeleteAll(const CommandRecord& record) override { return Unavailable(record); }
    int LoadedItemCount() const override { return 0; }
    bool HasInstalledItems() const override { return false; }
    // Keeps the installed records: nothing here knows what they hold.
    bool HasRemovableInstall() const override { return true; }
    void EndRun(bool) override {}
    void AddShortcutHistory(const std::string&) override {}

private:
    bool Unavailable(const CommandRecord& record);

    CLog& log_;
};

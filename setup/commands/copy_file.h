// The file copy and delete engine behind CT_COPY_FILE and CT_DELETE_FILE,
// and the copy list: the copy jobs that item preparation writes under the
// installing key ("<installing>\CopyFiles\<section>") and that the copy
// page, or a silent run, works off later.
//
// Threads: the command handlers run on the wizard thread. The copy page's
// worker builds a CCopyFile of its own and shares with the wizard thread
// only the cancel state; what it shows goes through CCopyProgress.
#pragma once

#include "commands/command_record.h"
#include "commands/copy_journal.h"
#include "records/history_journal.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CInstallEnv;

// One file to copy from the copy list.
struct CopyJob {
    static constexpr size_t kTextSize = 260;  // each text holds at most 259 characters

    std::string source;
    std::string destination;
    std::string description;  // shown on the copy page while this job runs; may be empty
    bool saveHistory = false;
};

// What a copy with progress shows; the copy page implements it on top of
// its messages (WM_PROGRESS_STEP, WM_COPY_TEXT, WM_COPY_DONE), which it
// must handle before the call returns, except Done.
class CCopyProgress {
public:
    virtual ~CCopyProgress() = default;
    virtual void Start(size_t jobCount) = 0;
    virtual void ShowDescription(const std::string& description) = 0;
    virtual void ShowFile(const std::string& destination) = 0;
    // One step forward; backwards once the copy is cancelled.
    virtual void Step() = 0;
    virtual void Done(bool cancelled) = 0;
};

// The cancel state of a copy with progress, written by the wizard thread.
enum CopyCancelState : int { kCopyRunning = 0, kCopyAsking = 1, kCopyCancelled = 2 };

class CCopyFile {
public:
    explicit CCopyFile(CInstallEnv& env);
    CCopyFile(const CCopyFile&) = delete;
    CCopyFile& operator=(const CCopyFile&) = delete;

    // Param1 names a copy section of the command file: lines
    // "FILE = source, destination[, n[, n]]" and
    // "DIRECTORY = source, destination[, descend[, record]]". False for an
    // empty Param1 or a section that cannot be read, and when the copy
    // stopped: the journal refused an entry or the run was cancelled.
    bool CopyFileCommand(const CommandRecord& record);  // CT_COPY_FILE
    // Param1 names a delete section: lines "FILE = path" and
    // "DIRECTORY = path" (the tree and its empty parents). Stops, failing,
    // when the run is cancelled.
    bool DeleteFileCommand(const CommandRecord& record);  // CT_DELETE_FILE

    // Fill the copy list: every section named in COPY_FILE_INFO, or one
    // section (its platform variant "<name>.<platform key>" when the
    // command file has one).
    bool WriteCopyList();
    bool WriteCopySection(const std::string& name);

    // Reads the copy list below `key` of HKEY_LOCAL_MACHINE into jobs: one
    // per file, directories expanded (with their subdirectories when the
    // entry says CopySubDir). Entries whose source is missing add nothing.
    bool Load(const std::string& key);
    // Loads and copies every job without a page (the silent run). False
    // when the list cannot be loaded, the journal refuses an entry or the
    // run is cancelled: the caller's failure path then rolls back.
    bool CopyAll(const std::string& key);
    // The copy page's worker: loads and copies every job, reporting to
    // `progress`. While `cancel` is kCopyAsking it waits; at kCopyCancelled,
    // when the run is cancelled or when the journal refuses an entry, it
    // stops and, unless an earlier installation is to be kept, deletes the
    // files copied so far (newest first) and undoes the run's history.
    // Returns whether the copy stopped so.
    bool CopyWithProgress(const std::string& key, CCopyProgress& progress,
                          const std::atomic<int>& cancel, bool keepEarlierInstall);

    const std::vector<CopyJob>& Jobs() const { return jobs_; }
    const CHistoryJournal& History() const { return history_; }

private:
    void AddJobs(const std::string& source, const std::string& destination,
                 const std::string& description, bool saveHistory, bool descend);
    // Copy-list files enter the journal this many at a time, each batch
    // one change of the registry store, before they are copied.
    static constexpr size_t kJournalBatch = 64;
    // Journals the jobs [first, end) that record their file; false, with
    // none of them kept, when the journal refuses one.
    bool JournalJobs(CCopyJournal& journal, size_t first, size_t end);
    void WithdrawJobs(CCopyJournal& journal, size_t first, size_t end);
    size_t NextBatchEnd(size_t first) const;
    // Copies job `index`, through its journal entry when it has one.
    bool CopyJobFile(CCopyJournal& journal, size_t index);
    // Whether the run is cancelled; logs it for `what`.
    bool Cancelled(const char* what) const;
    // Returns whether the section goes on.
    using LineHandler = std::function<bool(const std::string& type, const std::string& arguments)>;
    // Hands every "TYPE = arguments" line of a command section that applies
    // to this system to `handle` until it answers false; false for an
    // empty name, a section that cannot be read or a handler that stopped.
    bool ForEachSectionLine(const std::string& section, const LineHandler& handle);
    bool CopyLine(CCopyJournal& journal, const std::string& type, const std::string& arguments);

    CInstallEnv& env_;
    CHistoryJournal history_;
    std::vector<CopyJob> jobs_;
    // The journal entry of each job of the batch being copied.
    std::vector<std::optional<JournaledCopy>> journaled_;
    std::string key_;
};

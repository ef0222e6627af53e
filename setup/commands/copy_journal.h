// The journal side of the copy engine: every file a journaled copy writes
// is entered in the install history before it is written, and a file that
// stood there before and that the product did not put there is kept as a
// backup, so that undoing the run puts it back.
//
// A copy whose entry cannot be written (the registry store is busy past
// its timeout, say) is not made: Journal fails with a log line, Refused()
// says so from then on, and the caller fails its command so that the run's
// failure path rolls back what was done.
//
// One lives for one copy command, copy list or primitive call: the first
// file that exists already loads what the product's journal holds about
// files, and that knowledge is kept up to date with the copy's own entries.
#pragma once

#include "records/history_journal.h"
#include "records/journaled_files.h"

#include <string>

// One copy as the journal holds it, before it is made.
struct JournaledCopy {
    std::string source;
    std::string destination;
    HistoryKind kind = HistoryKind::File;
    std::string entry;  // the entry's text as recorded
    // Where the file that stands at the destination goes before the copy;
    // empty when there is none to keep.
    std::string backup;
    // Whether the entry made the destination known to the journal.
    bool firstEntry = false;
};

class CCopyJournal {
public:
    explicit CCopyJournal(const CHistoryJournal& history) : history_(history), files_(history) {}

    const CHistoryJournal& History() const { return history_; }
    bool Refused() const { return refused_; }

    // Enters the copy of `source` over `destination` in the journal: a new
    // file as a file; a file the product put there before as a file again,
    // or, when that one itself replaced an older file, as a replacement
    // keeping the older file's backup; any other file as a replacement with
    // a fresh backup (named here, made by Copy as the old file moves there).
    bool Journal(const std::string& source, const std::string& destination, JournaledCopy& copy);
    // Makes a journaled copy. When it fails, the file that stood there is
    // back in its place and the entry is taken back.
    bool Copy(const JournaledCopy& copy);
    // Takes back the entry of a copy that will not be made.
    void Withdraw(const JournaledCopy& copy);

    // Journal and Copy in one.
    bool CopyFile(const std::string& source, const std::string& destination);

    // Creates every missing directory of `path` below its drive's top,
    // each entered in the journal first; directories that exist already
    // are fine and are not entered.
    bool CreateDirectoryPath(const std::string& path);

private:
    bool JournalFile(JournaledCopy& copy);
    bool JournalReplacement(JournaledCopy& copy, const std::string& backup);
    // A name for the backup in the backup folder.
    bool ChooseBackup(const std::string& destination, std::string& backup);
    bool Refuse(const std::string& destination);

    const CHistoryJournal& history_;
    CJournaledFiles files_;
    bool refused_ = false;
};

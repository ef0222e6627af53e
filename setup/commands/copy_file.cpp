/*
 * Copies and deletes the files named in command-file sections, and works through a longer copy
 * list kept in the registry. Section commands go line by line through ForEachSectionLine. For the
 * list, WriteCopyList stores profile sections as registry subkeys, Load turns such subkeys into
 * jobs_, and CopyAll or CopyWithProgress copies them in batches. JournalJobs enters a whole batch
 * in the install history before its first file is copied, and WithdrawJobs takes back what was not
 * copied. journaled_ runs parallel to jobs_, so Load must fill both before any copying.
 */
#include "commands/copy_file.h"

#include "commands/file_primitives.h"
#include "commands/file_system.h"
#include "commands/section_filter.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "machine/cancel.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/reg_key.h"
#include "machine/registry_transaction.h"
#include "profile/text.h"
#include "registry/registry.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// Time between two looks at a cancel question that is still open.
constexpr auto kCancelQuestionPoll = std::chrono::milliseconds(500);

// Numbers in copy lines are decimal; text that is no number reads as 0.
long DecimalNumber(std::string_view text)
{
    // The string copy gives strtol the closing NUL that a string_view need not have. Reading stops
    // at the first character that is no digit, so "12 x" is 12.
    return std::strtol(std::string(text).c_str(), nullptr, 10);
}

// Empty fields are kept, unlike in SplitPieces, because callers address fields by position: "a,,0"
// gives "a", "" and "0". An empty text gives one empty field.
std::vector<std::string> SplitFields(std::string_view text)
{
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t end = text.find(',', start);
        fields.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

std::string PathField(const std::vector<std::string>& fields, size_t index)
{
    return index < fields.size() ? std::string(profile_text::Trim(fields[index], " \t\"", " \t\"")) : std::string();
}

// A flag field: missing means on, present means its number is not 0.
bool FlagField(const std::vector<std::string>& fields, size_t index)
{
    // A field that is present but empty is off: "a,b," has an empty third field, which reads as 0,
    // while "a,b" has no third field and is on.
    return index >= fields.size() || DecimalNumber(fields[index]) != 0;
}

// Splits a section line "TYPE = arguments" at its first "=".
bool SplitLine(const std::string& line, std::string& type, std::string& arguments)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    type = std::string(profile_text::TrimBlanks(std::string_view(line).substr(0, equals)));
    arguments = std::string(profile_text::Trim(std::string_view(line).substr(equals + 1), " ", " "));
    return true;
}

std::string RegistryText(const std::string& key, const char* name)
{
    std::string text(4096, '\0');
    if (CRegistry::GetValue(key.c_str(), name, text.data(), HKEY_LOCAL_MACHINE,
                            static_cast<uint32_t>(text.size())) != 0)
        return {};
    // If the buffer holds no NUL, find gives npos and the minimum falls back to the size limit of
    // a job text.
    text.resize(std::min(text.find('\0'), CopyJob::kTextSize - 1));
    return text;
}

uint32_t RegistryNumber(const std::string& key, const char* name)
{
    uint32_t value = 0;
    if (CRegistry::GetValue(key.c_str(), name, &value, HKEY_LOCAL_MACHINE, 0) != 0)
        return 0;
    return value;
}

}  // namespace

CCopyFile::CCopyFile(CInstallEnv& env)
    : env_(env),
      history_(env.RegistryKeys(), env.SystemDirs(), env.Log(),
               CFileUndoOps{DeleteOneFile,
                            [](const std::string& path) { return DeleteDirectory(path, false); },
                            {}})
{
}

// False for an empty name, an unreadable section or a handler that returns false, which also ends
// the loop. A section not meant for this system counts as done, and lines without "=" are passed
// over.
bool CCopyFile::ForEachSectionLine(const std::string& section, const LineHandler& handle)
{
    if (section.empty())
        return false;
    if (!IsSectionForThisSystem(env_, section))
        return true;
    std::vector<std::string> lines;
    if (!env_.CommandProfile().GetKeyList(section.c_str(), lines))
        return false;
    machine::InUseSnapshot inUse;
    for (const std::string& line : lines) {
        std::string type;
        std::string arguments;
        if (SplitLine(line, type, arguments) && !handle(type, arguments))
            return false;
    }
    return true;
}

bool CCopyFile::Cancelled(const char* what) const
{
    if (!machine::CancelRequested())
        return false;
    env_.Log().Write("%s stopped: the run is cancelled", what);
    return true;
}

bool CCopyFile::CopyFileCommand(const CommandRecord& record)
{
    // One journal serves the whole section, so a refusal on one line is seen by the test that
    // closes CopyLine and stops the lines after it.
    CCopyJournal journal(history_);
    return ForEachSectionLine(record.params[0], [this, &journal](const std::string& type, const std::string& arguments) {
        return CopyLine(journal, type, arguments);
    });
}

bool CCopyFile::CopyLine(CCopyJournal& journal, const std::string& type, const std::string& arguments)
{
    const std::vector<std::string> fields = SplitFields(arguments);
    const std::string source = PathField(fields, 0);
    const std::string destination = PathField(fields, 1);
    if (profile_text::EqualNoCase(type, "FILE")) {
        // Both flags must be on for a journaled copy: "FILE = a, b" is journaled, "FILE = a, b, 1,
        // 0" is not. On a DIRECTORY line the fourth field alone decides this.
        const bool record = FlagField(fields, 2) && FlagField(fields, 3);
        if (!(record ? CopyOneFile(source, destination, journal) : CopyOneFile(source, destination, nullptr)) &&
            !source.empty() && !file_system::Exists(source))
            env_.Log().Write("Copy source not found: %s", source.c_str());
    } else if (profile_text::EqualNoCase(type, "DIRECTORY")) {
        // The destination is checked before copying starts, since a copy placed inside its own
        // source would meet its own output among the files to copy.
        if (!file_system::IsDirectory(source))
            env_.Log().Write("Copy source not found: %s", source.c_str());
        else if (IsInsideDirectory(destination, source))
            env_.Log().Write("Copy refused: %s lies inside its source %s", destination.c_str(), source.c_str());
        else if (FlagField(fields, 3))
            CopyDirectory(source, destination, FlagField(fields, 2), journal);
        else
            CopyDirectory(source, destination, FlagField(fields, 2), nullptr);
    }
    // A file that fails to copy does not stop the section; only a refusal by the journal or a
    // cancelled run does.
    return !journal.Refused() && !Cancelled("Copy section");
}

bool CCopyFile::DeleteFileCommand(const CommandRecord& record)
{
    return ForEachSectionLine(record.params[0], [this](const std::string& line, const std::string& target) {
        if (Cancelled("Delete section"))
            return false;
        // The type is matched by substring, with FILE tried first, so "DELETE_FILE" works like
        // "FILE". The text after "=" is one target and is not split at commas. Failed deletions do
        // not stop the section.
        const std::string type = UpperCase(line);
        if (type.find("FILE") != std::string::npos)
            DeleteOneFile(target);
        else if (type.find("DIRECTORY") != std::string::npos)
            DeleteDirectory(target, true);
        return true;
    });
}

// False only when the COPY_FILE_INFO list cannot be read. A section that could not be fully
// written neither stops the others nor changes the result.
bool CCopyFile::WriteCopyList()
{
    std::vector<std::string> names;
    if (!env_.CommandProfile().GetKeyList("COPY_FILE_INFO", names))
        return false;
    for (const std::string& name : names)
        WriteCopySection(name);
    return true;
}

bool CCopyFile::WriteCopySection(const std::string& name)
{
    std::string section(profile_text::TrimBlanks(name));
    const CProfileFile& profile = env_.CommandProfile();
    // A section for the present system replaces the plain one: with name A and osDefine B, "A.B"
    // is used if it exists, and it also names the registry subkey.
    const std::string variant = section + "." + env_.Paths().osDefine;
    if (profile.HasSection(variant))
        section = variant;
    const std::string key = env_.RegistryKeys().installing + "\\CopyFiles\\" + section;

    // Later values are still written after one write fails; the result is true only if no write
    // failed. A text missing from the profile is no failure.
    bool written = true;
    const auto writeText = [&](const char* profileKey, const char* valueName) {
        std::string text;
        if (profile.GetString(section.c_str(), profileKey, text))
            written &= CRegistry::SetValue(key.c_str(), valueName, text.c_str(), HKEY_LOCAL_MACHINE) == 0;
    };
    writeText("DESCRIPTION", "Description");
    writeText("SOURCE", "Src");
    writeText("DESTINATION", "Dest");
    DWORD number = 0;
    if (profile.GetNumber(section.c_str(), "COPY_SUBDIR", number))
        written &= CRegistry::SetValue(key.c_str(), "CopySubDir", number, HKEY_LOCAL_MACHINE) == 0;
    // Delete is written even without a DELETE key, with 1 as the preset. Load takes a nonzero
    // Delete as saveHistory, so listed files are journaled unless the profile says 0.
    number = 1;
    profile.GetNumber(section.c_str(), "DELETE", number);
    written &= CRegistry::SetValue(key.c_str(), "Delete", number, HKEY_LOCAL_MACHINE) == 0;
    return written;
}

// The old jobs are dropped first, so a key that cannot be opened leaves an empty list. Entries
// whose source does not exist at this moment are passed over.
bool CCopyFile::Load(const std::string& key)
{
    jobs_.clear();
    key_ = key;
    machine::RegKey list;
    if (list.Open(HKEY_LOCAL_MACHINE, key.c_str()) != 0)
        return false;
    for (const std::string& name : list.SubkeyNames()) {
        const std::string entry = key + "\\" + name;
        const std::string source = RegistryText(entry, "Src");
        if (source.empty() || !file_system::Exists(source))
            continue;
        AddJobs(source, RegistryText(entry, "Dest"), RegistryText(entry, "Description"),
                RegistryNumber(entry, "Delete") != 0, RegistryNumber(entry, "CopySubDir") != 0);
    }
    // Must come after the last AddJobs: the batch methods index journaled_ by job number and need
    // one slot per job.
    journaled_.assign(jobs_.size(), std::nullopt);
    return true;
}

// Flattens a directory into one job per file, which gives the progress display its total; a
// directory without files adds none. With x.txt inside, "C:\a\" to "C:\b" becomes "C:\a\x.txt" to
// "C:\b\x.txt".
void CCopyFile::AddJobs(const std::string& source, const std::string& destination,
                        const std::string& description, bool saveHistory, bool descend)
{
    if (!file_system::IsDirectory(source)) {
        jobs_.push_back({source, destination, description, saveHistory});
        return;
    }
    if (IsInsideDirectory(destination, source)) {
        env_.Log().Write("Copy refused: %s lies inside its source %s", destination.c_str(), source.c_str());
        return;
    }
    std::vector<file_system::DirectoryEntry> entries;
    file_system::ListDirectory(source, entries);
    const std::string from = WithoutTrailingSeparator(source);
    const std::string to = WithoutTrailingSeparator(destination);
    for (const auto& entry : entries) {
        if (!entry.isDirectory)
            jobs_.push_back({from + "\\" + entry.name, to + "\\" + entry.name, description, saveHistory});
        else if (descend)
            AddJobs(from + "\\" + entry.name, to + "\\" + entry.name, description, saveHistory, descend);
    }
}

// Journals the jobs from first up to but not including end, all or none. After a refusal or a
// failed commit the entries already made are withdrawn, and the callers copy nothing of that
// batch.
bool CCopyFile::JournalJobs(CCopyJournal& journal, size_t first, size_t end)
{
    machine::RegistryTransaction transaction;
    for (size_t i = first; i < end; ++i) {
        const CopyJob& job = jobs_[i];
        journaled_[i].reset();
        // Jobs skipped here keep an empty slot, which makes CopyJobFile copy them without the
        // journal.
        if (!job.saveHistory || job.source.empty() || job.destination.empty() ||
            profile_text::EqualNoCase(job.source, job.destination))
            continue;
        if (!journal.Journal(job.source, job.destination, journaled_[i].emplace())) {
            // The slot was created for Journal to fill; emptying it keeps WithdrawJobs to entries
            // that were really made.
            journaled_[i].reset();
            WithdrawJobs(journal, first, end);
            return false;
        }
    }
    if (transaction.Commit() == machine::kSuccess)
        return true;
    env_.Log().Write("Cannot record the copy list's files in the install history: not copied");
    WithdrawJobs(journal, first, end);
    return false;
}

// Empties each slot as it withdraws it, so a repeated call does nothing. Slots of copied files
// stay filled, so first must be the first job not yet copied.
void CCopyFile::WithdrawJobs(CCopyJournal& journal, size_t first, size_t end)
{
    for (size_t i = first; i < end && i < journaled_.size(); ++i)
        if (journaled_[i])
            journal.Withdraw(*std::exchange(journaled_[i], std::nullopt));
}

// If a batch held 100 jobs, a list of 250 would have its batches end at 100, 200 and 250.
size_t CCopyFile::NextBatchEnd(size_t first) const
{
    return std::min(jobs_.size(), first + kJournalBatch);
}

bool CCopyFile::CopyJobFile(CCopyJournal& journal, size_t index)
{
    const CopyJob& job = jobs_[index];
    const bool copied = journaled_[index] ? journal.Copy(*journaled_[index])
                                          : CopyOneFile(job.source, job.destination, nullptr);
    if (copied)
        return true;
    if (!job.source.empty() && !file_system::Exists(job.source))
        env_.Log().Write("Copy source not found: %s", job.source.c_str());
    return false;
}

// False when the list cannot be loaded, a batch cannot be journaled or the run is cancelled. Files
// copied before that stay in place, and one failed file does not stop the rest.
bool CCopyFile::CopyAll(const std::string& key)
{
    if (!Load(key)) {
        env_.Log().Write("Copy file Initial fail!!");
        return false;
    }
    machine::InUseSnapshot inUse;
    CCopyJournal journal(history_);
    for (size_t first = 0; first < jobs_.size(); first = NextBatchEnd(first)) {
        if (!JournalJobs(journal, first, NextBatchEnd(first)))
            return false;
        for (size_t i = first; i < NextBatchEnd(first); ++i) {
            if (Cancelled("Copy")) {
                WithdrawJobs(journal, i, NextBatchEnd(first));
                return false;
            }
            CopyJobFile(journal, i);
        }
    }
    return true;
}

bool CCopyFile::CopyWithProgress(const std::string& key, CCopyProgress& progress,
                                 const std::atomic<int>& cancel, bool keepEarlierInstall)
{
    if (!Load(key)) {
        progress.Done(false);
        return false;
    }
    progress.Start(jobs_.size());
    machine::InUseSnapshot inUse;
    CCopyJournal journal(history_);
    size_t done = 0;
    size_t batchEnd = 0;
    bool stopped = false;
    std::string description;
    for (; done < jobs_.size(); ++done) {
        // No new file is started while the question is open. Cancelling the whole run also ends
        // the wait, even if nobody answers.
        while (cancel.load() == kCopyAsking && !machine::CancelRequested())
            std::this_thread::sleep_for(kCancelQuestionPoll);
        if (cancel.load() == kCopyCancelled || Cancelled("Copy")) {
            // Files journaled but never copied leave the journal: one that
            // was there before is not this run's to remove.
            WithdrawJobs(journal, done, batchEnd);
            stopped = true;
            break;
        }
        // Placed after the cancel test so that a cancelled run journals no further batch. It also
        // holds for job 0, because batchEnd starts at 0.
        if (done == batchEnd) {
            batchEnd = NextBatchEnd(done);
            if (!JournalJobs(journal, done, batchEnd)) {
                stopped = true;
                break;
            }
        }
        const CopyJob& job = jobs_[done];
        if (!profile_text::EqualNoCase(job.description, description)) {
            description = job.description;
            progress.ShowDescription(description);
        }
        progress.ShowFile(job.destination);
        CopyJobFile(journal, done);
        progress.Step();
    }
    if (stopped) {
        // done is the number of jobs already handled, so this goes from the last of them back to
        // the first. It wraps around when the loop ends and must not be used afterwards.
        while (done-- > 0) {
            progress.ShowFile(jobs_[done].destination);
            if (!keepEarlierInstall)
                DeleteOneFile(jobs_[done].destination);
            progress.Step();
        }
        // The history is undone once, after the loop. With keepEarlierInstall set, neither step
        // removes anything and the loop only moves the display.
        if (!keepEarlierInstall)
            history_.UndoHistory(env_.RegistryKeys().installingHistory);
    }
    progress.Done(stopped);
    return stopped;
}

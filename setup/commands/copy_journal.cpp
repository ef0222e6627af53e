#include "commands/copy_journal.h"

#include "commands/file_primitives.h"
#include "commands/file_system.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "records/file_digest.h"

#include <vector>

namespace {

// Where the files the installer writes over wait until their entry is
// undone or discarded: in the Windows directory, outside every folder of
// a product and of the users, so that no removal of those takes a backup
// along. The journal records the folder when it makes it, so the last
// undo removes it again.
std::string BackupFolder() { return machine::WindowsDirectory() + "\\Installer Backup"; }

std::string NameOf(const std::string& path)
{
    const size_t separator = path.rfind('\\');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string ParentOf(const std::string& path)
{
    const size_t separator = path.rfind('\\');
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The levels of `path` that do not exist yet, outermost first, never a
// drive's top.
std::vector<std::string> MissingLevels(const std::string& path)
{
    std::vector<std::string> missing;
    for (std::string level = WithoutTrailingSeparator(path);
         !ParentOf(level).empty() && !file_system::IsDirectory(level); level = ParentOf(level))
        missing.insert(missing.begin(), level);
    return missing;
}

}  // namespace

bool CCopyJournal::Journal(const std::string& source, const std::string& destination, JournaledCopy& copy)
{
    copy = JournaledCopy();
    copy.source = source;
    copy.destination = destination;
    if (!file_system::Exists(destination) || file_system::IsDirectory(destination)) {
        copy.firstEntry = true;
        return JournalFile(copy);
    }
    const CJournaledFiles::Entry* known = files_.Find(destination);
    if (known == nullptr) {
        copy.firstEntry = true;
        // The backup's name is journaled before its file exists (the old
        // file moves there in Copy, once the entry is committed): a run
        // killed in between leaves nothing that no entry names.
        return ChooseBackup(destination, copy.backup) && JournalReplacement(copy, copy.backup);
    }
    if (known->backup.empty())
        return JournalFile(copy);
    const std::string originalBackup = known->backup;
    return JournalReplacement(copy, originalBackup);
}

bool CCopyJournal::JournalFile(JournaledCopy& copy)
{
    copy.kind = HistoryKind::File;
    copy.entry = copy.destination;
    if (!history_.AddHistoryEntry(copy.entry, copy.kind))
        return Refuse(copy.destination);
    if (copy.firstEntry)
        files_.Add(copy.destination, {});
    return true;
}

bool CCopyJournal::JournalReplacement(JournaledCopy& copy, const std::string& backup)
{
    copy.kind = HistoryKind::ReplacedFile;
    if (!history_.RecordReplacedFile(copy.destination, backup, FileDigest(copy.source), copy.entry))
        return Refuse(copy.destination);
    if (copy.firstEntry)
        files_.Add(copy.destination, {backup});
    return true;
}

bool CCopyJournal::ChooseBackup(const std::string& destination, std::string& backup)
{
    backup = machine::UnpredictableFileName(BackupFolder(), NameOf(destination));
    return true;
}


bool CCopyJournal::Refuse(const std::string& destination)
{
    history_.Log().Write("Cannot record %s in the install history: not copied", destination.c_str());
    refused_ = true;
    return false;
}

bool CCopyJournal::Copy(const JournaledCopy& copy)
{
    // The backup folder is made here, outside any batch of entries, so its
    // own entry is committed before it exists. Never over a file of the
    // backup's name: that name is ours alone.
    if (!copy.backup.empty() && (!CreateDirectoryPath(BackupFolder()) ||
                                 machine::MoveFileTo(copy.destination, copy.backup, false) != machine::kSuccess)) {
        history_.Log().Write("Cannot keep a backup of %s: not copied", copy.destination.c_str());
        Withdraw(copy);
        return false;
    }
    if (CopyOverDestination(copy.source, copy.destination, this))
        return true;
    // Where the old file cannot go back now, the entry stays: undoing the
    // run puts it back.
    if (copy.backup.empty() || file_system::MoveFile(copy.backup, copy.destination) == machine::kSuccess)
        Withdraw(copy);
    return false;
}

void CCopyJournal::Withdraw(const JournaledCopy& copy)
{
    history_.WithdrawHistoryEntry(copy.entry, copy.kind);
    if (copy.firstEntry)
        files_.Forget(copy.destination);
}

bool CCopyJournal::CopyFile(const std::string& source, const std::string& destination)
{
    JournaledCopy copy;
    return Journal(source, destination, copy) && Copy(copy);
}

bool CCopyJournal::CreateDirectoryPath(const std::string& path)
{
    if (path.empty())
        return false;
    for (const std::string& level : MissingLevels(path)) {
        if (!history_.AddHistoryEntry(level + "\\", HistoryKind::Directory)) {
            history_.Log().Write("Cannot record %s in the install history: not created", level.c_str());
            refused_ = true;
            return false;
        }
    }
    std::vector<std::string> created;
    return file_system::CreateDirectoryPath(path, created) == machine::kSuccess;
}

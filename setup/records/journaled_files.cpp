#include "records/journaled_files.h"

#include "records/history_journal.h"
#include "records/replaced_entry.h"

const CJournaledFiles::Entry* CJournaledFiles::Find(const std::string& path)
{
    if (!entries_)
        Load();
    const auto found = entries_->find(journal_.FileKey(path));
    return found == entries_->end() ? nullptr : &found->second;
}

void CJournaledFiles::Add(const std::string& path, Entry entry)
{
    // Before the first question the journal itself answers.
    if (entries_)
        (*entries_)[journal_.FileKey(path)] = std::move(entry);
}

void CJournaledFiles::Forget(const std::string& path)
{
    if (entries_)
        entries_->erase(journal_.FileKey(path));
}

void CJournaledFiles::Load()
{
    entries_.emplace();
    for (const std::string& text : journal_.ProductEntries(HistoryKind::File))
        entries_->emplace(journal_.FileKey(text), Entry{});
    // A replacement names the original's backup, which a later copy over
    // the same file keeps: the newest entry of a file wins.
    for (const std::string& text : journal_.ProductEntries(HistoryKind::ReplacedFile))
        if (const std::optional<ReplacedFileEntry> entry = ParseReplacedFile(text))
            (*entries_)[journal_.FileKey(entry->path)] = Entry{entry->backup};
}

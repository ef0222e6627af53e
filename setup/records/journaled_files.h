// What the product's journal holds about files: the copy engine asks it
// before it writes over a file, to tell a file the product put there (in
// this run or an earlier one) from one it must keep a backup of. Loaded
// from both histories at the first question, which only a file that
// exists already raises, and kept up to date with what the caller records
// afterwards.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

class CHistoryJournal;

class CJournaledFiles {
public:
    struct Entry {
        // The backup of the file that stood there before the product's
        // copy; empty for a file the product put where there was none.
        std::string backup;
    };

    explicit CJournaledFiles(const CHistoryJournal& journal) : journal_(journal) {}

    // Null when the journal holds nothing for `path`.
    const Entry* Find(const std::string& path);
    // What the caller has just recorded, or taken back, for `path`.
    void Add(const std::string& path, Entry entry);
    void Forget(const std::string& path);

private:
    void Load();

    const CHistoryJournal& journal_;
    // By the journal's key of the path (CHistoryJournal::FileKey).
    std::optional<std::unordered_map<std::string, Entry>> entries_;
};

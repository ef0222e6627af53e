// A picture of everything a machine root holds, for comparing a root before
// and after a run byte for byte: every file with its contents and mode,
// every folder and link, every registry key and value (the spooler's
// printers, drivers and ports among them: the local spooler keeps them in
// the registry store).
//
// Left out, because they are no state of the machine: the run logs in the
// temporary folder (every run writes one), the lock files of the root's
// named mutexes (empty files that stand for a mutex; removing one while a
// waiter has it open would split the mutex in two), and the registry
// store's own files, whose bytes hold free pages and write-ahead log frames;
// the store is compared by its logical content instead.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct RootEntry {
    char kind = 'f';  // 'f' file, 'd' folder, 'l' symbolic link, 'o' other
    unsigned mode = 0;
    std::string content;  // a file's bytes, a link's target

    bool operator==(const RootEntry&) const = default;
};

struct RootPicture {
    // Paths relative to the root, with "/" between their parts.
    std::map<std::string, RootEntry> entries;
    // Every key ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), with "" as its text,
    // and every value ("<key> : <name>"), with its type and data as text.
    std::map<std::string, std::string> registry;
    // Why the store could not be read, if it could not.
    std::string storeError;

    bool operator==(const RootPicture&) const = default;
};

RootPicture TakePicture(const std::filesystem::path& root);

// One line per difference, in words: what `after` holds that `before`
// did not, what it lost, and what changed and how.
std::vector<std::string> Differences(const RootPicture& before, const RootPicture& after);

// The lines, at most `limit` of them, each indented, and how many more
// there were.
std::string Listed(const std::vector<std::string>& lines, size_t limit = 30);

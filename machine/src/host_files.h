// File work on host paths and open directories, below the Windows-form
// services of files.h: the checks and steps those services share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "unique_fd.h"

#include <sys/stat.h>

namespace machine::detail {

// Reads a whole regular file (see ReadWholeFile for the rules). Returns a
// Windows error number.
uint32_t ReadHostFile(const std::filesystem::path& host, std::string& out);

// The number of random letters in the name CreateUniqueFileAt makes.
inline constexpr size_t kRandomLetters = 10;

// kRandomLetters letters and digits from the kernel's random source.
std::string RandomLetters();

// Creates a new file with an unpredictable name "<prefix><random><suffix>"
// in the open directory `dirFd` (mode 0600, never over an existing entry or
// through a symbolic link). Returns a Windows error number.
uint32_t CreateUniqueFileAt(int dirFd, std::string_view prefix, std::string& name, UniqueFd& file,
                            std::string_view suffix = {});

// Replaces the entry `name` of `dirFd` with `content` through a temporary
// file and a rename, flushed to disk with the directory, so a crash leaves
// either the old or the new file. The new file keeps the old one's mode
// (`newFileMode` when there was none).
uint32_t ReplaceContentAt(int dirFd, const std::string& name, std::string_view content,
                          mode_t newFileMode = 0644);

// Writes all of `data` to `fd`. Returns a Windows error number.
uint32_t WriteAll(int fd, std::string_view data);

// What identifies one version of a file: state read from a file is read
// again only when its version has changed.
struct HostFileVersion {
    bool present = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const HostFileVersion& other) const
    {
        return present == other.present && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

HostFileVersion VersionOfHostFile(const std::filesystem::path& host);

// The Windows error number for errno now.
uint32_t LastError();

}  // namespace machine::detail

// The file services the copy and delete engine takes from the machine
// layer, in Windows terms: Windows-form paths in, Windows error numbers
// out. Every write goes through the machine's write gate, so a path that
// leads out of drive C: (or the writable drives) is refused with 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace file_system {

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

// Copies a file over `destination` through a temporary name beside it and a
// rename, so the destination is never seen half-written: 3 when the
// destination's directory is missing, 5 when it is read-only, 32 when it
// is in use (open for writing, or a running program).
uint32_t CopyFile(std::string_view source, std::string_view destination);

// Moves a file, replacing what is at `to`.
uint32_t MoveFile(std::string_view from, std::string_view to);

// 32 when the file is in use.
uint32_t DeleteFile(std::string_view path);

// Removes the temporary files of copies to `path` that a killed run cut
// short.
uint32_t RemoveUnfinishedCopies(std::string_view path);

// Clears the read-only state of a file ("normal" attributes).
uint32_t SetNormalAttributes(std::string_view path);
bool IsReadOnly(std::string_view path);

// Creates every missing directory of `path` below its drive's top;
// `created` receives the levels really created, outermost first.
uint32_t CreateDirectoryPath(std::string_view path, std::vector<std::string>& created);
uint32_t RemoveEmptyDirectory(std::string_view path);

bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);

// The entries of a directory, "." and ".." left out, in name order without
// regard to case (the order the installer's home file system lists them).
// A symbolic link counts as a file, so a walk never follows one.
uint32_t ListDirectory(std::string_view path, std::vector<DirectoryEntry>& entries);

// Creates an empty file with an unpredictable name "<prefix>…" in
// `directory` and returns its Windows-form path. Only the first three
// characters of the prefix are used.
uint32_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& path);

// Enters the deletion of a file in the machine's list of operations that
// are carried out at its next start.
uint32_t DeleteAtNextStart(std::string_view path);

}  // namespace file_system

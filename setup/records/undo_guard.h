// What undoing a file or directory may touch. Undo replays entries read
// from the registry, which another program may have written or damaged,
// so every path is checked before anything is removed: only below drive C:
// of the machine root, never a drive's top, never one of the system's own
// directories and never a directory that holds one of them.
#pragma once

#include "env/env_records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The machine's file services that undo needs, in Windows terms. The
// application plugs in the copy engine's primitives; an empty slot leaves
// the files where they are.
struct CFileUndoOps {
    // Deletes a file (one in use goes at the machine's next start); true
    // also when there was no such file.
    std::function<bool(const std::string& path)> deleteOneFile;
    // Deletes a directory with everything in it; true when it is gone,
    // also when there was none.
    std::function<bool(const std::string& path)> deleteTree;
    // The system's removal of an installed INF file by its name (with the
    // force flag): 0 or a Windows error. Empty where the system has none.
    std::function<uint32_t(const std::string& name)> uninstallOemInf;
};

// The guard reads the system directories each time it is asked: it is
// made with the environment, before the environment has read them.
class CUndoGuard {
public:
    explicit CUndoGuard(const CSystemDirs& dirs) : dirs_(dirs) {}

    // A file below drive C: of the machine root.
    bool MayDeleteFile(const std::string& path) const;
    // A directory below drive C: that is none of the protected ones and
    // holds none of them.
    bool MayRemoveDirectory(const std::string& path) const;

    // Removes `directory` and then each parent while it is empty and may
    // be removed; stops at a drive's top.
    void RemoveEmptyDirectories(std::string directory) const;

private:
    std::vector<std::filesystem::path> ProtectedDirectories() const;

    const CSystemDirs& dirs_;
};

// The path without trailing backslashes (a drive's top keeps its own).
std::string WithoutTrailingBackslash(std::string path);

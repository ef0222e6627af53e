// Another process holding the write lock of a root's registry store (the
// program hold_store_lock), for the tests of a run that meets it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>

class StoreLock {
public:
    // Starts the holder on `root`'s store; it holds the lock `duration`
    // from the moment it gets it.
    StoreLock(const std::filesystem::path& root, std::chrono::seconds duration);
    // Waits for the holder to let go and end.
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // True once the holder holds the lock; waits for that at most `limit`.
    bool WaitHeld(std::chrono::milliseconds limit);

private:
    pid_t holder_ = -1;
    int output_ = -1;
    bool held_ = false;
};

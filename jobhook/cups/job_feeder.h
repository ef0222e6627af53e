// Pushes a job stream from a file descriptor into the hook.
#pragma once

#include <cstdint>

namespace jobhook {

enum class FeedResult {
    Done,       // the input ended
    Cancelled,  // SIGTERM arrived
    ReadFailed, // errno tells why
    Refused,    // the hook took not even one byte: a block too large for its buffer
};

struct FeedOutcome {
    FeedResult result;
    uint64_t bytesRead;
    int error;  // errno of a failed read
};

// Reads `inputFd` to its end and hands it to DrvSplWritePrinter as it
// arrives; a regular file is mapped instead of read. `signalFd` (a signalfd
// for SIGTERM) ends the feed early.
FeedOutcome FeedJob(void* job, int inputFd, int signalFd);

// Whether `address` lies in the mapped job file: a fault there means the file
// was cut short while it was being printed. Safe in a signal handler.
bool InsideMappedInput(const void* address);

}  // namespace jobhook

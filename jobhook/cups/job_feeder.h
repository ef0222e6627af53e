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

// Reads `inputFd` to its end and hands each chunk to DrvSplWritePrinter as it
// arrives. `signalFd` (a signalfd for SIGTERM) ends the feed early.
FeedOutcome FeedJob(void* job, int inputFd, int signalFd);

}  // namespace jobhook

#include "job_feeder.h"

#include "jobhook/jobhook.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace jobhook {
namespace {

constexpr size_t kChunkSize = 128 * 1024;

// The hook takes a write whole or refuses it; a chunk that does not fit
// beside a block still being collected goes in smaller pieces.
bool Hand(void* job, const uint8_t* data, size_t size)
{
    while (size > 0) {
        uint32_t piece = uint32_t(size);
        uint32_t written = 0;
        while (!DrvSplWritePrinter(job, data, piece, &written)) {
            if (piece == 1)
                return false;
            piece = (piece + 1) / 2;
        }
        data += piece;
        size -= piece;
    }
    return true;
}

bool CancelPending(int signalFd, int inputFd)
{
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;  // leave it to the read to report
    }
    return (fds[0].revents & POLLIN) != 0;
}

}  // namespace

FeedOutcome FeedJob(void* job, int inputFd, int signalFd)
{
    std::vector<uint8_t> chunk(kChunkSize);
    FeedOutcome outcome{FeedResult::Done, 0, 0};
    for (;;) {
        if (CancelPending(signalFd, inputFd)) {
            outcome.result = FeedResult::Cancelled;
            return outcome;
        }
        const ssize_t got = read(inputFd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome = {FeedResult::ReadFailed, outcome.bytesRead, errno};
            return outcome;
        }
        if (got == 0)
            return outcome;
        outcome.bytesRead += uint64_t(got);
        if (!Hand(job, chunk.data(), size_t(got))) {
            outcome.result = FeedResult::Refused;
            return outcome;
        }
    }
}

}  // namespace jobhook

#include "job_feeder.h"

#include "jobhook/jobhook.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jobhook {
namespace {

constexpr size_t kStreamBufferSize = 1024 * 1024;
constexpr size_t kPageSize = 4096;
// A pipe holds this much, so the writer on the other end stalls less often.
constexpr int kPipeSize = 1024 * 1024;

// The mapped job file, for the SIGBUS handler: a file cut short under the
// mapping faults there instead of failing a read.
std::atomic<const uint8_t*> g_mappedBegin{nullptr};
std::atomic<const uint8_t*> g_mappedEnd{nullptr};

// The hook takes a write whole or refuses it. Each write is sized to the room
// its stream buffer has left beside a block still being collected, so the
// blocks in it are parsed where they lie; a refused write goes again in
// smaller pieces.
bool Hand(void* job, const uint8_t* data, size_t size)
{
    while (size > 0) {
        JobHookJobInfo info{};
        JobHookGetJobInfo(job, &info);
        const size_t room = kStreamBufferSize - info.bufferedBytes;
        uint32_t piece = uint32_t(size < room ? size : room);
        uint32_t written = 0;
        while (piece == 0 || !DrvSplWritePrinter(job, data, piece, &written)) {
            if (piece <= 1)
                return false;
            piece = (piece + 1) / 2;
        }
        data += piece;
        size -= piece;
    }
    return true;
}

// Waits until the input is readable or SIGTERM arrives (with `wait` false,
// only looks); true when SIGTERM is pending.
bool CancelPending(int signalFd, int inputFd, bool wait)
{
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
    while (poll(fds, wait ? 2 : 1, wait ? -1 : 0) < 0) {
        if (errno != EINTR)
            return false;  // leave it to the read to report
    }
    return (fds[0].revents & POLLIN) != 0;
}

struct Unmap {
    size_t length;
    void operator()(void* address) const
    {
        g_mappedBegin = nullptr;
        g_mappedEnd = nullptr;
        munmap(address, length);
    }
};
using Mapping = std::unique_ptr<void, Unmap>;

// A regular file from its current offset to its present end is mapped, so
// its blocks reach the filter straight from the page cache, uncopied.
// Returns false when the input is no regular file or cannot be mapped; the
// caller then reads it.
bool FeedMapped(void* job, int inputFd, int signalFd, FeedOutcome& outcome)
{
    struct stat status{};
    if (fstat(inputFd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const off_t start = lseek(inputFd, 0, SEEK_CUR);
    if (start < 0 || start >= status.st_size)
        return false;
    const off_t mapStart = start - start % off_t(kPageSize);
    const size_t length = size_t(status.st_size - mapStart);
    void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, inputFd, mapStart);
    if (address == MAP_FAILED)
        return false;
    const Mapping mapping(address, Unmap{length});
    madvise(address, length, MADV_SEQUENTIAL);
    const auto* begin = static_cast<const uint8_t*>(address);
    g_mappedBegin = begin;
    g_mappedEnd = begin + length;

    const uint8_t* data = begin + (start - mapStart);
    const uint8_t* end = begin + length;
    while (data < end) {
        if (CancelPending(signalFd, inputFd, false)) {
            outcome.result = FeedResult::Cancelled;
            return true;
        }
        const size_t piece = size_t(end - data) < kStreamBufferSize ? size_t(end - data) : kStreamBufferSize;
        outcome.bytesRead += piece;
        if (!Hand(job, data, piece)) {
            outcome.result = FeedResult::Refused;
            return true;
        }
        data += piece;
    }
    // Whatever was added to the file meanwhile is read as from a pipe.
    if (lseek(inputFd, status.st_size, SEEK_SET) < 0)
        outcome = {FeedResult::ReadFailed, outcome.bytesRead, errno};
    return true;
}

struct FreeBuffer {
    void operator()(uint8_t* buffer) const { std::free(buffer); }
};

// Reads the input in large blocks into one page-aligned buffer (the kernel
// copies fastest into an aligned one) and hands each block over as it
// arrives.
void FeedRead(void* job, int inputFd, int signalFd, FeedOutcome& outcome)
{
    const std::unique_ptr<uint8_t, FreeBuffer> chunk(
        static_cast<uint8_t*>(std::aligned_alloc(kPageSize, kStreamBufferSize)));
    if (chunk == nullptr) {
        outcome = {FeedResult::ReadFailed, outcome.bytesRead, ENOMEM};
        return;
    }
    (void)fcntl(inputFd, F_SETPIPE_SZ, kPipeSize);  // not a pipe, or not allowed: keeps its size
    for (;;) {
        if (CancelPending(signalFd, inputFd, true)) {
            outcome.result = FeedResult::Cancelled;
            return;
        }
        const ssize_t got = read(inputFd, chunk.get(), kStreamBufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome = {FeedResult::ReadFailed, outcome.bytesRead, errno};
            return;
        }
        if (got == 0)
            return;
        outcome.bytesRead += uint64_t(got);
        if (!Hand(job, chunk.get(), size_t(got))) {
            outcome.result = FeedResult::Refused;
            return;
        }
    }
}

}  // namespace

FeedOutcome FeedJob(void* job, int inputFd, int signalFd)
{
    FeedOutcome outcome{FeedResult::Done, 0, 0};
    if (FeedMapped(job, inputFd, signalFd, outcome) && outcome.result != FeedResult::Done)
        return outcome;
    FeedRead(job, inputFd, signalFd, outcome);
    return outcome;
}

bool InsideMappedInput(const void* address)
{
    const auto* byte = static_cast<const uint8_t*>(address);
    const uint8_t* begin = g_mappedBegin;
    return begin != nullptr && byte >= begin && byte < g_mappedEnd;
}

}  // namespace jobhook

/*
 * Moves bytes at explicit offsets, looping over short transfers, so the descriptor's own file
 * position is neither used nor changed. Whole-file loading opens through open_regular, checks the
 * size against the limit before allocating, then reads from offset 0. Fd owns the descriptor on
 * the way, so early returns close it.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace colorxf {

void Fd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Fd::close_checked()
{
    // Cleared before closing, so the destructor cannot close the same number again, even after a
    // failed close.
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

size_t read_some(int fd, void* buf, size_t n, off_t at)
{
    auto* p = static_cast<uint8_t*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, p + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

bool read_full(int fd, void* buf, size_t n, off_t at) { return read_some(fd, buf, n, at) == n; }

bool write_full(int fd, const void* buf, size_t n, off_t at)
{
    auto* p = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR)
            continue;
        // Earlier parts may already be in the file when this fails.
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

Fd open_regular(const std::string& path, int flags, mode_t mode)
{
    Fd fd(open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
    struct stat st;
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd();
    return fd;
}

bool read_regular_file(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes)
{
    Fd fd = open_regular(path, O_RDONLY);
    struct stat st;
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || static_cast<uint64_t>(st.st_size) > max_bytes)
        return false;
    out.resize(static_cast<size_t>(st.st_size));
    // False if the file shrank after its size was taken.
    return read_some(fd.get(), out.data(), out.size(), 0) == out.size();
}

} // namespace colorxf

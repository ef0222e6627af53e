// Whole reads and writes at a file offset, retried when a signal interrupts
// them, and a descriptor that closes itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace colorxf {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset();
    // Closes now and says whether the close succeeded: the last write
    // errors of some file systems show only here.
    bool close_checked();

private:
    int fd_;
};

// Reads up to n bytes at offset `at`; fewer only at the end of the file or
// on an error. Returns how many it read.
size_t read_some(int fd, void* buf, size_t n, off_t at);
// Reads exactly n bytes at offset `at`.
bool read_full(int fd, void* buf, size_t n, off_t at);
// Writes all n bytes at offset `at`.
bool write_full(int fd, const void* buf, size_t n, off_t at);

// Opens a regular file. Never waits: a FIFO or device is refused instead of
// blocking the caller until some other process opens its other end.
Fd open_regular(const std::string& path, int flags, mode_t mode = 0644);
// Reads a whole regular file of at most max_bytes.
bool read_regular_file(const std::string& path, std::vector<uint8_t>& out, size_t max_bytes);
// Largest file read whole: profiles and the text or raw files added to the
// archive are far smaller.
constexpr size_t kMaxWholeFile = size_t{256} << 20;

} // namespace colorxf

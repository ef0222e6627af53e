// Whole reads and writes at a file offset, retried when a signal interrupts
// them, and a descriptor that closes itself.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace colorxf {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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

} // namespace colorxf

#include "machine/named_mutex.h"

#include "machine/errors.h"
#include "machine/root.h"
#include "user.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace machine {
namespace {

constexpr const char* kLockFolder = "locks";

// A file name for any mutex name: letters and digits kept (in lower case,
// so names differing only in case meet), every other byte as two hex
// digits, so different names never share a file.
std::string LockFileName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string file;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            file += static_cast<char>(std::tolower(byte));
        } else {
            file += '%';
            file += kHex[byte >> 4];
            file += kHex[byte & 0xF];
        }
    }
    return file + ".lock";
}

}  // namespace

uint32_t NamedMutex::Acquire(std::string_view name)
{
    if (Held())
        return kSuccess;
    if (name.empty() || name.size() > 200)
        return kInvalidParameter;
    const std::filesystem::path folder = RootDirectory() / kLockFolder;
    detail::MakePrivateDirectory(folder);  // a failure shows when the lock file cannot be made
    const std::filesystem::path file = folder / LockFileName(name);
    // Close-on-exec: a program the holder starts must not keep the lock.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == ENOENT ? kPathNotFound : kAccessDenied;
    int result;
    while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        close(fd);
        return errno == EWOULDBLOCK ? kAlreadyExists : kAccessDenied;
    }
    fd_ = fd;
    return kSuccess;
}

uint32_t NamedMutex::Wait(std::string_view name, std::chrono::milliseconds limit)
{
    constexpr std::chrono::milliseconds kPoll{20};
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const uint32_t result = Acquire(name);
        if (result != kAlreadyExists)
            return result;
        if (std::chrono::steady_clock::now() >= end)
            return kWaitTimeout;
        std::this_thread::sleep_for(kPoll);
    }
}

void NamedMutex::Release()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace machine

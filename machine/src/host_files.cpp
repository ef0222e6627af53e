#include "host_files.h"

#include "machine/errors.h"
#include "machine/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace machine::detail {

std::string RandomLetters()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLetters] {};
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (errno != EINTR)
            break;  // the kernel's pool never fails once booted; O_EXCL guards anyway
    }
    std::string suffix;
    for (unsigned char b : bytes)
        suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
    return suffix;
}

uint32_t LastError() { return WinErrorFromErrno(errno); }

HostFileVersion VersionOfHostFile(const fs::path& host)
{
    HostFileVersion version;
    struct stat status {};
    if (::stat(host.c_str(), &status) == 0) {
        version.present = true;
        version.inode = status.st_ino;
        version.size = status.st_size;
        version.modified = status.st_mtim;
    }
    return version;
}

uint32_t WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return kSuccess;
}

uint32_t ReadHostFile(const fs::path& host, std::string& out)
{
    // Non-blocking, so opening a FIFO returns at once instead of waiting
    // for a writer; fstat then turns it away.
    UniqueFd fd(open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return LastError();
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode))
        return kAccessDenied;
    if (static_cast<uint64_t>(info.st_size) > kMaxWholeFileSize)
        return kFileTooLarge;
    out.clear();
    out.reserve(static_cast<size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (got == 0)
            return kSuccess;
        if (out.size() + static_cast<size_t>(got) > kMaxWholeFileSize)
            return kFileTooLarge;  // grew while being read
        out.append(chunk, static_cast<size_t>(got));
    }
}

uint32_t CreateUniqueFileAt(int dirFd, std::string_view prefix, std::string& name, UniqueFd& file,
                            std::string_view suffix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string(prefix) + RandomLetters() + std::string(suffix);
        file.reset(openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.valid())
            return kSuccess;
        if (errno != EEXIST)
            return errno == ENOENT ? kPathNotFound : LastError();
    }
    return kFileExists;
}

uint32_t ReplaceContentAt(int dirFd, const std::string& name, std::string_view content, mode_t newFileMode)
{
    std::string temp;
    UniqueFd fd;
    if (uint32_t error = CreateUniqueFileAt(dirFd, "." + name + ".", temp, fd))
        return error;

    // The new file keeps the old one's permissions; a new file gets the
    // caller's (the temporary file's 0600 would hide a file of drive C: from
    // other users).
    struct stat old {};
    mode_t mode = newFileMode;
    if (fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;
    uint32_t error = WriteAll(fd.get(), content);
    if (!error && (fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0))
        error = LastError();
    if (!error && close(fd.release()) != 0)
        error = LastError();
    if (!error && renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0)
        error = LastError();
    if (error) {
        unlinkat(dirFd, temp.c_str(), 0);
        return error;
    }
    // The rename lives in the directory: without this a crash may bring
    // back the old file, or neither.
    return fsync(dirFd) == 0 ? kSuccess : LastError();
}

}  // namespace machine::detail

#include "machine/files.h"

#include "machine/errors.h"
#include "machine/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace machine {
namespace {

uint32_t LastError() { return WinErrorFromErrno(errno); }

// Closes a descriptor on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

uint32_t HostPathOf(std::string_view path, fs::path& host)
{
    host = ToHostPath(path);
    return host.empty() ? (path.empty() ? kInvalidParameter : kPathNotFound) : kSuccess;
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

}  // namespace

uint32_t ReadWholeFile(std::string_view path, std::string& out)
{
    fs::path host;
    if (uint32_t error = HostPathOf(path, host))
        return error;
    FileDescriptor fd(open(host.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return LastError();
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return LastError();
    if (S_ISDIR(info.st_mode))
        return kAccessDenied;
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
        out.append(chunk, static_cast<size_t>(got));
    }
}

uint32_t ReplaceFileContent(std::string_view path, std::string_view content)
{
    fs::path host;
    if (uint32_t error = HostPathOf(path, host))
        return error;
    std::string temp = host.string() + ".XXXXXX";
    FileDescriptor fd(mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? kPathNotFound : LastError();

    // The new file keeps the old one's permissions; a new file gets the
    // usual ones (mkstemp's 0600 would hide it from other users).
    struct stat old {};
    mode_t mode = 0644;
    if (stat(host.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    uint32_t error = WriteAll(fd.get(), content);
    if (!error && (fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0))
        error = LastError();
    if (!error && close(fd.release()) != 0)
        error = LastError();
    if (!error && rename(temp.c_str(), host.c_str()) != 0)
        error = LastError();
    if (error)
        unlink(temp.c_str());
    return error;
}

uint32_t CreateNewFile(std::string_view path)
{
    fs::path host;
    if (uint32_t error = HostPathOf(path, host))
        return error;
    FileDescriptor fd(open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd.get() < 0 ? LastError() : kSuccess;
}

bool FileExists(std::string_view path)
{
    fs::path host = ToHostPath(path);
    std::error_code ec;
    return !host.empty() && fs::exists(host, ec);
}

}  // namespace machine

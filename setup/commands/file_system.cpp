#include "commands/file_system.h"

#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/root.h"

#include <algorithm>
#include <cerrno>
#include <strings.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace file_system {
namespace {

uint32_t Error(const std::error_code& ec) { return machine::WinErrorFromErrno(ec.value()); }
uint32_t LastError() { return machine::WinErrorFromErrno(errno); }

uint32_t HostPath(std::string_view path, fs::path& host)
{
    host = machine::ToHostPath(path);
    if (host.empty())
        return path.empty() ? machine::kInvalidParameter : machine::kPathNotFound;
    return machine::kSuccess;
}

// The host path of a path the installer may change: below drive C:, its
// directory reached without a link that leads out of it.
uint32_t WritablePath(std::string_view path, fs::path& host)
{
    if (uint32_t error = HostPath(path, host))
        return error;
    std::error_code ec;
    const fs::path top = fs::weakly_canonical(machine::RootDirectory() / "drive_c", ec);
    const fs::path directory = fs::weakly_canonical(host.parent_path(), ec);
    if (ec || host.filename().empty())
        return machine::kAccessDenied;
    const auto [topEnd, unused] = std::mismatch(top.begin(), top.end(), directory.begin(), directory.end());
    if (topEnd != top.end())
        return machine::kAccessDenied;
    host = directory / host.filename();
    return machine::kSuccess;
}

// Another holder of an exclusive lock keeps the file in use.
bool InUse(const fs::path& host)
{
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}

std::string RandomName(std::string_view prefix)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string name(prefix.substr(0, 3));
    for (int i = 0; i < 8; ++i)
        name += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return name + ".tmp";
}

uint32_t CopyContent(int from, int to)
{
    for (;;) {
        const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return machine::kSuccess;
        if (copied > 0)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return LastError();
        break;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0)
            return machine::kSuccess;
        if (got < 0)
            return LastError();
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = write(to, buffer + done, static_cast<size_t>(got - done));
            if (written < 0)
                return LastError();
            done += written;
        }
    }
}

}  // namespace

uint32_t CopyFile(std::string_view source, std::string_view destination)
{
    fs::path from;
    fs::path to;
    if (uint32_t error = HostPath(source, from))
        return error;
    if (uint32_t error = WritablePath(destination, to))
        return error;
    if (InUse(to))
        return machine::kSharingViolation;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return LastError();
    std::string temp = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
    const int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const uint32_t error = errno == ENOENT ? machine::kPathNotFound : LastError();
        close(in);
        return error;
    }
    uint32_t error = CopyContent(in, out);
    if (!error && fchmod(out, 0644) != 0)
        error = LastError();
    close(in);
    if (close(out) != 0 && !error)
        error = LastError();
    if (!error && rename(temp.c_str(), to.c_str()) != 0)
        error = LastError();
    if (error)
        unlink(temp.c_str());
    return error;
}

uint32_t MoveFile(std::string_view from, std::string_view to)
{
    fs::path hostFrom;
    fs::path hostTo;
    if (uint32_t error = WritablePath(from, hostFrom))
        return error;
    if (uint32_t error = WritablePath(to, hostTo))
        return error;
    return rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? machine::kSuccess : LastError();
}

uint32_t DeleteFile(std::string_view path)
{
    fs::path host;
    if (uint32_t error = WritablePath(path, host))
        return error;
    if (InUse(host))
        return machine::kSharingViolation;
    return unlink(host.c_str()) == 0 ? machine::kSuccess : LastError();
}

uint32_t SetNormalAttributes(std::string_view path)
{
    fs::path host;
    if (uint32_t error = WritablePath(path, host))
        return error;
    struct stat info {};
    if (lstat(host.c_str(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode))
        return machine::kSuccess;
    return chmod(host.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0 ? machine::kSuccess : LastError();
}

uint32_t CreateOneDirectory(std::string_view path)
{
    fs::path host;
    if (uint32_t error = WritablePath(path, host))
        return error;
    return machine::CreateOneDirectory(path);
}

uint32_t RemoveEmptyDirectory(std::string_view path)
{
    fs::path host;
    if (uint32_t error = WritablePath(path, host))
        return error;
    return machine::RemoveEmptyDirectory(path);
}

bool Exists(std::string_view path)
{
    std::error_code ec;
    const fs::path host = machine::ToHostPath(path);
    return !host.empty() && fs::exists(host, ec);
}

bool IsDirectory(std::string_view path)
{
    std::error_code ec;
    const fs::path host = machine::ToHostPath(path);
    return !host.empty() && fs::is_directory(host, ec);
}

uint32_t ListDirectory(std::string_view path, std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    fs::path host;
    if (uint32_t error = HostPath(path, host))
        return error;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        entries.push_back({it->path().filename().string(), it->symlink_status(typeError).type() == fs::file_type::directory});
    }
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return ec ? Error(ec) : machine::kSuccess;
}

uint32_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& path)
{
    std::string base(directory);
    if (!base.empty() && base.back() != '\\')
        base += '\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = base + RandomName(prefix);
        fs::path host;
        if (uint32_t error = WritablePath(candidate, host))
            return error;
        const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            path = candidate;
            return machine::kSuccess;
        }
        if (errno != EEXIST)
            return LastError();
    }
    return machine::kFileExists;
}

uint32_t DeleteAtNextStart(std::string_view path)
{
    fs::path host;
    if (uint32_t error = WritablePath(path, host))
        return error;
    const fs::path list = machine::RootDirectory() / "pending";
    const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return LastError();
    const std::string line = "delete " + host.string() + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written ? machine::kSuccess : machine::kDiskFull;
}

}  // namespace file_system

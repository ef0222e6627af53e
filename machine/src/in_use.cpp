#include "host_files.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"

#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace machine {
namespace {

using detail::UniqueFd;

bool IsNumber(const char* name)
{
    if (!*name)
        return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

// The access mode of a descriptor from its fdinfo ("flags:\t0100002").
bool OpenForWriting(const std::string& fdinfo)
{
    std::string text;
    if (detail::ReadHostFile(fdinfo, text) != kSuccess)
        return false;
    const size_t at = text.find("flags:");
    if (at == std::string::npos)
        return false;
    const long flags = std::strtol(text.c_str() + at + 6, nullptr, 8);
    return (flags & O_ACCMODE) != O_RDONLY;
}

using FileId = std::pair<dev_t, ino_t>;

// Adds what process `pid` runs and holds open for writing to `used`.
void AddFilesOf(const std::string& pid, std::set<FileId>& used)
{
    const std::string base = "/proc/" + pid;
    struct stat info {};
    if (stat((base + "/exe").c_str(), &info) == 0)
        used.emplace(info.st_dev, info.st_ino);
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds)
        return;  // gone, or another user's without the privilege to look
    while (const dirent* entry = readdir(fds))
        if (IsNumber(entry->d_name) && stat((base + "/fd/" + entry->d_name).c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && OpenForWriting(base + "/fdinfo/" + entry->d_name))
            used.emplace(info.st_dev, info.st_ino);
    closedir(fds);
}

std::set<FileId> FilesInUse()
{
    std::set<FileId> used;
    DIR* processes = opendir("/proc");
    if (!processes)
        return used;
    while (const dirent* entry = readdir(processes))
        if (IsNumber(entry->d_name))
            AddFilesOf(entry->d_name, used);
    closedir(processes);
    return used;
}

// The look through /proc of the innermost InUseSnapshot of this thread,
// taken at its first question.
thread_local std::optional<std::set<FileId>>* tSnapshot = nullptr;

bool InUseByAProcess(const struct stat& file)
{
    if (!tSnapshot)
        return FilesInUse().count({file.st_dev, file.st_ino}) != 0;
    if (!*tSnapshot)
        *tSnapshot = FilesInUse();
    return (*tSnapshot)->count({file.st_dev, file.st_ino}) != 0;
}

}  // namespace

bool IsFileInUse(std::string_view path)
{
    const auto host = ToHostPath(path);
    struct stat file {};
    if (host.empty() || stat(host.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    // Asking for write access changes nothing; a running program's file is
    // refused with ETXTBSY.
    UniqueFd probe(open(host.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid() && errno == ETXTBSY)
        return true;
    probe.reset();
    return InUseByAProcess(file);
}

InUseSnapshot::InUseSnapshot() : outer_(tSnapshot), files_(std::make_unique<std::optional<std::set<FileId>>>())
{
    tSnapshot = files_.get();
}

InUseSnapshot::~InUseSnapshot() { tSnapshot = outer_; }

}  // namespace machine

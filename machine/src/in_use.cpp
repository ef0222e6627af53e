#include "host_files.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace machine {
namespace {

using detail::UniqueFd;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

// Whether process `pid` runs the file or holds it open for writing.
bool ProcessUses(const std::string& pid, const struct stat& file)
{
    const std::string base = "/proc/" + pid;
    struct stat info {};
    if (stat((base + "/exe").c_str(), &info) == 0 && SameFile(info, file))
        return true;
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds)
        return false;  // gone, or another user's without the privilege to look
    bool found = false;
    while (const dirent* entry = readdir(fds)) {
        if (!IsNumber(entry->d_name))
            continue;
        if (stat((base + "/fd/" + entry->d_name).c_str(), &info) == 0 && SameFile(info, file) &&
            OpenForWriting(base + "/fdinfo/" + entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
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

    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    bool used = false;
    while (const dirent* entry = readdir(processes)) {
        if (IsNumber(entry->d_name) && ProcessUses(entry->d_name, file)) {
            used = true;
            break;
        }
    }
    closedir(processes);
    return used;
}

}  // namespace machine

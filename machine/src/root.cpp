#include "machine/root.h"

#include "machine/errors.h"
#include "machine/system_info.h"
#include "user.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace machine {
namespace {

fs::path DefaultRootDirectory()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "korvane" / "machine";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "korvane" / "machine";
}

// The root's own entries (the registry store with its -wal and -shm, the
// pending operations, the locks, the drive and spooler settings ...) are
// the owner's only. drive_c stands for a whole disk whose folders and
// programs keep their usual permissions, and a symbolic link is never
// followed out of the root. Entries of other users stay as they are.
void MakeEntriesOwnerOnly(const fs::path& dir)
{
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* entries = fdopendir(dirFd);
    if (!entries) {
        close(dirFd);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "drive_c")
            continue;
        // The owner's permissions stay (a read-only file stays read-only).
        struct stat info {};
        if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) && info.st_uid == getuid() &&
            (info.st_mode & 077) != 0)
            fchmodat(dirFd, name.c_str(), info.st_mode & 07700, 0);
    }
    closedir(entries);
}

// The root holds the registry store, where secrets pass (an account's
// password for a remote installation): only its owner may enter it. A new
// root is made 0700 from the start; one of ours made wider before is
// narrowed, with its own entries. A root of another user, shared on
// purpose, is used as it is.
uint32_t MakeRootPrivate(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (mkdir(dir.c_str(), 0700) == 0)
        return kSuccess;
    if (errno != EEXIST)
        return WinErrorFromErrno(errno);
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0)
        return WinErrorFromErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return kPathNotFound;
    if (info.st_uid != getuid())
        return kSuccess;
    if ((info.st_mode & 077) != 0)
        chmod(dir.c_str(), info.st_mode & 07700);
    MakeEntriesOwnerOnly(dir);
    return kSuccess;
}

}  // namespace

uint32_t CreateRoot(const fs::path& dir)
{
    if (uint32_t error = MakeRootPrivate(dir))
        return error;
    const fs::path drive = dir / "drive_c";
    // SysWOW64 holds the 32-bit system files of a 64-bit Windows, where the
    // installer's accesses to System32 go (file_system_redirection.h).
    for (const fs::path& sub : {drive / "Windows" / "System32", drive / "Windows" / "SysWOW64",
                                drive / "Windows" / "Inf", drive / "Program Files"}) {
        std::error_code ec;
        fs::create_directories(sub, ec);
        if (ec)
            return WinErrorFromErrno(ec.value());
    }
    return detail::MakePrivateDirectory(drive / "Users" / detail::UserName() / "Temp");
}

fs::path RootDirectory()
{
    const char* chosen = std::getenv("KORVANE_ROOT");
    const fs::path dir = chosen && *chosen ? fs::absolute(chosen) : DefaultRootDirectory();

    // Layout creation and the first description of the machine happen once
    // per root and process; the description is written only into a root
    // whose registry store did not exist yet.
    static std::mutex mutex;
    static std::set<fs::path> prepared;
    bool isNew = false;
    {
        std::lock_guard lock(mutex);
        if (!prepared.insert(dir).second)
            return dir;
        isNew = !fs::exists(dir / "registry.db");
        CreateRoot(dir);
    }
    if (isNew)
        WriteDefaultSystemInfo();
    return dir;
}

}  // namespace machine

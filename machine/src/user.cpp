/*
 * Names the user this process runs as and prepares directories that only this user may enter, both
 * judged by the real user id.
 */
#include "user.h"

#include "machine/errors.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace machine::detail {

std::string UserName()
{
    // getpwuid_r: the installer's threads may ask at the same time.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    passwd entry {};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the buffer was too small; it doubles until it reaches 1 MiB, and any other
    // outcome ends the loop.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error == 0 && found && found->pw_name && *found->pw_name)
        return found->pw_name;
    // A user id without an account entry still gets a distinct name, such as "uid1000".
    return "uid" + std::to_string(getuid());
}

uint32_t MakePrivateDirectory(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (ec)
        return WinErrorFromErrno(ec.value());
    // Creating first and looking afterwards leaves no gap between a check and the creation.
    if (mkdir(dir.c_str(), 0700) == 0)
        return kSuccess;
    if (errno != EEXIST)
        return WinErrorFromErrno(errno);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test.
    if (lstat(dir.c_str(), &info) != 0)
        return WinErrorFromErrno(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return kAccessDenied;
    if ((info.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0)
        return WinErrorFromErrno(errno);
    return kSuccess;
}

}  // namespace machine::detail

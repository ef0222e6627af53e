#include "write_gate.h"

#include "drives.h"
#include "machine/diagnostics.h"
#include "machine/errors.h"
#include "path_parts.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace machine::detail {
namespace {

std::atomic<bool> openat2Enabled {true};

uint32_t Refuse(std::string_view path)
{
    ReportDiagnostic("Write refused outside the machine root: " + std::string(path));
    return kAccessDenied;
}

// Re-seats `place` on the writable drive that holds it, judged by the
// lexical host path, so "Z:\<root>\drive_c\x" is C:\x and a read-only
// drive inside drive_c stays read-only. False when no writable drive holds
// it.
bool PlaceOnWritableDrive(DrivePath& place)
{
    fs::path host = place.drive.directory;
    for (const std::string& part : place.parts)
        host /= part;
    host = host.lexically_normal();
    fs::path top;
    const char letter = DriveOfHostPath(host, &top);
    auto drive = letter ? FindDrive(letter) : std::nullopt;
    if (!drive || !drive->writable)
        return false;
    DrivePath placed;
    placed.letter = letter;
    placed.drive = std::move(*drive);
    for (const fs::path& part : host.lexically_relative(top))
        if (!part.empty() && part != ".")
            placed.parts.push_back(part.string());
    place = std::move(placed);
    return true;
}

// Opens the directory `beneath` (a relative path below the drive's top
// `top`, whose last component `entry` lies in `parent`). Returns 0 or an
// errno value; EXDEV and ELOOP mean a link that leaves the drive or, in the
// walk, any link.
int OpenDirectoryBeneath(int top, int parent, const std::string& beneath, const std::string& entry, UniqueFd& out)
{
    if (openat2Enabled.load(std::memory_order_relaxed)) {
        open_how how {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const long fd = syscall(SYS_openat2, top, beneath.c_str(), &how, sizeof how);
            if (fd >= 0) {
                out.reset(static_cast<int>(fd));
                return 0;
            }
            if (errno != EAGAIN)  // EAGAIN: a rename elsewhere raced the look-up
                break;
        }
        if (errno != ENOSYS)
            return errno;
        openat2Enabled = false;
    }
    struct stat info {};
    if (fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return ELOOP;
    const int fd = openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    out.reset(fd);
    return 0;
}

}  // namespace

void SetOpenat2Enabled(bool enabled) { openat2Enabled = enabled; }

uint32_t OpenWriteTarget(std::string_view path, WriteTarget& target)
{
    if (path.empty())
        return kInvalidParameter;
    auto place = ParseWindowsPath(path);
    if (!place)
        return kPathNotFound;
    if (place->climbed || !PlaceOnWritableDrive(*place) || place->parts.empty())
        return Refuse(path);

    UniqueFd top(open(place->drive.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid())
        return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : WinErrorFromErrno(errno);
    UniqueFd directory(dup(top.get()));
    if (!directory.valid())
        return WinErrorFromErrno(errno);
    std::string beneath;
    for (size_t i = 0; i + 1 < place->parts.size(); ++i) {
        const std::string entry = FindEntryAt(directory.get(), place->parts[i]).value_or(place->parts[i]);
        beneath += (beneath.empty() ? "" : "/") + entry;
        UniqueFd next;
        if (const int error = OpenDirectoryBeneath(top.get(), directory.get(), beneath, entry, next)) {
            if (error == EXDEV || error == ELOOP)
                return Refuse(path);
            return error == ENOENT || error == ENOTDIR ? kPathNotFound : WinErrorFromErrno(error);
        }
        directory = std::move(next);
    }
    target.name = FindEntryAt(directory.get(), place->parts.back()).value_or(place->parts.back());
    target.directory = std::move(directory);
    return kSuccess;
}

}  // namespace machine::detail

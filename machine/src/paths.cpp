/*
 * Translates between Windows-form paths and host paths, and names the machine's standard folders
 * and writable drives. ParseWindowsPath splits a path into a drive and cleaned components; Resolve
 * then matches those against the disk without regard to case, and the two together make
 * ToHostPath. ToWindowsPath goes the other way, from the drive whose directory holds the host
 * path. The code keeps no state of its own between calls.
 */
#include "machine/paths.h"

#include "drives.h"
#include "file_system_redirection.h"
#include "machine/errors.h"
#include "machine/root.h"
#include "path_parts.h"
#include "user.h"

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace machine {
namespace detail {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Adds to the parts already in `out`, so a relative path can continue from the working
// directory's. Empty and "." components vanish and ".." takes back the last part: "a\..\b" leaves
// only "b".
void AppendComponents(std::string_view path, DrivePath& out)
{
    size_t start = 0;
    // A start equal to the size is still valid for substr; a trailing separator thus yields one
    // empty part, which is dropped.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::string part(path.substr(start, end - start));
        if (part == "..") {
            if (out.parts.empty())
                out.climbed = true;  // never above the top of the drive
            else
                out.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            out.parts.push_back(std::move(part));
        }
        start = end + 1;
    }
}

}  // namespace

std::optional<DrivePath> ParseWindowsPath(std::string_view windowsPath)
{
    if (windowsPath.empty())
        return std::nullopt;
    if (windowsPath.size() >= 2 && IsSeparator(windowsPath[0]) && IsSeparator(windowsPath[1]))
        return std::nullopt;  // UNC shares have no local counterpart
    DrivePath out;
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(windowsPath[0]))) {
        out.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])));
        // What follows the colon counts from the drive's top, so "C:a" and "C:\a" give the same
        // parts.
        windowsPath.remove_prefix(2);
    } else if (IsSeparator(windowsPath[0])) {
        out.letter = 'C';  // the current drive
    } else {
        // If the working directory cannot be read, the path hangs directly below the top of Z:.
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        out.letter = 'Z';
        if (!ec)
            AppendComponents(cwd.string(), out);
    }
    auto drive = FindDrive(out.letter);
    if (!drive)
        return std::nullopt;
    out.drive = std::move(*drive);
    AppendComponents(windowsPath, out);
    // Runs last, so it sees the whole path with "." and ".." already applied.
    ApplyFileSystemRedirection(out);
    return out;
}

std::optional<std::string> FindEntryAt(int dirFd, const std::string& name)
{
    // Links are not followed, so a link whose target is gone still counts as an existing entry.
    struct stat info {};
    if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    // A second descriptor: closedir closes the one it is given.
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return std::nullopt;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        // fdopendir takes over the descriptor only when it succeeds.
        close(listFd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace detail

namespace {

// The existing entry of `dir` whose name matches `name` without regard to
// case, preferring the exact name.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    // Follows links, so a dangling link fails here but is still found by the listing below.
    if (fs::exists(dir / name, ec))
        return name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Gives a path even when nothing exists there: components found on disk take the disk's spelling,
// the rest stay as given. With only "Docs" on disk, {"docs", "New", "x"} becomes Docs/New/x.
fs::path Resolve(fs::path base, const std::vector<std::string>& parts)
{
    // Most paths are spelled as on disk, or name a new entry of a folder
    // that is: one or two look-ups answer them, as the walk below would.
    fs::path exact = base;
    for (const std::string& part : parts)
        exact /= part;
    struct stat info {};
    if (parts.empty() || lstat(exact.c_str(), &info) == 0)
        return exact;
    const fs::path parent = exact.parent_path();
    // The parent is spelled right, so only the last component needs a search; if that finds
    // nothing, the given name is kept for a new entry.
    if (parts.size() > 1 && stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return parent / FindEntry(parent, parts.back()).value_or(parts.back());

    bool existing = true;
    for (const std::string& part : parts) {
        if (existing) {
            if (auto found = FindEntry(base, part)) {
                base /= *found;
                continue;
            }
            existing = false;  // nothing below a missing component can exist
        }
        base /= part;
    }
    return base;
}

std::string JoinWindows(std::string drive, const fs::path& relative)
{
    std::string out = std::move(drive);
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        out += '\\';
        out += part.string();
    }
    // Only the drive, such as "C:", was written: its top needs the backslash, as "C:" alone is not
    // a rooted path.
    if (out.size() == 2)
        out += '\\';
    return out;
}

}  // namespace

// Empty when the path cannot be parsed; otherwise the result may name something that does not
// exist yet.
fs::path ToHostPath(std::string_view windowsPath)
{
    auto parsed = detail::ParseWindowsPath(windowsPath);
    if (!parsed)
        return {};
    return Resolve(parsed->drive.directory, parsed->parts);
}

// Dots are folded in the text alone, without resolving links. Empty when no drive holds the path.
std::string ToWindowsPath(const fs::path& hostPath)
{
    const fs::path absolute = fs::absolute(hostPath).lexically_normal();
    fs::path driveDirectory;
    const char letter = detail::DriveOfHostPath(absolute, &driveDirectory);
    if (!letter)
        return {};
    std::string out = JoinWindows(std::string{letter, ':'}, absolute.lexically_relative(driveDirectory));
    return out;
}

std::string WindowsDirectory() { return "C:\\Windows"; }
std::string SystemDirectory() { return "C:\\Windows\\System32"; }
std::string InfDirectory() { return "C:\\Windows\\Inf"; }
std::string ProgramFilesDirectory() { return "C:\\Program Files"; }

// Unlike the folders above, the result ends in a backslash, and it is empty when the folder cannot
// be made.
std::string TempDirectory()
{
    const std::string windows = "C:\\Users\\" + detail::UserName() + "\\Temp\\";
    // Recreated when someone removed it; always private to the user.
    const fs::path host = RootDirectory() / "drive_c" / "Users" / detail::UserName() / "Temp";
    return detail::MakePrivateDirectory(host) == kSuccess ? windows : std::string();
}

unsigned DriveType(char letter)
{
    auto drive = detail::FindDrive(letter);
    return drive ? drive->type : 1;
}

std::string WritableDriveLetters()
{
    std::string letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (auto drive = detail::FindDrive(letter); drive && drive->writable)
            letters += letter;
    return letters;
}

// Checks the text first (a ".." above the top is refused), then where the path really leads once
// links are resolved.
bool IsOnWritableDrive(std::string_view windowsPath)
{
    const auto parsed = detail::ParseWindowsPath(windowsPath);
    if (!parsed || parsed->climbed || !parsed->drive.writable)
        return false;
    std::error_code error;
    // Both sides are made canonical, as the drive's own directory may be reached through a link.
    // The weak form accepts a target that does not exist yet.
    const fs::path top = fs::weakly_canonical(parsed->drive.directory, error);
    if (error)
        return false;
    const fs::path resolved = fs::weakly_canonical(ToHostPath(windowsPath), error);
    if (error)
        return false;
    // A link leading out of the drive shows as a leading "..". The top itself gives "." and counts
    // as on the drive.
    const fs::path below = resolved.lexically_relative(top);
    return !below.empty() && *below.begin() != "..";
}

}  // namespace machine

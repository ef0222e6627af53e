/*
 * Carries out file operations named by Windows paths on the host file system and answers with
 * Windows error numbers, 0 meaning success. Reading functions turn the path into a host path;
 * changing ones go through detail::OpenWriteTarget, which yields an open directory and an entry
 * name, and then act relative to that directory. Copies are written to a temporary file beside the
 * target and renamed into place, so a half-written file does not appear under the target's name. A
 * move is a rename and falls back to the same copy between file systems.
 */
#include "machine/files.h"

#include "host_files.h"
#include "machine/errors.h"
#include "machine/paths.h"
#include "write_gate.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace machine {
namespace {

using detail::LastError;
using detail::UniqueFd;

// ToHostPath signals failure with an empty result; an empty input is told apart as a bad
// parameter, while any other unmapped path counts as not found.
uint32_t HostPathOf(std::string_view path, fs::path& host)
{
    host = ToHostPath(path);
    return host.empty() ? (path.empty() ? kInvalidParameter : kPathNotFound) : kSuccess;
}

// The owner's write bit stands in for the Windows read-only attribute: a file of mode 0444 is
// read-only, one of 0644 is not. Directories and links do not count.
bool IsReadOnly(const struct stat& info) { return S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR); }

// A copy's temporary file is this prefix and random letters, beside the
// target, hidden from ordinary listings.
std::string CopyTempPrefix(std::string_view targetName) { return "." + std::string(targetName) + "."; }

// For target "a.dll" the prefix ".a.dll." has 7 characters, so an entry matches at exactly 7 +
// kRandomLetters characters. The length test runs first to keep the comparison inside the entry;
// the random part itself is not examined.
bool IsCopyTempOf(std::string_view entry, std::string_view targetName)
{
    const std::string prefix = CopyTempPrefix(targetName);
    return entry.size() == prefix.size() + detail::kRandomLetters &&
           strncasecmp(entry.data(), prefix.data(), prefix.size()) == 0;
}

// Moves every byte from `in` to `out` (both at their offsets), inside the
// kernel where the file systems allow it.
uint32_t CopyData(int in, int out)
{
    constexpr size_t kStep = size_t{1} << 30;
    // The method only moves forward, from fastest to most widely supported. Switching midway loses
    // nothing, because each call advances the descriptors' own offsets and the next method
    // continues there.
    enum { kRange, kSendfile, kReadWrite } method = kRange;
    std::string buffer;
    for (;;) {
        ssize_t moved = 0;
        if (method == kRange) {
            moved = copy_file_range(in, nullptr, out, nullptr, kStep, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                method = kSendfile;  // another file system or an old kernel
                continue;
            }
        } else if (method == kSendfile) {
            moved = sendfile(out, in, nullptr, kStep);
            if (moved < 0 && (errno == EINVAL || errno == ENOSYS)) {
                method = kReadWrite;
                continue;
            }
        } else {
            buffer.resize(1 << 16);
            moved = read(in, buffer.data(), buffer.size());
            if (moved > 0) {
                if (uint32_t error = detail::WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(moved))))
                    return error;
            }
        }
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        // Only a zero result ends the copy. Short transfers simply go round again, and no size
        // taken beforehand is relied on.
        if (moved == 0)
            return kSuccess;
    }
}

// Gives `temp` (in `dir`) the name `name`: over an existing entry, or only
// when there is none (80 otherwise).
uint32_t RenameInto(int dir, const std::string& temp, const std::string& name, bool failIfExists)
{
    // A plain rename replaces an existing entry in one step, so other processes see either the old
    // file or the finished one.
    if (!failIfExists)
        return renameat(dir, temp.c_str(), dir, name.c_str()) == 0 ? kSuccess : LastError();
    if (renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
        return kSuccess;
    if (errno != EINVAL)
        return errno == EEXIST ? kFileExists : LastError();
    // A file system without RENAME_NOREPLACE: a hard link fails just as
    // atomically on an existing name.
    if (linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0)
        return errno == EEXIST ? kFileExists : LastError();
    // Both names now refer to the same complete file, so only the temporary one has to go.
    unlinkat(dir, temp.c_str(), 0);
    return kSuccess;
}

// Writes the open regular file `in` under the target's name through a
// temporary file in its directory.
uint32_t CopyInto(int in, const struct stat& info, const detail::WriteTarget& target, bool failIfExists)
{
    const int dir = target.directory.get();
    std::string temp;
    UniqueFd out;
    if (uint32_t error = detail::CreateUniqueFileAt(dir, CopyTempPrefix(target.name), temp, out))
        return error;
    uint32_t error = CopyData(in, out.get());
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // Times are set after the data, since writing would change them again. The mask drops the
    // set-user-ID, set-group-ID and sticky bits: a source of mode 04755 gives a copy of 0755.
    if (!error && (fchmod(out.get(), info.st_mode & 0777) != 0 || futimens(out.get(), times) != 0))
        error = LastError();
    // Closed by hand to see the result: some file systems report a failed write only here, and the
    // target must not be replaced then.
    if (!error && close(out.release()) != 0)
        error = LastError();
    if (!error)
        error = RenameInto(dir, temp, target.name, failIfExists);
    if (error)
        unlinkat(dir, temp.c_str(), 0);
    return error;
}

// 0 when the entry of `target` may be overwritten or removed as a file.
uint32_t CheckReplaceable(const detail::WriteTarget& target, bool failIfExists)
{
    // The entry is judged without following links, so a symbolic link is itself replaceable
    // whatever it points to.
    struct stat info {};
    if (fstatat(target.directory.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? kSuccess : LastError();
    // Tested before the attributes, so an existing directory or read-only file also answers
    // kFileExists here.
    if (failIfExists)
        return kFileExists;
    return S_ISDIR(info.st_mode) || IsReadOnly(info) ? kAccessDenied : kSuccess;
}

}  // namespace

// `out` stays untouched if the file cannot be opened, is not regular or is too large at the start;
// a failure during reading may leave part of the content in it.
uint32_t ReadWholeFile(std::string_view path, std::string& out)
{
    fs::path host;
    if (uint32_t error = HostPathOf(path, host))
        return error;
    return detail::ReadHostFile(host, out);
}

uint32_t ReplaceFileContent(std::string_view path, std::string_view content)
{
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error;
    return detail::ReplaceContentAt(target.directory.get(), target.name, content);
}

uint32_t CreateNewFile(std::string_view path, NewFileAccess access)
{
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error;
    // The process's umask still applies: with 022, 0666 becomes 0644.
    const mode_t mode = access == NewFileAccess::kOwnerOnly ? 0600 : 0666;
    // O_EXCL makes the existence test and the creation one step; an existing link, even a dangling
    // one, also fails with kFileExists.
    UniqueFd fd(openat(target.directory.get(), target.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    return fd.valid() ? kSuccess : LastError();
}

// True for directories too. Links are followed, and an error while looking counts as absent.
bool FileExists(std::string_view path)
{
    fs::path host = ToHostPath(path);
    std::error_code ec;
    return !host.empty() && fs::exists(host, ec);
}

uint32_t CheckReadableFile(std::string_view path)
{
    fs::path host;
    if (uint32_t error = HostPathOf(path, host))
        return error;
    struct stat info {};
    if (stat(host.c_str(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode))
        return kAccessDenied;  // never opened: opening a device or FIFO may act or wait
    // The entry may change after the stat; O_NONBLOCK keeps the open from waiting should a FIFO
    // have taken its place.
    UniqueFd file(open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return file.valid() ? kSuccess : LastError();
}

uint32_t CopyFileTo(std::string_view source, std::string_view target, bool failIfExists)
{
    fs::path host;
    if (uint32_t error = HostPathOf(source, host))
        return error;
    UniqueFd in(open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!in.valid())
        return LastError();
    struct stat info {};
    if (fstat(in.get(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode))
        return kAccessDenied;
    detail::WriteTarget to;
    if (uint32_t error = detail::OpenWriteTarget(target, to))
        return error;
    // Refuses before any data is copied. A target created after this point is still caught by
    // RenameInto when failIfExists is set.
    if (uint32_t error = CheckReplaceable(to, failIfExists))
        return error;
    return CopyInto(in.get(), info, to, failIfExists);
}

// Must not run while a copy to the same target is in progress: it would remove that copy's
// temporary file, and the final rename would fail.
uint32_t RemoveUnfinishedCopies(std::string_view target)
{
    detail::WriteTarget to;
    if (uint32_t error = detail::OpenWriteTarget(target, to))
        return error == kPathNotFound || error == kFileNotFound ? kSuccess : error;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // original stays usable for the deletions below.
    DIR* listing = fdopendir(dup(to.directory.get()));
    if (!listing)
        return LastError();
    // Names are collected first and deleted after the listing is closed, so the directory does not
    // change while it is being read.
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(listing))
        if (IsCopyTempOf(entry->d_name, to.name))
            leftovers.emplace_back(entry->d_name);
    closedir(listing);
    uint32_t result = kSuccess;
    // One failure does not stop the rest; the last error is returned, and a file already gone is
    // no error.
    for (const std::string& name : leftovers)
        if (unlinkat(to.directory.get(), name.c_str(), 0) != 0 && errno != ENOENT)
            result = LastError();
    return result;
}

uint32_t MoveFileTo(std::string_view source, std::string_view target, bool replaceExisting)
{
    detail::WriteTarget from, to;
    if (uint32_t error = detail::OpenWriteTarget(source, from))
        return error;
    if (uint32_t error = detail::OpenWriteTarget(target, to))
        return error;
    struct stat info {};
    if (fstatat(from.directory.get(), from.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return LastError();
    // The flag is inverted for the shared check, and its kFileExists becomes kAlreadyExists, the
    // number a move reports for an occupied name.
    if (uint32_t error = CheckReplaceable(to, !replaceExisting))
        return error == kFileExists ? kAlreadyExists : error;
    const unsigned flags = replaceExisting ? 0 : RENAME_NOREPLACE;
    int renamed = renameat2(from.directory.get(), from.name.c_str(), to.directory.get(), to.name.c_str(), flags);
    if (renamed != 0 && errno == EINVAL && flags)  // no RENAME_NOREPLACE here; the target was free just now
        renamed = renameat(from.directory.get(), from.name.c_str(), to.directory.get(), to.name.c_str());
    if (renamed == 0)
        return kSuccess;
    if (errno == EEXIST)
        return kAlreadyExists;
    // Only regular files are copied across file systems; a directory ends here with
    // kNotSameDevice.
    if (errno != EXDEV || !S_ISREG(info.st_mode))
        return LastError();
    // Another drive on another file system: copy, then delete the source.
    UniqueFd in(openat(from.directory.get(), from.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid())
        return LastError();
    if (uint32_t error = CopyInto(in.get(), info, to, !replaceExisting))
        return error == kFileExists ? kAlreadyExists : error;
    // The source goes only once the target is complete. If this fails, both files exist and the
    // error is returned.
    return unlinkat(from.directory.get(), from.name.c_str(), 0) == 0 ? kSuccess : LastError();
}

uint32_t DeleteOneFile(std::string_view path)
{
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error;
    struct stat info {};
    if (fstatat(target.directory.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return LastError();
    // Checked explicitly because unlink looks at the directory's permissions, not the file's, and
    // would remove a read-only file.
    if (S_ISDIR(info.st_mode) || IsReadOnly(info))
        return kAccessDenied;
    return unlinkat(target.directory.get(), target.name.c_str(), 0) == 0 ? kSuccess : LastError();
}

uint32_t SetFileReadOnly(std::string_view path, bool readOnly)
{
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error;
    // A descriptor of the entry itself (a link is not followed), changed
    // through its /proc name: fchmod does not take such a descriptor, and
    // chmod by name would follow a link put there in between.
    UniqueFd entry(openat(target.directory.get(), target.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!entry.valid() || fstat(entry.get(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return kAccessDenied;
    // Setting clears the write bit for everyone, clearing restores it for the owner alone: 0664
    // becomes 0444, then 0644.
    const mode_t mode = readOnly ? (info.st_mode & 07555) : (info.st_mode & 07777) | S_IWUSR;
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(entry.get());
    return chmod(byDescriptor.c_str(), mode) == 0 ? kSuccess : LastError();
}

// Only composes a name and creates nothing: directory "C:\Temp\" and prefix "setup" give
// "C:\Temp\set", the random letters and ".tmp".
std::string UnpredictableFileName(std::string_view directory, std::string_view prefix)
{
    std::string dir(directory);
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir + "\\" + std::string(prefix.substr(0, 3)) + detail::RandomLetters() + ".tmp";
}

uint32_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& path)
{
    std::string dir(directory);
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    // The gate opens the directory that holds `directory`; the file goes
    // into `directory` itself, opened from there without following a link.
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(dir, target))
        return error;
    UniqueFd opened(openat(target.directory.get(), target.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // ENOENT would otherwise become kFileNotFound, but here it is the directory that is missing.
    if (!opened.valid())
        return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : LastError();
    std::string name;
    UniqueFd file;
    if (uint32_t error = detail::CreateUniqueFileAt(opened.get(), std::string(prefix.substr(0, 3)), name, file, ".tmp"))
        return error;
    // Set only on success, and built from the caller's Windows spelling of the directory, not from
    // the host path.
    path = dir + "\\" + name;
    return kSuccess;
}

}  // namespace machine

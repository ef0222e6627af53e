#include "machine/pending_operations.h"

#include "file_system_redirection.h"
#include "host_files.h"
#include "machine/diagnostics.h"
#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/root.h"
#include "machine/text.h"
#include "write_gate.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <vector>

namespace machine {
namespace {

using detail::UniqueFd;

constexpr const char* kListName = "pending_operations";
constexpr const char* kMove = "MOVE";
constexpr const char* kDelete = "DELETE";

struct Operation {
    std::string verb;
    std::string path;
    std::string target;  // moves only
};

// The root, open and locked against other processes using the list.
class LockedRoot {
public:
    LockedRoot() : fd_(open(RootDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (fd_.valid() && flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int get() const { return fd_.get(); }
    bool valid() const { return fd_.valid(); }

private:
    UniqueFd fd_;  // closing it drops the lock
};

// Separators and line ends cannot be part of a name, nor may any other
// control character.
bool UsablePath(std::string_view path)
{
    if (path.empty())
        return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// Called with the root locked.
uint32_t ReadList(std::vector<Operation>& list)
{
    std::string text;
    const uint32_t error = detail::ReadHostFile(RootDirectory() / kListName, text);
    if (error == kFileNotFound)
        return kSuccess;
    if (error)
        return error;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Operation op;
        std::getline(fields, op.verb, '\t');
        std::getline(fields, op.path, '\t');
        std::getline(fields, op.target, '\t');
        if ((op.verb == kMove && UsablePath(op.path) && UsablePath(op.target)) ||
            (op.verb == kDelete && UsablePath(op.path)))
            list.push_back(std::move(op));
    }
    return kSuccess;
}

uint32_t WriteList(const LockedRoot& root, const std::vector<Operation>& list)
{
    if (list.empty()) {
        if (unlinkat(root.get(), kListName, 0) != 0 && errno != ENOENT)
            return detail::LastError();
        return fsync(root.get()) == 0 ? kSuccess : detail::LastError();
    }
    std::string text;
    for (const Operation& op : list)
        text += op.verb + "\t" + op.path + (op.verb == kMove ? "\t" + op.target : "") + "\n";
    return detail::ReplaceContentAt(root.get(), kListName, text, 0600);  // the root's own: owner only
}

// `op` names native paths (NativeWindowsPath).
uint32_t Queue(Operation op)
{
    if (!UsablePath(op.path) || (op.verb == kMove && !UsablePath(op.target)))
        return kInvalidParameter;
    const detail::NativeFileSystemAccess native;  // the paths are the machine's own already
    for (const std::string* path : {&op.path, &op.target}) {
        detail::WriteTarget checked;
        if (!path->empty())
            if (uint32_t error = detail::OpenWriteTarget(*path, checked))
                return error;
    }
    LockedRoot root;
    if (!root.valid())
        return detail::LastError();
    std::vector<Operation> list;
    if (uint32_t error = ReadList(list))
        return error;
    list.push_back(std::move(op));
    return WriteList(root, list);
}

// Whether `path` is the directory `folder` or lies inside it (names
// compare without regard to case).
bool IsInside(std::string_view path, std::string_view folder)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.remove_suffix(1);
    return !folder.empty() && path.size() >= folder.size() &&
           (path.size() == folder.size() || path[folder.size()] == '\\') &&
           text::EqualNoCase(path.substr(0, folder.size()), folder);
}

void ReportFailure(uint32_t error, const Operation& op)
{
    ReportDiagnostic("Pending operation failed (error " + std::to_string(error) + "): " + op.verb + " " + op.path +
                     (op.target.empty() ? "" : " -> " + op.target));
}

// Carries out one operation; one whose source or file is gone was done
// before.
uint32_t Carry(const Operation& op)
{
    if (!FileExists(op.path))
        return kSuccess;
    if (op.verb == kMove)
        return MoveFileTo(op.path, op.target, true);
    if (DirectoryExists(op.path))
        return RemoveEmptyDirectory(op.path);
    SetFileReadOnly(op.path, false);
    return DeleteOneFile(op.path);
}

}  // namespace

// The list names places on the machine itself: the system carries it out
// at the next start, without this program's redirection.
uint32_t QueueMoveAtRestart(std::string_view source, std::string_view target)
{
    return Queue(Operation{kMove, detail::NativeWindowsPath(source), detail::NativeWindowsPath(target)});
}

uint32_t QueueDeleteAtRestart(std::string_view path)
{
    return Queue(Operation{kDelete, detail::NativeWindowsPath(path), {}});
}

uint32_t RunPendingOperations()
{
    const detail::NativeFileSystemAccess native;
    LockedRoot root;
    if (!root.valid())
        return detail::LastError();
    std::vector<Operation> list;
    if (uint32_t error = ReadList(list))
        return error;
    uint32_t firstError = kSuccess;
    while (!list.empty()) {
        const Operation op = list.front();
        if (const uint32_t error = Carry(op)) {
            ReportFailure(error, op);
            if (!firstError)
                firstError = error;
        }
        list.erase(list.begin());
        if (uint32_t error = WriteList(root, list))
            return firstError ? firstError : error;
    }
    return firstError;
}

// Deletions are safe to repeat, so the list is written once at the end: a
// run cut short leaves deletions queued that find nothing left to do.
uint32_t RunPendingDeletionsWithin(std::string_view folder, std::vector<std::string>& deleted)
{
    const std::string nativeFolder = detail::NativeWindowsPath(folder);
    if (!UsablePath(nativeFolder))
        return kInvalidParameter;
    const detail::NativeFileSystemAccess native;
    LockedRoot root;
    if (!root.valid())
        return detail::LastError();
    std::vector<Operation> list;
    if (uint32_t error = ReadList(list))
        return error;
    std::vector<Operation> kept;
    uint32_t firstError = kSuccess;
    for (const Operation& op : list) {
        if (op.verb != kDelete || !IsInside(op.path, nativeFolder)) {
            kept.push_back(op);
        } else if (const uint32_t error = Carry(op)) {
            ReportFailure(error, op);
            kept.push_back(op);
            if (!firstError)
                firstError = error;
        } else {
            deleted.push_back(op.path);
        }
    }
    if (kept.size() == list.size())
        return firstError;
    const uint32_t written = WriteList(root, kept);
    return firstError ? firstError : written;
}

size_t PendingOperationCount()
{
    LockedRoot root;
    std::vector<Operation> list;
    if (!root.valid() || ReadList(list) != kSuccess)
        return 0;
    return list.size();
}

}  // namespace machine

#include "records/undo_guard.h"

#include "machine/directories.h"
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/root.h"

namespace {

// Whether `inner` lies strictly below `outer` (both lexically normal).
bool IsBelow(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return i != inner.end();
}

// The host path in its plain form: normal, without a trailing separator.
std::filesystem::path HostOf(const std::string& windowsPath)
{
    std::filesystem::path host = machine::ToHostPath(windowsPath).lexically_normal();
    if (!host.has_filename() && host.has_relative_path())
        host = host.parent_path();
    return host;
}

std::filesystem::path DriveC()
{
    std::filesystem::path drive = (machine::RootDirectory() / "drive_c").lexically_normal();
    return drive.has_filename() ? drive : drive.parent_path();
}

}  // namespace

std::string WithoutTrailingBackslash(std::string path)
{
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

std::vector<std::filesystem::path> CUndoGuard::ProtectedDirectories() const
{
    const CSystemDirs& dirs = dirs_;
    std::vector<std::filesystem::path> directories;
    for (const std::string* own : {&dirs.windows, &dirs.system, &dirs.inf, &dirs.programFiles,
                                   &dirs.temp})
        if (!own->empty())
            directories.push_back(HostOf(*own));
    // A 32-bit installer on a 64-bit system reaches the system folder as
    // SysWOW64; the real one, through Sysnative, is the system's as well.
    if (!dirs.windows.empty())
        directories.push_back(HostOf(dirs.windows + "\\Sysnative"));
    // The users' folder and every user's own folder hold the shortcuts'
    // menus and the temporary directory.
    directories.push_back(HostOf("C:\\Users"));
    if (!dirs.temp.empty())
        directories.push_back(HostOf(dirs.temp).parent_path());
    return directories;
}

bool CUndoGuard::MayDeleteFile(const std::string& path) const
{
    const std::filesystem::path host = HostOf(path);
    return !host.empty() && IsBelow(host, DriveC());
}

bool CUndoGuard::MayRemoveDirectory(const std::string& path) const
{
    const std::filesystem::path host = HostOf(path);
    if (host.empty() || !IsBelow(host, DriveC()))
        return false;
    for (const std::filesystem::path& own : ProtectedDirectories())
        if (host == own || IsBelow(own, host))
            return false;
    return true;
}

void CUndoGuard::RemoveEmptyDirectories(std::string directory) const
{
    directory = WithoutTrailingBackslash(std::move(directory));
    while (directory.size() > 3 && MayRemoveDirectory(directory) &&
           machine::RemoveEmptyDirectory(directory) == machine::kSuccess) {
        const size_t slash = directory.find_last_of('\\');
        if (slash == std::string::npos)
            break;
        directory.resize(slash);
    }
}

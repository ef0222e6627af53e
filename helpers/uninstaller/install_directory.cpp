#include "uninstaller/install_directory.h"

#include "machine/directories.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace uninstaller {
namespace {

constexpr std::chrono::milliseconds kPollInterval{200};

bool ProcessGone(int process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state follows the closing parenthesis of the program's name.
    const size_t close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

bool SamePath(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether `path` is `folder` or lies below it.
bool IsWithin(const std::string& path, const std::string& folder)
{
    return SamePath(path, folder) ||
           (path.size() > folder.size() && path[folder.size()] == '\\' &&
            strncasecmp(path.data(), folder.data(), folder.size()) == 0);
}

std::vector<std::string> StandardFolders()
{
    return {machine::WindowsDirectory(), machine::ProgramFilesDirectory(), "C:\\Program Files (x86)",
            "C:\\Users", "C:\\ProgramData"};
}

// The Windows form of the directory as the machine sees it: ".." taken
// away, the case of the folders that exist.
std::string Canonical(const std::string& directory)
{
    const fs::path host = machine::ToHostPath(directory);
    return host.empty() ? std::string() : machine::ToWindowsPath(host);
}

bool IsDriveTop(const std::string& path)
{
    return path.size() <= 3;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Removes `folder` and each folder above it while it is empty and may be
// removed.
void RemoveEmptyFolders(std::string folder)
{
    while (!IsDriveTop(folder) && MayRemove(folder) && machine::RemoveEmptyDirectory(folder) == 0)
        folder = ParentOf(folder);
}

}  // namespace

void WaitForProcessEnd(int process, std::chrono::seconds limit)
{
    if (process <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ProcessGone(process) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
}

bool MayRemove(const std::string& directory)
{
    const std::string path = Canonical(directory);
    if (path.empty() || IsDriveTop(path) || IsWithin(path, machine::WindowsDirectory()))
        return false;
    for (const std::string& folder : StandardFolders())
        if (IsWithin(folder, path))
            return false;
    return true;
}

// Once the installer has ended, it has removed all it could of its own
// files; the ones it could not (in use, like the installer itself) are
// queued for the next start, and that list is what says which of the
// files still in the directory are the installation's.
bool RemoveInstalledFiles(const std::string& directory)
{
    if (!MayRemove(directory))
        return false;
    const std::string path = Canonical(directory);
    std::vector<std::string> deleted;
    const uint32_t error = machine::RunPendingDeletionsWithin(path, deleted);
    for (const std::string& file : deleted)
        RemoveEmptyFolders(ParentOf(file));
    RemoveEmptyFolders(path);
    return error == 0;
}

}  // namespace uninstaller

#include "file_system_redirection.h"

#include "host_files.h"
#include "machine/root.h"
#include "machine/windows_version.h"
#include "registry_store.h"

#include <mutex>
#include <optional>
#include <strings.h>

namespace fs = std::filesystem;

namespace machine::detail {
namespace {

constexpr const char* kWindowsFolder = "Windows";
constexpr const char* kSystemFolder = "System32";
constexpr const char* kEmulatedSystemFolder = "SysWOW64";
constexpr const char* kNativeSystemAlias = "Sysnative";

thread_local int nativeAccessDepth = 0;

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The folders below System32 that 32- and 64-bit programs share, as the
// components that follow System32.
bool IsSharedSystemFolder(const std::vector<std::string>& parts)
{
    static const std::vector<std::vector<const char*>> kShared = {
        {"catroot"}, {"catroot2"}, {"driverstore"}, {"drivers", "etc"}, {"logfiles"}, {"spool"}};
    for (const auto& shared : kShared) {
        if (parts.size() < 2 + shared.size())
            continue;
        bool matches = true;
        for (size_t i = 0; i < shared.size() && matches; ++i)
            matches = SameName(parts[2 + i], shared[i]);
        if (matches)
            return true;
    }
    return false;
}

// What the emulation answer was worked out from: the root, the changes this
// process made to a registry store, and the store's files for changes of
// other processes.
struct RegistryVersion {
    fs::path root;
    uint64_t changes = 0;
    HostFileVersion store, log;

    bool operator==(const RegistryVersion& other) const
    {
        return root == other.root && changes == other.changes && store == other.store && log == other.log;
    }
};

RegistryVersion CurrentRegistryVersion()
{
    RegistryVersion version;
    version.root = RootDirectory();
    version.changes = RegistryStore::ChangeCount();
    version.store = VersionOfHostFile(version.root / "registry.db");
    version.log = VersionOfHostFile(version.root / "registry.db-wal");
    return version;
}

// Whether the root describes a 64-bit Windows, where this program runs
// under the 32-bit emulation. Asked for paths in the system folder only,
// and worked out again only when the registry may have changed.
bool RunsUnderEmulation()
{
    static std::mutex mutex;
    static std::optional<RegistryVersion> cachedVersion;
    static bool cached = false;
    const RegistryVersion version = CurrentRegistryVersion();
    {
        std::lock_guard lock(mutex);
        if (cachedVersion && *cachedVersion == version)
            return cached;
    }
    bool wow64 = false;
    const bool emulated = QueryWow64Process(wow64) && wow64;
    std::lock_guard lock(mutex);
    cachedVersion = version;
    cached = emulated;
    return emulated;
}

bool IsInWindowsFolder(const DrivePath& path)
{
    return path.letter == 'C' && path.parts.size() >= 2 && SameName(path.parts[0], kWindowsFolder);
}

}  // namespace

bool ApplyFileSystemRedirection(DrivePath& path)
{
    if (nativeAccessDepth > 0 || !IsInWindowsFolder(path))
        return false;
    std::string& folder = path.parts[1];
    const bool nativeAlias = SameName(folder, kNativeSystemAlias);
    const bool redirected = SameName(folder, kSystemFolder) && !IsSharedSystemFolder(path.parts);
    if (!(nativeAlias || redirected) || !RunsUnderEmulation())
        return false;
    folder = nativeAlias ? kSystemFolder : kEmulatedSystemFolder;
    return true;
}

std::string NativeWindowsPath(std::string_view path)
{
    std::optional<DrivePath> place;
    {
        const NativeFileSystemAccess native;
        place = ParseWindowsPath(path);
    }
    if (!place || !ApplyFileSystemRedirection(*place))
        return std::string(path);
    std::string native = "C:";
    for (const std::string& part : place->parts)
        native += "\\" + part;
    return native;
}

NativeFileSystemAccess::NativeFileSystemAccess() { ++nativeAccessDepth; }
NativeFileSystemAccess::~NativeFileSystemAccess() { --nativeAccessDepth; }

}  // namespace machine::detail

#include "machine/administrator.h"

#include "machine/root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {
namespace {

constexpr const char* kStoreName = "registry.db";

// Ours and writable by us; a missing store counts as its folder's.
bool WritableByUs(const std::filesystem::path& path, bool mayBeMissing)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return mayBeMissing && errno == ENOENT;
    return info.st_uid == geteuid() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

bool IsAdministrator()
{
    const std::filesystem::path root = RootDirectory();
    return WritableByUs(root, false) && WritableByUs(root / kStoreName, true);
}

}  // namespace machine

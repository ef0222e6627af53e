// File names built from the module's own path, the private cache directory
// and the file time stamps.
#include "internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace colorxf {
namespace {

std::string compute_module_path()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KT_CreateICCTransform), &info) == 0 || !info.dli_fname)
        return std::string();
    std::string p = info.dli_fname;
    if (!p.empty() && p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            p = std::string(cwd) + "/" + p;
    }
    return p;
}

// Directory that only this user can write: checks a directory found by
// lstat (no link), owned by us, without group/other write permission.
bool private_dir_ok(const std::string& dir)
{
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0022) == 0;
}

} // namespace

std::string module_path()
{
    static const std::string path = compute_module_path();
    return path;
}

std::string replace_extension(const std::string& path, const char* ext)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "." + ext;
    return path.substr(0, dot + 1) + ext;
}

std::string archive_path()
{
    std::string m = module_path();
    if (m.empty())
        return std::string();
    return replace_extension(m, "CTD");
}

std::string cache_directory()
{
    std::string base;
    const char* env = std::getenv("TMPDIR");
    if (env && *env)
        base = env;
    else if ((env = std::getenv("XDG_RUNTIME_DIR")) && *env)
        base = env;
    else
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    struct stat st;
    if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    if (st.st_uid == geteuid() && (st.st_mode & 0022) == 0)
        return base;   // already private to this user
    // A shared directory (such as /tmp): a per-user subdirectory of mode 0700.
    std::string dir = base + "/colorxf-" + std::to_string(static_cast<unsigned long>(geteuid()));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    if (!private_dir_ok(dir))
        return std::string();
    return dir;
}

std::string cache_file_path(int slot)
{
    if (slot < 1 || slot > 3)
        slot = 0;
    std::string dir = cache_directory();
    std::string m = module_path();
    if (dir.empty() || m.empty())
        return std::string();
    std::string file = m.substr(m.find_last_of('/') + 1);
    size_t dot = file.find_last_of('.');
    if (dot != std::string::npos)
        file.resize(dot);
    if (slot != 0)
        file += std::to_string(slot);
    file += ".CCC";
    return dir + "/" + file;
}

uint32_t file_stamp(const std::string& path)
{
    if (path.empty())
        return 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    int rc = fstat(fd, &st);
    close(fd);
    if (rc != 0)
        return 0;
    // 100 ns units since 1601-01-01, the stamp form of the cache file
    // header; its low 32 bits.
    uint64_t ft = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                  static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
    return static_cast<uint32_t>(ft);
}

uint32_t module_stamp()
{
    static const uint32_t stamp = file_stamp(module_path());
    return stamp;
}

uint32_t archive_stamp()
{
    static const uint32_t stamp = file_stamp(archive_path());
    return stamp;
}

} // namespace colorxf

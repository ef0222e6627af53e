#include "machine/root.h"

#include "machine/errors.h"
#include "machine/system_info.h"
#include "user.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace machine {
namespace {

fs::path DefaultRootDirectory()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "korvane" / "machine";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "korvane" / "machine";
}

}  // namespace

uint32_t CreateRoot(const fs::path& dir)
{
    const fs::path drive = dir / "drive_c";
    // SysWOW64 holds the 32-bit system files of a 64-bit Windows, where the
    // installer's accesses to System32 go (file_system_redirection.h).
    for (const fs::path& sub : {drive / "Windows" / "System32", drive / "Windows" / "SysWOW64",
                                drive / "Windows" / "Inf", drive / "Program Files"}) {
        std::error_code ec;
        fs::create_directories(sub, ec);
        if (ec)
            return WinErrorFromErrno(ec.value());
    }
    return detail::MakePrivateDirectory(drive / "Users" / detail::UserName() / "Temp");
}

fs::path RootDirectory()
{
    const char* chosen = std::getenv("KORVANE_ROOT");
    const fs::path dir = chosen && *chosen ? fs::absolute(chosen) : DefaultRootDirectory();

    // Layout creation and the first description of the machine happen once
    // per root and process; the description is written only into a root
    // whose registry store did not exist yet.
    static std::mutex mutex;
    static std::set<fs::path> prepared;
    bool isNew = false;
    {
        std::lock_guard lock(mutex);
        if (!prepared.insert(dir).second)
            return dir;
        isNew = !fs::exists(dir / "registry.db");
        CreateRoot(dir);
    }
    if (isNew)
        WriteDefaultSystemInfo();
    return dir;
}

}  // namespace machine

#include "machine/process.h"

#include "machine/paths.h"

#include <filesystem>
#include <system_error>

namespace machine {

std::string ModuleFileName()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : ToWindowsPath(exe);
}

}  // namespace machine

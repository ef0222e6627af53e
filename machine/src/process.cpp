/*
 * Reports the running program's executable as a Windows path, taken from the /proc/self/exe link,
 * and its process id.
 */
#include "machine/process.h"

#include "machine/paths.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace machine {

std::string ModuleFileName()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : ToWindowsPath(exe);
}

uint32_t CurrentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

}  // namespace machine

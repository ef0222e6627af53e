/*
 * Fills a directory with the filter program, the hook and, if one is named, a filter library,
 * passing each through one helper that overwrites old copies.
 */
#include "filter_stage.h"

namespace fs = std::filesystem;

namespace jobhook::test {
namespace {

void Install(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Set after the copy, so the result does not depend on the source file's mode.
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace

void StageFilterProgram(const fs::path& dir, const std::string& filterLibrary)
{
    fs::create_directories(dir);
    Install(JOBHOOK_FILTER_PROGRAM, dir / "jobhook-filter");
    Install(JOBHOOK_MODULE, dir / "libjobhook-ud.so");
    if (!filterLibrary.empty())
        Install(filterLibrary, dir / "libjobhook-um.so");
}

}  // namespace jobhook::test

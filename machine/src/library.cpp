/*
 * Loads shared libraries by path and reports failures as Windows error numbers: kModuleNotFound
 * when there is no such regular file, kBadExeFormat when dlopen refuses it. The handle goes to
 * LibrarySymbol and finally to FreeLibrary.
 */
#include "machine/library.h"

#include "machine/paths.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace machine {

LibraryHandle LoadLibraryFile(std::string_view path, uint32_t* error)
{
    auto report = [error](uint32_t code) {
        if (error)
            *error = code;
        return nullptr;
    };

    const std::filesystem::path host = ToHostPath(path);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_regular_file(host, ec))
        return report(kModuleNotFound);

    // An absolute name keeps dlopen from searching the library path for a
    // file of the same name elsewhere.
    const std::filesystem::path absolute = std::filesystem::absolute(host, ec);
    if (ec)
        return report(kModuleNotFound);

    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return report(kBadExeFormat);
    if (error)
        *error = 0;
    return handle;
}

void* LibrarySymbol(LibraryHandle library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void FreeLibrary(LibraryHandle library)
{
    if (library)
        dlclose(library);
}

}  // namespace machine

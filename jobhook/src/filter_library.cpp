/*
 * Loads the filter library that belongs to this module and keeps its handle and entry points in
 * the job state. Opening derives the library's path from the module's own; closing clears the
 * handle, so a second close skips dlclose.
 */
#include "filter_library.h"

#include <dlfcn.h>

namespace jobhook {
namespace {

// The path this module was loaded from.
std::string ModulePath()
{
    Dl_info info{};
    // Looking up a function of this module makes dladdr name the module's file, whatever program
    // loaded it.
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

DrvFBEntry* Entry(void* library, const char* name)
{
    return reinterpret_cast<DrvFBEntry*>(dlsym(library, name));
}

}  // namespace

bool OpenFilterLibrary(SplJobState& state)
{
    const std::optional<std::string> path = FilterLibraryPath(ModulePath());
    // RTLD_NOW makes unresolved symbols fail here, not in the middle of a job.
    void* library = path ? dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library == nullptr) {
        state.status |= JOBHOOK_STATUS_ABORTED;
        return false;
    }
    state.library = library;
    state.filter = FilterEntries{
        .startDoc = Entry(library, "DrvFBStartDoc"),
        .endDoc = Entry(library, "DrvFBEndDoc"),
        .startPage = Entry(library, "DrvFBStartPage"),
        .endPage = Entry(library, "DrvFBEndPage"),
        .writePrinter = Entry(library, "DrvFBWritePrinter"),
        .abort = Entry(library, "DrvFBAbort"),
        .updatePInfo = Entry(library, "DrvFBUpdatePInfo"),
    };
    // Only this entry is required; the others may stay null.
    if (state.filter.startDoc == nullptr) {
        state.status |= JOBHOOK_STATUS_ABORTED;
        CloseFilterLibrary(state);
        return false;
    }
    return true;
}

void CloseFilterLibrary(SplJobState& state)
{
    if (state.library != nullptr)
        dlclose(state.library);
    state.library = nullptr;
    state.filter = FilterEntries{};
    state.filterJob = 0;
}

}  // namespace jobhook

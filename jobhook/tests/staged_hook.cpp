/*
 * Copies a hook and an optional filter library into a temporary directory, loads the hook from
 * there and resolves its exports into members that tests call. The spooler it installs treats the
 * printer pointer as a TestPrinter, so port output and value requests land in the test's own
 * object. Each copy is a separate file, so the loader gives it separate globals.
 */
#include "staged_hook.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace fs = std::filesystem;

namespace jobhook::test {
namespace {

int32_t WriteToTestPort(void* printer, const void* buffer, uint32_t size, uint32_t* written)
{
    static_cast<TestPrinter*>(printer)->port.append(static_cast<const char*>(buffer), size);
    *written = size;
    return 1;
}

uint32_t ReadTestValue(void* printer, const char* name, void* data, uint32_t size, uint32_t* needed)
{
    auto* testPrinter = static_cast<TestPrinter*>(printer);
    // Noted before the lookup, so tests also see requests for names that have no value. Such a
    // name returns 2; a buffer under 4 bytes returns 122 with `needed` set to 4.
    testPrinter->valuesAsked.emplace_back(name);
    auto it = testPrinter->values.find(name);
    if (it == testPrinter->values.end())
        return 2;
    *needed = sizeof(uint32_t);
    if (size < sizeof(uint32_t))
        return 122;
    std::memcpy(data, &it->second, sizeof(uint32_t));
    return 0;
}

template <typename Function>
Function Resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == nullptr)
        throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

const JobHookSpooler& TestSpooler()
{
    static const JobHookSpooler spooler{&WriteToTestPort, &ReadTestValue};
    return spooler;
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "jobhook-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Taking an error code keeps remove_all from throwing file system errors out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

StagedHook::StagedHook(const std::string& filterSource, const std::string& moduleName,
                       const std::string& filterName)
{
    const fs::path module = dir_.path() / moduleName;
    fs::copy_file(JOBHOOK_MODULE, module);
    if (!filterSource.empty()) {
        const fs::path filter = dir_.path() / filterName;
        fs::copy_file(filterSource, filter);
        // The loader keeps one image per file, so this handle and the hook's own share the same
        // recorded calls.
        filter_ = dlopen(filter.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    hook_ = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hook_ == nullptr)
        throw std::runtime_error(std::string("cannot load the hook: ") + dlerror());
    startDoc = Resolve<decltype(startDoc)>(hook_, "DrvSplStartDoc");
    writePrinter = Resolve<decltype(writePrinter)>(hook_, "DrvSplWritePrinter");
    startPage = Resolve<decltype(startPage)>(hook_, "DrvSplStartPage");
    endPage = Resolve<decltype(endPage)>(hook_, "DrvSplEndPage");
    endDoc = Resolve<decltype(endDoc)>(hook_, "DrvSplEndDoc");
    abort = Resolve<decltype(abort)>(hook_, "DrvSplAbort");
    close = Resolve<decltype(close)>(hook_, "DrvSplClose");
    setSpooler = Resolve<decltype(setSpooler)>(hook_, "JobHookSetSpooler");
    getJobInfo = Resolve<decltype(getJobInfo)>(hook_, "JobHookGetJobInfo");
    setSpooler(&TestSpooler());
}

StagedHook::~StagedHook()
{
    // dir_ is destroyed after this body, so both libraries are closed before their files are
    // removed.
    if (hook_ != nullptr)
        dlclose(hook_);
    if (filter_ != nullptr)
        dlclose(filter_);
}

std::vector<RecordedCall>& StagedHook::calls()
{
    static std::vector<RecordedCall> none;
    if (filter_ == nullptr)
        return none;
    return *Resolve<decltype(&RecorderCalls)>(filter_, "RecorderCalls")();
}

void StagedHook::setFilterResults(uintptr_t filterJob, uintptr_t result)
{
    // Needs a staged library that exports the recorder functions; Resolve throws if the name is
    // not found.
    Resolve<decltype(&RecorderSetResults)>(filter_, "RecorderSetResults")(filterJob, result);
}

}  // namespace jobhook::test

// Copies the hook module and a filter library into a fresh directory, the
// way they are installed, and loads the hook from there, so each test gets
// its own hook and filter with clean state.
#pragma once

#include "jobhook/jobhook.h"
#include "recording_filter/recording_filter.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace jobhook::test {

// A printer as the test spooler sees it: its port output and data values.
struct TestPrinter {
    std::string port;
    std::map<std::string, uint32_t> values;
    std::vector<std::string> valuesAsked;
};

// The spooler services that write to and read from a TestPrinter.
const JobHookSpooler& TestSpooler();

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class StagedHook {
public:
    // `filterSource` is copied under the filter name that matches
    // `moduleName`; an empty source stages no filter library.
    explicit StagedHook(const std::string& filterSource = RECORDING_FILTER,
                        const std::string& moduleName = "libjobhook-ud.so",
                        const std::string& filterName = "libjobhook-um.so");
    ~StagedHook();
    StagedHook(const StagedHook&) = delete;
    StagedHook& operator=(const StagedHook&) = delete;

    // The calls the staged recording filter received.
    std::vector<RecordedCall>& calls();
    void setFilterResults(uintptr_t filterJob, uintptr_t result);

    decltype(&DrvSplStartDoc) startDoc;
    decltype(&DrvSplWritePrinter) writePrinter;
    decltype(&DrvSplStartPage) startPage;
    decltype(&DrvSplEndPage) endPage;
    decltype(&DrvSplEndDoc) endDoc;
    decltype(&DrvSplAbort) abort;
    decltype(&DrvSplClose) close;
    decltype(&JobHookSetSpooler) setSpooler;
    decltype(&JobHookGetJobInfo) getJobInfo;

private:
    TempDir dir_;
    void* hook_ = nullptr;
    void* filter_ = nullptr;  // keeps the recording alive when the hook unloads it
};

}  // namespace jobhook::test

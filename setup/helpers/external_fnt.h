// The bridge to the helper libraries and programs that ship beside the
// installer. At start-up it finds and loads them and looks up their entry
// points; afterwards every call into a helper goes through one of the
// guarded calls below, which logs the call, tolerates a missing library or
// entry point and turns a fault inside the helper into a failure result.
//
// Every entry point is one row of a table (name, library, C signature,
// failure results, log form) and every call goes through one guarded-call
// helper. The table of loaded libraries is written once by Load and only
// read afterwards, so the guarded calls may be made from any thread.
#pragma once

#include "helpers/helper_api.h"
#include "helpers/helper_config.h"
#include "machine/library.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

class CLog;

class CExternalFnt {
public:
    explicit CExternalFnt(CLog& log);
    ~CExternalFnt();
    CExternalFnt(const CExternalFnt&) = delete;
    CExternalFnt& operator=(const CExternalFnt&) = delete;

    // Loads the libraries named in `section` of the data file (and its
    // platform variant) and resolves their entry points. Always true: what
    // cannot be loaded shows in the log and in the missing entry points.
    bool Load(const std::string& section, const CHelperConfig& config);

    // Frees every loaded library; all entry points become missing.
    void Release();

    std::string ResourceLibraryPath() const { return resourcePath_; }
    std::string NetworkManagerPath() const { return networkManagerPath_; }
    std::string UninstallerPath() const { return uninstallerPath_; }
    std::string ManualViewerPath() const { return manualViewerPath_; }
    machine::LibraryHandle ResourceLibrary() const;

    // Utility library. A failed or missing call reports a count of -1.
    bool GetDevicePort(const std::string& manufacturer, const std::string& model,
                       const std::string& vidPid, std::vector<std::string>& ports,
                       int32_t& portCount) const;
    bool StartPreventPnP(const std::string& param) const;
    bool EndPreventPnP(const std::string& param) const;
    bool RemoveHardwareWizardDialog() const;
    bool MySetForegroundNHWdDialog() const;
    bool SystemRefresh(const std::string& manufacturerModel, const std::string& vidPid) const;
    bool RemoveUnknownDev(const std::string& manufacturerModel, const std::string& vidPid) const;
    int32_t SaveFile(const std::string& file, const std::string& machineKey, int32_t reserved) const;
    uint32_t GetDiskFreeSpaceZN(const std::string& directory) const;
    int32_t MyGetDeviceIDFromPort(const std::string& port, std::string& deviceId) const;

    // Installer library.
    int32_t MyInstall(int32_t reserved, const std::string& installingKey, const std::string& itemKey,
                      int32_t installed) const;
    int32_t MyCreateShortCut(int32_t reserved, const std::string& installingKey,
                             const std::string& shortcutKey) const;

    // Diagnosis and test-page libraries. The test-page calls report -1
    // (not printed) when they fail, so the caller prints the system page.
    int32_t Diagnosis(const std::string& manufacturer, const std::string& printer,
                      const std::string& model, const std::string& vidPid) const;
    int32_t DiagnosisEx(const std::string& manufacturer, const std::string& printer,
                        const std::string& model, const std::string& vidPid,
                        int32_t reserved) const;
    int32_t PrintTestPage(const std::string& printer, const std::string& param2,
                          const std::string& param3, const std::string& resourceLibrary,
                          const std::string& param4) const;
    int32_t MetaTestPage(const std::string& printer, const std::string& param2) const;
    int32_t PrintPrnFile(const std::string& printer, const std::string& param2) const;

    // Network-management library. MyGetPrinterDesc reports 0 for success
    // only; a failed or missing call reports -1.
    int32_t MyGetPrinterDesc(const std::string& address, std::string& description,
                             int32_t flag) const;
    int32_t MyGetIPX(const std::string& ipAddress, std::string& ipxAddress) const;
    int32_t MySetNetworkPort(const std::string& port, const std::string& ipAddress,
                             const std::string& text1, const std::string& text2,
                             const std::string& text3, int32_t flag) const;
    int32_t MySetNetworkPortEx(const std::string& port, const std::string& ipAddress,
                               const std::string& callerText, const std::string& ipxAddress,
                               const std::string& text1, const std::string& text2,
                               const std::string& text3, int32_t flag) const;
    int32_t MyDelNetworkPort(const std::string& port, const std::string& text, int32_t flag) const;

    // Pre-installer library.
    int32_t Preinstall(const std::string& commandLine, void* window) const;

    // IP-setting library. SetIP reports 0 for success only: a missing entry
    // point gives 127, a fault 1067. GetNetPrinter gives 1 (no printers)
    // when it fails; `records`, when given, is grown to `size` bytes first.
    uint32_t SetIP(const std::string& text1, const std::string& text2, const std::string& text3,
                   const std::string& text4) const;
    int32_t GetNetPrinter(std::vector<unsigned char>* records, uint32_t& size,
                          uint32_t& count) const;

    // Remote-install library: a computer's name, or a whole remote job
    // record (`size` bytes, the computer's name in its first 256) handed
    // over in its place. Nothing of the record is logged.
    int32_t DoRemoteInstall(const std::string& computer) const;
    int32_t DoRemoteInstall(char* jobRecord, size_t size) const;

    // Whether an entry point was resolved (for callers that take another
    // road when a helper is absent).
    bool HasEntryPoint(const char* name) const;

    enum Library : int {
        kInstallerLib, kUtilityLib, kRemoteInstallLib, kDiagnosisLib, kTestPageLib,
        kNetworkManagerLib, kResourceLib, kPreInstallerLib, kSetIpLib, kLibraryCount
    };

    // An entry point by name and library, and one the bridge calls, with
    // its signature, failure results and log form; the table of entry
    // points in external_fnt.cpp defines them.
    struct EntryPoint;
    template <class Fn>
    struct HelperCall;

private:
    void LoadLibraries(const std::string& section, const CHelperConfig& config);
    void LoadOne(int slot, const char* displayName, const std::string& path);

    // The entry point's address in its library, or null.
    void* Address(const EntryPoint& point) const;
    // The entry point, or null after logging its "==> NULL" line.
    template <class Fn>
    Fn Find(const HelperCall<Fn>& entry) const;
    // Logs the call (with `logArgs`) and makes it guarded; empty after
    // logging its "GPF" line when it faults.
    template <class Fn, class... LogArgs, class... Args>
    auto Run(const HelperCall<Fn>& entry, Fn fn, const std::tuple<LogArgs...>& logArgs,
             Args... args) const;
    // The whole call: the entry's "missing" result when it is not there,
    // its "faulted" result when it faults, else what it returned.
    template <class Fn, class... LogArgs, class... Args>
    auto CallLogging(const HelperCall<Fn>& entry, const std::tuple<LogArgs...>& logArgs,
                     Args... args) const;
    // The same, logging the call's own arguments.
    template <class Fn, class... Args>
    auto Call(const HelperCall<Fn>& entry, Args... args) const;

    CLog& log_;
    std::array<machine::LibraryHandle, kLibraryCount> libraries_{};
    std::string resourcePath_;
    std::string networkManagerPath_;
    std::string uninstallerPath_;
    std::string manualViewerPath_;
};

/*
 * Calls functions that live in separately loaded helper libraries, so that a missing function or a
 * crash inside one becomes an ordinary return value and a log line. Load walks a table of
 * libraries and programs, works out each path from the configuration and fills the library slots;
 * the wrappers look their function up by name on each call, and Release empties the slots. A
 * wrapper normally goes through Call to CallLogging, which uses Find for the address and Run for
 * the guarded call. Wrappers that must know whether the call returned, or that log other values,
 * enter this chain lower down.
 */
#include "helpers/external_fnt.h"

#include "log/log.h"
#include "machine/guarded_call.h"

#include <cstring>
#include <optional>
#include <tuple>

namespace {

// The Windows error for a missing file, logged when a path comes out empty and no load is
// attempted.
constexpr uint32_t kFileNotFound = 2;
// The Windows error for a process that ended unexpectedly; SetIP answers with it after a fault,
// because its result is an error code.
constexpr uint32_t kProcessAborted = 1067;
// Answer of the test-page calls both when the entry point is missing and when it faults, so the
// caller can't tell these apart; the log can.
constexpr int32_t kNotPrinted = -1;

// Decides how LoadLibraries treats a table row. kTestPage loads like kLibrary and differs only in
// where ConfiguredPath looks for its path; kProgram rows are not loaded at all, only their path is
// kept.
enum class Kind { kLibrary, kNetworkManager, kTestPage, kProgram };

}  // namespace

// An entry point of a helper library, found by its name in its library.
struct CExternalFnt::EntryPoint {
    // The exported name, which is also what HasEntryPoint compares and what the log lines for a
    // missing or faulting call print.
    const char* name;
    // Index into libraries_, so an entry point is looked for in this one library and no other.
    Library library;
};

// An entry point the bridge calls: its C signature, what the call answers
// when the entry point is missing or faults, and the printf form of its
// "Call ..." log line (null: the call is not logged).
template <class Result, class... Params>
struct CExternalFnt::HelperCall<Result (*)(Params...)> : EntryPoint {
    using ResultType = Result;
    // Returned when Find gives null. It has to be a value the caller already takes as failure,
    // which differs by function: 0 for most rows, -1 or 1 where 0 means something else.
    Result missing;
    Result faulted;
    const char* logForm;
};

namespace {

using Bridge = CExternalFnt;
// The function pointer type supplies both the result type and the parameters, so a row can't
// disagree with its Fn. The inner braces in the rows below fill the EntryPoint base. Within the
// member functions the name Call means the member template instead.
template <class Fn>
using Call = CExternalFnt::HelperCall<Fn>;

// The entry points, library by library: one line each.
const Call<GetDevicePortFn> kGetDevicePort{{"GetDevicePort", Bridge::kUtilityLib}, 0, 0,
                                           "Call GetDevicePort(%s,%s,%s,lpPort,lpdwPortNum)"};
const Call<StartPreventPnPFn> kStartPreventPnP{{"StartPreventPnP", Bridge::kUtilityLib}, 0, 0,
                                               "Call StartPreventPnP(%s)"};
const Call<EndPreventPnPFn> kEndPreventPnP{{"EndPreventPnP", Bridge::kUtilityLib}, 0, 0,
                                           "Call EndPreventPnP(%s)"};
// The null form leaves out only the "Call ..." line; a missing entry point or a fault is still
// logged.
const Call<RemoveHardwareWizardDialogFn> kRemoveHardwareWizardDialog{
    {"RemoveHardwareWizardDialog", Bridge::kUtilityLib}, 0, 0, nullptr};
const Call<MySetForegroundNHWdDialogFn> kMySetForegroundNHWdDialog{
    {"MySetForegroundNHWdDialog", Bridge::kUtilityLib}, 0, 0, nullptr};
const Call<SystemRefreshFn> kSystemRefresh{{"SystemRefresh", Bridge::kUtilityLib}, 0, 0,
                                           "Call SystemRefresh(%s,%s)"};
// A bare EntryPoint has no signature, so it can be asked about through HasEntryPoint but not
// passed to Find or Call.
const Bridge::EntryPoint kSystemRefreshOnly{"SystemRefreshOnly", Bridge::kUtilityLib};
const Call<RemoveUnknownDevFn> kRemoveUnknownDev{{"RemoveUnknownDev", Bridge::kUtilityLib}, 0, 0,
                                                 "Call RemoveUnknownDev(%s,%s)"};
const Call<SaveFileFn> kSaveFile{{"SaveFile", Bridge::kUtilityLib}, 0, 0, "Call SaveFile(%s,%s,%d)"};
const Call<GetDiskFreeSpaceZNFn> kGetDiskFreeSpaceZN{{"GetDiskFreeSpaceZN", Bridge::kUtilityLib},
                                                     0, 0, "Call GetDiskFreeSpaceZN(%s)"};
// The form has no conversions although Call hands it the port and the buffer; printf formatting
// ignores surplus arguments. Too few arguments for a form would be undefined behaviour, so a form
// may log less than the call passes but not more.
const Call<MyGetDeviceIDFromPortFn> kMyGetDeviceIDFromPort{
    {"MyGetDeviceIDFromPort", Bridge::kUtilityLib}, 0, 0, "Call MyGetDeviceIDFromPort"};

const Call<MyInstallFn> kMyInstall{{"MyInstall", Bridge::kInstallerLib}, 0, 0,
                                   "Call MyInstall(%d,%s,%s,%d)"};
const Call<MyCreateShortCutFn> kMyCreateShortCut{{"MyCreateShortCut", Bridge::kInstallerLib}, 0, 0,
                                                 "Call MyCreateShortCut(%d,%s,%s)"};

const Call<DiagnosisFn> kDiagnosis{{"Diagnosis", Bridge::kDiagnosisLib}, 0, 0,
                                   "Call Diagnosis(%s,%s,%s,%s)"};
const Call<DiagnosisExFn> kDiagnosisEx{{"DiagnosisEx", Bridge::kDiagnosisLib}, 0, 0,
                                       "Call DiagnosisEx(%s,%s,%s,%s,%d)"};

const Call<PrintTestPageFn> kPrintTestPage{{"PrintTestPage", Bridge::kTestPageLib}, kNotPrinted,
                                           kNotPrinted, "Call PrintTestPage(%s,%s,%s,%s,%s)"};
const Call<MetaTestPageFn> kMetaTestPage{{"MetaTestPage", Bridge::kTestPageLib}, kNotPrinted,
                                         kNotPrinted, "Call MetaTestPage(%s,%s)"};
const Call<PrintPrnFileFn> kPrintPrnFile{{"PrintPrnFile", Bridge::kTestPageLib}, kNotPrinted,
                                         kNotPrinted, "Call PrintPrnFile(%s,%s)"};

// -1 rather than 0, because MyGetPrinterDesc takes 0 as success and would then read the
// description from the buffer.
const Call<MyGetPrinterDescFn> kMyGetPrinterDesc{{"MyGetPrinterDesc", Bridge::kNetworkManagerLib},
                                                 -1, -1, "Call MyGetPrinterDesc(%s)"};
const Call<MyGetIPXFn> kMyGetIPX{{"MyGetIPX", Bridge::kNetworkManagerLib}, 0, 0, "Call MyGetIPX(%s)"};
const Call<MySetNetworkPortFn> kMySetNetworkPort{{"MySetNetworkPort", Bridge::kNetworkManagerLib},
                                                 0, 0, "Call MySetNetworkPort(%s,%s,%s,%s,%s,%d)"};
const Call<MySetNetworkPortExFn> kMySetNetworkPortEx{
    {"MySetNetworkPortEx", Bridge::kNetworkManagerLib}, 0, 0,
    "Call MySetNetworkPortEx(%s,%s,%s,%s,%s,%s,%s,%d)"};
const Call<MyDelNetworkPortFn> kMyDelNetworkPort{{"MyDelNetworkPort", Bridge::kNetworkManagerLib},
                                                 0, 0, "Call MyDelNetworkPort(%s,%s,%d)"};
const Bridge::EntryPoint kGetNetworkPrinter{"GetNetworkPrinter", Bridge::kNetworkManagerLib};
const Bridge::EntryPoint kMyDelNetworkMonitor{"MyDelNetworkMonitor", Bridge::kNetworkManagerLib};
const Bridge::EntryPoint kMyVerifyPrinter{"MyVerifyPrinter", Bridge::kNetworkManagerLib};

const Call<PreinstallFn> kPreinstall{{"Preinstall", Bridge::kPreInstallerLib}, 0, 0,
                                     "Call Preinstall(%s,%d)"};

const Call<DoRemoteInstallFn> kDoRemoteInstall{{"DoRemoteInstall", Bridge::kRemoteInstallLib}, 0, 0,
                                               nullptr};
const Bridge::EntryPoint kCheckRemoteAdmin{"CheckRemoteAdmin", Bridge::kRemoteInstallLib};
const Bridge::EntryPoint kCheckLogonUser{"CheckLogonUser", Bridge::kRemoteInstallLib};

// The one row with different answers for a missing entry point and for a fault, both of them error
// codes.
const Call<SetIPFn> kSetIP{{"SetIP", Bridge::kSetIpLib}, machine::kProcNotFound, kProcessAborted,
                           "Call SetIP(%s,%s,%s,%s)"};
// The answer 1 keeps a failure apart from a result of 0.
const Call<GetNetPrinterFn> kGetNetPrinter{{"GetNetPrinter", Bridge::kSetIpLib}, 1, 1,
                                           "Call GetNetPrinter(%d,%d,%d)"};
const Bridge::EntryPoint kVerifyNetworkPrinter{"VerifyNetworkPrinter", Bridge::kSetIpLib};

// Every entry point, for HasEntryPoint.
const Bridge::EntryPoint* const kEntryPoints[] = {
    &kGetDevicePort, &kStartPreventPnP, &kEndPreventPnP, &kRemoveHardwareWizardDialog,
    &kMySetForegroundNHWdDialog, &kSystemRefresh, &kSystemRefreshOnly, &kRemoveUnknownDev,
    &kSaveFile, &kGetDiskFreeSpaceZN, &kMyGetDeviceIDFromPort,
    &kMyInstall, &kMyCreateShortCut,
    &kDiagnosis, &kDiagnosisEx,
    &kPrintTestPage, &kMetaTestPage, &kPrintPrnFile,
    &kMyGetPrinterDesc, &kMyGetIPX, &kMySetNetworkPort, &kMySetNetworkPortEx, &kMyDelNetworkPort,
    &kGetNetworkPrinter, &kMyDelNetworkMonitor, &kMyVerifyPrinter,
    &kPreinstall,
    &kDoRemoteInstall, &kCheckRemoteAdmin, &kCheckLogonUser,
    &kSetIP, &kGetNetPrinter, &kVerifyNetworkPrinter,
};

// A pointer as the log prints it: its low 32 bits as a signed number.
int LogNumber(const void* pointer)
{
    // The forms print pointers with %d, which takes an int, so a 64-bit pointer has to be narrowed
    // first. For example, 0x1FFFFFFFF is logged as -1.
    return static_cast<int>(reinterpret_cast<intptr_t>(pointer));
}

// A zeroed out-buffer of a fixed size, read back up to its first NUL.
std::string TextUpToNul(const std::vector<char>& buffer)
{
    // The length is bounded by the buffer, so a library that fills it without a closing NUL gives
    // the whole buffer instead of a read past its end.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// The port names of a NUL-separated list; extra NULs between names are
// skipped, as are the bytes after the last byte of the buffer.
std::vector<std::string> SplitPorts(const std::vector<char>& buffer, int32_t count)
{
    std::vector<std::string> ports;
    size_t at = 0;
    // Stops at count names or at the end of the buffer, whichever comes first; a count of 0 or
    // less gives none. With "LPT1", two NULs and "USB001" and a count of 2, the first name moves
    // at to 4, the NULs move it to 6 and the second name ends the loop. A count of 3 would run
    // through the zeroed rest and still give two names.
    while (static_cast<int32_t>(ports.size()) < count && at < buffer.size()) {
        if (buffer[at] == '\0') {
            ++at;
            continue;
        }
        // At least 1, since the byte at this position isn't NUL, so the loop always moves on.
        const size_t length = strnlen(buffer.data() + at, buffer.size() - at);
        ports.emplace_back(buffer.data() + at, length);
        at += length;
    }
    return ports;
}

// Slot values of the kProgram rows; they choose a path member and aren't indexes into libraries_.
enum Program { kUninstaller, kManualViewer };

// One row of the library and program table, in loading order.
struct LibraryEntry {
    const char* key;
    const char* defaultPath;
    Kind kind;
    int slot;                 // library slot, or which program path
    // Null for the programs, which don't reach LoadOne and its message.
    const char* displayName;  // in "Load %s DLL fail (%s)"
};

// The diagnosis and test-page rows share a default file but have separate slots, so the file may
// be loaded twice, with each handle freed on its own. The row order is also the order in which
// load failures appear in the log.
const LibraryEntry kLibraryTable[] = {
    {"INSTALLER_DLL", ".\\data\\Znrun.dll", Kind::kLibrary, CExternalFnt::kInstallerLib,
     "installer"},
    {"UTILITY_DLL", ".\\data\\Znutil.dll", Kind::kLibrary, CExternalFnt::kUtilityLib,
     "Utility"},
    {"REMOTE_INSTALL_DLL", ".\\data\\Znrmtint.dll", Kind::kLibrary, CExternalFnt::kRemoteInstallLib,
     "Remote"},
    {"DIAGNOSIS_DLL", ".\\data\\Zndiag.dll", Kind::kLibrary, CExternalFnt::kDiagnosisLib,
     "Diagnosis"},
    {"TESTPAGE_DLL", ".\\data\\Zndiag.dll", Kind::kTestPage, CExternalFnt::kTestPageLib,
     "TestPage"},
    {"NETWORKMAN_DLL", ".\\data\\ZnNetMan.dll", Kind::kNetworkManager,
     CExternalFnt::kNetworkManagerLib, "Netmanager"},
    {"RESOURCE_DLL", ".\\ZNres.dll", Kind::kLibrary, CExternalFnt::kResourceLib,
     "Resource"},
    {"UNINSTALLER_EXE", ".\\data\\ZNDelAll.exe", Kind::kProgram, kUninstaller, nullptr},
    {"ZNOPEN_EXE", ".\\data\\Znopen.exe", Kind::kProgram, kManualViewer, nullptr},
    {"PREINSTALLER_DLL", ".\\data\\ZNpre.dll", Kind::kLibrary, CExternalFnt::kPreInstallerLib,
     "Preinstaller"},
    {"SETIP_DLL", ".\\data\\Setip.dll", Kind::kLibrary, CExternalFnt::kSetIpLib,
     "SetIP"},
};

// The key from the platform variant, else from the section itself, else the
// default; the test-page library falls back to the diagnosis library of the
// plain section.
std::string ConfiguredPath(const LibraryEntry& entry, const std::string& section,
                           const std::string& variant, const CHelperConfig& config)
{
    std::string value;
    // The variant is asked first and the plain section only if it has no such key, so a platform
    // section needs to list just the keys it changes.
    if (config.ReadSetting(variant, entry.key, value) ||
        config.ReadSetting(section, entry.key, value))
        return value;
    // Reached only without a TESTPAGE_DLL in either section. A package that sets only
    // DIAGNOSIS_DLL in its plain section thus gets its test pages from that same library.
    if (entry.kind == Kind::kTestPage && config.ReadSetting(section, "DIAGNOSIS_DLL", value))
        return value;
    return entry.defaultPath;
}

}  // namespace

CExternalFnt::CExternalFnt(CLog& log) : log_(log) {}

CExternalFnt::~CExternalFnt()
{
    // Covers owners that don't call Release themselves; after an explicit Release the slots are
    // already null.
    Release();
}

bool CExternalFnt::Load(const std::string& section, const CHelperConfig& config)
{
    // Load answers true even if libraries fail to load: the failures are logged, and the wrappers
    // give their missing answers later. A second Load needs a Release before it, because LoadOne
    // stores the new handle over the old one.
    LoadLibraries(section, config);
    return true;
}

void CExternalFnt::Release()
{
    for (machine::LibraryHandle& library : libraries_) {
        machine::FreeLibrary(library);
        // Nulling the slot keeps the handle from being freed again by the destructor and lets
        // LoadOne judge the next load by the slot. The stored paths are not cleared.
        library = nullptr;
    }
}

machine::LibraryHandle CExternalFnt::ResourceLibrary() const
{
    // Null if the library failed to load or was released. The handle stays owned by this object,
    // so a caller must not free it or use it after Release.
    return libraries_[kResourceLib];
}

bool CExternalFnt::HasEntryPoint(const char* name) const
{
    // Only names in the table can be found; one that isn't there gives false even if a library
    // exports it, so a new entry point has to be added to the table too. Unlike Find, this logs
    // nothing when the address is null.
    for (const EntryPoint* point : kEntryPoints)
        if (std::strcmp(point->name, name) == 0)
            return Address(*point) != nullptr;
    return false;
}

void CExternalFnt::LoadLibraries(const std::string& section, const CHelperConfig& config)
{
    // Worked out once, so that all rows use the same platform section.
    const std::string variant = config.PlatformSection(section);
    for (const LibraryEntry& entry : kLibraryTable) {
        const std::string path =
            config.ResolveFileName(ConfiguredPath(entry, section, variant, config), true);
        // Configured and default paths have both been resolved by now, and the result can be
        // empty; the branches for libraries deal with that themselves.
        switch (entry.kind) {
        case Kind::kProgram:
            (entry.slot == kUninstaller ? uninstallerPath_ : manualViewerPath_) = path;
            break;
        case Kind::kNetworkManager:
            // Kept even when it is empty or the load below fails, so the path alone doesn't show
            // that the library is loaded.
            networkManagerPath_ = path;
            // An empty path gets its own message here; passing it on to LoadOne would log the
            // general one instead.
            if (path.empty())
                log_.WriteError(kFileNotFound, "Get network Netmanager DLL fail");
            else
                LoadOne(entry.slot, entry.displayName, path);
            break;
        case Kind::kLibrary:
        case Kind::kTestPage:
            // Stored before loading, so the path is known even if the library can't be loaded.
            if (entry.slot == kResourceLib)
                resourcePath_ = path;
            LoadOne(entry.slot, entry.displayName, path);
            break;
        }
    }
}

void CExternalFnt::LoadOne(int slot, const char* displayName, const std::string& path)
{
    // Stands for the empty path, where no load sets an error; a failed load puts its own code here
    // through the pointer.
    uint32_t error = kFileNotFound;
    if (!path.empty())
        libraries_[slot] = machine::LoadLibraryFile(path, &error);
    // Tests the slot rather than the error, so the empty path and the failed load share one
    // message.
    if (!libraries_[slot])
        log_.WriteError(error, "Load %s DLL fail (%s)", displayName, path.c_str());
}

// The libraries do not change between Load and Release, so looking an entry
// point up by name each time gives the answer a lookup at load would.
void* CExternalFnt::Address(const EntryPoint& point) const
{
    return machine::LibrarySymbol(libraries_[point.library], point.name);
}

template <class Fn>
Fn CExternalFnt::Find(const HelperCall<Fn>& entry) const
{
    void* address = Address(entry);
    // Logged on each call, not once at load, so the log shows every operation that was skipped for
    // want of its function.
    if (!address) {
        log_.Write("Call %s ==> NULL", entry.name);
        return nullptr;
    }
    // Fn comes from the table row, so the cast is right only as long as that type matches what the
    // library really exports; the compiler can't check this.
    return reinterpret_cast<Fn>(address);
}

template <class Fn, class... LogArgs, class... Args>
auto CExternalFnt::Run(const HelperCall<Fn>& entry, Fn fn, const std::tuple<LogArgs...>& logArgs,
                       Args... args) const
{
    if (entry.logForm != nullptr) {
        // The forms are the table's own constants, each written for the
        // arguments its entry point logs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        std::apply([&](auto... logged) { log_.Write(entry.logForm, logged...); }, logArgs);
#pragma GCC diagnostic pop
    }
    // Declared outside the lambda so that the guarded call can store into it; after a fault it is
    // dropped.
    typename HelperCall<Fn>::ResultType result{};
    // A fault inside the library ends only this call. Out-buffers may be partly written by then,
    // so callers read them only after a proper return.
    const machine::CallOutcome outcome = machine::GuardedCall([&] { result = fn(args...); });
    if (outcome != machine::CallOutcome::kReturned) {
        log_.Write("Call %s() ==> GPF!!!!", entry.name);
        // An empty optional marks the fault and keeps it apart from a returned 0. It names the
        // type because both returns must deduce the same one.
        return std::optional<decltype(result)>();
    }
    return std::optional(result);
}

template <class Fn, class... LogArgs, class... Args>
auto CExternalFnt::CallLogging(const HelperCall<Fn>& entry, const std::tuple<LogArgs...>& logArgs,
                               Args... args) const
{
    const Fn fn = Find(entry);
    if (!fn)
        return entry.missing;
    // Only a fault is replaced; a value the library returned passes through unchanged, even if it
    // equals the faulted answer.
    return Run(entry, fn, logArgs, args...).value_or(entry.faulted);
}

template <class Fn, class... Args>
auto CExternalFnt::Call(const HelperCall<Fn>& entry, Args... args) const
{
    // The values passed are also the values logged, in the same order, so a form's conversions
    // must match the leading arguments. A wrapper that has to log something else calls CallLogging
    // directly.
    return CallLogging(entry, std::tuple(args...), args...);
}

bool CExternalFnt::GetDevicePort(const std::string& manufacturer, const std::string& model,
                                 const std::string& vidPid, std::vector<std::string>& ports,
                                 int32_t& portCount) const
{
    // Both outputs are reset first, so a missing entry point or a fault leaves no ports and a
    // count of -1, whereas a call that returned gives the library's own count.
    ports.clear();
    portCount = -1;
    // Find and Run are used directly because the outputs may be read only if the call returned,
    // and Call would hide that behind its 0.
    const GetDevicePortFn fn = Find(kGetDevicePort);
    if (!fn)
        return false;
    // Zeroed so that SplitPorts finds the end of the last name and skips the unused rest.
    std::vector<char> buffer(HELPER_PORT_BUFFER_SIZE, '\0');
    uint32_t count = 0;
    const auto result = Run(kGetDevicePort, fn, std::tuple(manufacturer.c_str(), model.c_str(), vidPid.c_str()),
                            manufacturer.c_str(), model.c_str(), vidPid.c_str(), buffer.data(), &count);
    if (!result)
        return false;
    // The count is read as signed, so a library that answers 0xFFFFFFFF gives -1 and no ports.
    portCount = static_cast<int32_t>(count);
    // Ports are taken whenever the count is positive, even if the function itself answers 0, so a
    // false return can still come with a list.
    if (portCount > 0)
        ports = SplitPorts(buffer, portCount);
    return *result != 0;
}

bool CExternalFnt::StartPreventPnP(const std::string& param) const
{
    // Compared with 0 to turn the C result into a bool; a missing entry point and a fault answer 0
    // and so read as false. The other bool wrappers built on Call do the same.
    return Call(kStartPreventPnP, param.c_str()) != 0;
}

bool CExternalFnt::EndPreventPnP(const std::string& param) const
{
    return Call(kEndPreventPnP, param.c_str()) != 0;
}

bool CExternalFnt::RemoveHardwareWizardDialog() const
{
    return Call(kRemoveHardwareWizardDialog) != 0;
}

bool CExternalFnt::MySetForegroundNHWdDialog() const
{
    return Call(kMySetForegroundNHWdDialog) != 0;
}

bool CExternalFnt::SystemRefresh(const std::string& manufacturerModel,
                                 const std::string& vidPid) const
{
    return Call(kSystemRefresh, manufacturerModel.c_str(), vidPid.c_str()) != 0;
}

bool CExternalFnt::RemoveUnknownDev(const std::string& manufacturerModel,
                                    const std::string& vidPid) const
{
    return Call(kRemoveUnknownDev, manufacturerModel.c_str(), vidPid.c_str()) != 0;
}

int32_t CExternalFnt::SaveFile(const std::string& file, const std::string& machineKey,
                               int32_t reserved) const
{
    // The raw result is passed on, and 0 also stands for a missing function or a fault.
    return Call(kSaveFile, file.c_str(), machineKey.c_str(), reserved);
}

uint32_t CExternalFnt::GetDiskFreeSpaceZN(const std::string& directory) const
{
    return Call(kGetDiskFreeSpaceZN, directory.c_str());
}

int32_t CExternalFnt::MyGetDeviceIDFromPort(const std::string& port, std::string& deviceId) const
{
    deviceId.clear();
    std::vector<char> buffer(HELPER_DEVICE_ID_SIZE, '\0');
    const int32_t result = Call(kMyGetDeviceIDFromPort, port.c_str(), buffer.data());
    // Nonzero is success here, so the id is taken only then and stays empty otherwise.
    // MyGetPrinterDesc below uses the opposite rule.
    if (result != 0)
        deviceId = TextUpToNul(buffer);
    return result;
}

int32_t CExternalFnt::MyInstall(int32_t reserved, const std::string& installingKey,
                                const std::string& itemKey, int32_t installed) const
{
    return Call(kMyInstall, reserved, installingKey.c_str(), itemKey.c_str(), installed);
}

int32_t CExternalFnt::MyCreateShortCut(int32_t reserved, const std::string& installingKey,
                                       const std::string& shortcutKey) const
{
    return Call(kMyCreateShortCut, reserved, installingKey.c_str(), shortcutKey.c_str());
}

int32_t CExternalFnt::Diagnosis(const std::string& manufacturer, const std::string& printer,
                                const std::string& model, const std::string& vidPid) const
{
    return Call(kDiagnosis, manufacturer.c_str(), printer.c_str(), model.c_str(), vidPid.c_str());
}

int32_t CExternalFnt::DiagnosisEx(const std::string& manufacturer, const std::string& printer,
                                  const std::string& model, const std::string& vidPid,
                                  int32_t reserved) const
{
    return Call(kDiagnosisEx, manufacturer.c_str(), printer.c_str(), model.c_str(), vidPid.c_str(),
                reserved);
}

int32_t CExternalFnt::PrintTestPage(const std::string& printer, const std::string& param2,
                                    const std::string& param3, const std::string& resourceLibrary,
                                    const std::string& param4) const
{
    return Call(kPrintTestPage, printer.c_str(), param2.c_str(), param3.c_str(),
                resourceLibrary.c_str(), param4.c_str());
}

int32_t CExternalFnt::MetaTestPage(const std::string& printer, const std::string& param2) const
{
    return Call(kMetaTestPage, printer.c_str(), param2.c_str());
}

int32_t CExternalFnt::PrintPrnFile(const std::string& printer, const std::string& param2) const
{
    return Call(kPrintPrnFile, printer.c_str(), param2.c_str());
}

int32_t CExternalFnt::MyGetPrinterDesc(const std::string& address, std::string& description,
                                       int32_t flag) const
{
    description.clear();
    std::vector<char> buffer(HELPER_PRINTER_DESC_SIZE, '\0');
    const int32_t result = Call(kMyGetPrinterDesc, address.c_str(), buffer.data(), flag);
    // Success is 0 for this function. Its missing and faulted answers are -1, so the buffer isn't
    // read in those cases.
    if (result == 0)
        description = TextUpToNul(buffer);
    return result;
}

int32_t CExternalFnt::MyGetIPX(const std::string& ipAddress, std::string& ipxAddress) const
{
    ipxAddress.clear();
    std::vector<char> buffer(HELPER_IPX_ADDRESS_SIZE, '\0');
    const int32_t result = Call(kMyGetIPX, ipAddress.c_str(), buffer.data());
    // As with the device id, a nonzero result means that the buffer holds an answer.
    if (result != 0)
        ipxAddress = TextUpToNul(buffer);
    return result;
}

int32_t CExternalFnt::MySetNetworkPort(const std::string& port, const std::string& ipAddress,
                                       const std::string& text1, const std::string& text2,
                                       const std::string& text3, int32_t flag) const
{
    return Call(kMySetNetworkPort, port.c_str(), ipAddress.c_str(), text1.c_str(), text2.c_str(),
                text3.c_str(), flag);
}

int32_t CExternalFnt::MySetNetworkPortEx(const std::string& port, const std::string& ipAddress,
                                         const std::string& callerText,
                                         const std::string& ipxAddress, const std::string& text1,
                                         const std::string& text2, const std::string& text3,
                                         int32_t flag) const
{
    return Call(kMySetNetworkPortEx, port.c_str(), ipAddress.c_str(), callerText.c_str(),
                ipxAddress.c_str(), text1.c_str(), text2.c_str(), text3.c_str(), flag);
}

int32_t CExternalFnt::MyDelNetworkPort(const std::string& port, const std::string& text,
                                       int32_t flag) const
{
    return Call(kMyDelNetworkPort, port.c_str(), text.c_str(), flag);
}

int32_t CExternalFnt::Preinstall(const std::string& commandLine, void* window) const
{
    // The library gets the real window pointer while the log gets its number, because the form
    // prints it with %d. That difference is why this bypasses Call.
    return CallLogging(kPreinstall, std::tuple(commandLine.c_str(), LogNumber(window)),
                       commandLine.c_str(), window);
}

uint32_t CExternalFnt::SetIP(const std::string& text1, const std::string& text2,
                             const std::string& text3, const std::string& text4) const
{
    // The result is an error code, so a missing entry point or a fault has to come back as a code
    // of its own rather than as 0.
    return Call(kSetIP, text1.c_str(), text2.c_str(), text3.c_str(), text4.c_str());
}

int32_t CExternalFnt::GetNetPrinter(std::vector<unsigned char>* records, uint32_t& size,
                                    uint32_t& count) const
{
    const GetNetPrinterFn fn = Find(kGetNetPrinter);
    // Returns before the buffer, size or count is touched.
    if (!fn)
        return kGetNetPrinter.missing;
    // Grows the buffer to the size the library is told it has, and never shrinks it: 100 bytes
    // with a size of 512 become 512, while 1,024 bytes stay as they are.
    if (records && records->size() < size)
        records->resize(size);
    // Taken after the resize, which may move the storage. Without records the library gets a null
    // buffer but still the addresses of size and count.
    void* buffer = records ? records->data() : nullptr;
    // The tuple copies size and count before the call, so the log shows what was passed in and not
    // what the library writes back.
    return Run(kGetNetPrinter, fn,
               std::tuple(LogNumber(buffer), static_cast<int>(size), static_cast<int>(count)), buffer,
               &size, &count)
        .value_or(kGetNetPrinter.faulted);
}

int32_t CExternalFnt::DoRemoteInstall(const std::string& computer) const
{
    std::vector<char> name(HELPER_COMPUTER_NAME_SIZE, '\0');
    // copy adds no NUL of its own. Leaving out the last byte of the zeroed buffer keeps one there,
    // and a longer name is cut to fit.
    computer.copy(name.data(), name.size() - 1);
    // One buffer serves as both arguments, so anything the library writes goes into this local
    // copy and is lost on return.
    return Call(kDoRemoteInstall, name.data(), name.data());
}

int32_t CExternalFnt::DoRemoteInstall(char* jobRecord, size_t size) const
{
    // Refuses a record shorter than the computer-name buffer of the other overload, with the same
    // 0 that a missing entry point gives. Nothing is logged in this case.
    if (!jobRecord || size < HELPER_COMPUTER_NAME_SIZE)
        return 0;
    // The caller's own record is passed, so whatever the library writes into it is visible to the
    // caller afterwards.
    return Call(kDoRemoteInstall, jobRecord, jobRecord);
}

#include "helpers/external_fnt.h"

#include "log/log.h"
#include "machine/guarded_call.h"

#include <algorithm>
#include <cstring>
#include <optional>

enum CExternalFnt::Entry : int {
    kGetDevicePort, kStartPreventPnP, kEndPreventPnP, kRemoveHardwareWizardDialog,
    kMySetForegroundNHWdDialog, kSystemRefresh, kSystemRefreshOnly, kRemoveUnknownDev,
    kSaveFile, kGetDiskFreeSpaceZN, kMyGetDeviceIDFromPort,
    kMyInstall, kMyCreateShortCut,
    kDiagnosis, kDiagnosisEx,
    kPrintTestPage, kMetaTestPage, kPrintPrnFile,
    kMyGetPrinterDesc, kMyGetIPX, kMySetNetworkPort, kMySetNetworkPortEx, kMyDelNetworkPort,
    kGetNetworkPrinter, kMyDelNetworkMonitor, kMyVerifyPrinter,
    kPreinstall,
    kDoRemoteInstall, kCheckRemoteAdmin, kCheckLogonUser,
    kSetIP, kGetNetPrinter, kVerifyNetworkPrinter,
    kEntryCount
};

namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kProcessAborted = 1067;

enum class Kind { kLibrary, kNetworkManager, kTestPage, kProgram };

}  // namespace

namespace {

enum Program { kUninstaller, kManualViewer };

// One row of the library and program table, in loading order.
struct LibraryEntry {
    const char* key;
    const char* defaultPath;
    Kind kind;
    int slot;                 // library slot, or which program path
    const char* displayName;  // in "Load %s DLL fail (%s)"
};

struct EntryPoint {
    CExternalFnt::Entry entry;
    CExternalFnt::Library library;
    const char* name;
};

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

// Entry points in the order they are resolved, library by library.
const EntryPoint kEntryPoints[] = {
    {CExternalFnt::kGetDevicePort, CExternalFnt::kUtilityLib, "GetDevicePort"},
    {CExternalFnt::kStartPreventPnP, CExternalFnt::kUtilityLib, "StartPreventPnP"},
    {CExternalFnt::kEndPreventPnP, CExternalFnt::kUtilityLib, "EndPreventPnP"},
    {CExternalFnt::kRemoveHardwareWizardDialog, CExternalFnt::kUtilityLib, "RemoveHardwareWizardDialog"},
    {CExternalFnt::kMySetForegroundNHWdDialog, CExternalFnt::kUtilityLib, "MySetForegroundNHWdDialog"},
    {CExternalFnt::kSystemRefresh, CExternalFnt::kUtilityLib, "SystemRefresh"},
    {CExternalFnt::kSystemRefreshOnly, CExternalFnt::kUtilityLib, "SystemRefreshOnly"},
    {CExternalFnt::kRemoveUnknownDev, CExternalFnt::kUtilityLib, "RemoveUnknownDev"},
    {CExternalFnt::kSaveFile, CExternalFnt::kUtilityLib, "SaveFile"},
    {CExternalFnt::kGetDiskFreeSpaceZN, CExternalFnt::kUtilityLib, "GetDiskFreeSpaceZN"},
    {CExternalFnt::kMyGetDeviceIDFromPort, CExternalFnt::kUtilityLib, "MyGetDeviceIDFromPort"},
    {CExternalFnt::kMyInstall, CExternalFnt::kInstallerLib, "MyInstall"},
    {CExternalFnt::kMyCreateShortCut, CExternalFnt::kInstallerLib, "MyCreateShortCut"},
    {CExternalFnt::kDiagnosis, CExternalFnt::kDiagnosisLib, "Diagnosis"},
    {CExternalFnt::kDiagnosisEx, CExternalFnt::kDiagnosisLib, "DiagnosisEx"},
    {CExternalFnt::kPrintTestPage, CExternalFnt::kTestPageLib, "PrintTestPage"},
    {CExternalFnt::kMetaTestPage, CExternalFnt::kTestPageLib, "MetaTestPage"},
    {CExternalFnt::kPrintPrnFile, CExternalFnt::kTestPageLib, "PrintPrnFile"},
    {CExternalFnt::kMyGetPrinterDesc, CExternalFnt::kNetworkManagerLib, "MyGetPrinterDesc"},
    {CExternalFnt::kMyGetIPX, CExternalFnt::kNetworkManagerLib, "MyGetIPX"},
    {CExternalFnt::kMySetNetworkPort, CExternalFnt::kNetworkManagerLib, "MySetNetworkPort"},
    {CExternalFnt::kMySetNetworkPortEx, CExternalFnt::kNetworkManagerLib, "MySetNetworkPortEx"},
    {CExternalFnt::kMyDelNetworkPort, CExternalFnt::kNetworkManagerLib, "MyDelNetworkPort"},
    {CExternalFnt::kGetNetworkPrinter, CExternalFnt::kNetworkManagerLib, "GetNetworkPrinter"},
    {CExternalFnt::kMyDelNetworkMonitor, CExternalFnt::kNetworkManagerLib, "MyDelNetworkMonitor"},
    {CExternalFnt::kMyVerifyPrinter, CExternalFnt::kNetworkManagerLib, "MyVerifyPrinter"},
    {CExternalFnt::kPreinstall, CExternalFnt::kPreInstallerLib, "Preinstall"},
    {CExternalFnt::kDoRemoteInstall, CExternalFnt::kRemoteInstallLib, "DoRemoteInstall"},
    {CExternalFnt::kCheckRemoteAdmin, CExternalFnt::kRemoteInstallLib, "CheckRemoteAdmin"},
    {CExternalFnt::kCheckLogonUser, CExternalFnt::kRemoteInstallLib, "CheckLogonUser"},
    {CExternalFnt::kSetIP, CExternalFnt::kSetIpLib, "SetIP"},
    {CExternalFnt::kGetNetPrinter, CExternalFnt::kSetIpLib, "GetNetPrinter"},
    {CExternalFnt::kVerifyNetworkPrinter, CExternalFnt::kSetIpLib, "VerifyNetworkPrinter"},
};
static_assert(sizeof(kEntryPoints) / sizeof(kEntryPoints[0]) == CExternalFnt::kEntryCount);

const char* EntryName(CExternalFnt::Entry entry)
{
    return kEntryPoints[entry].name;
}

// A zeroed out-buffer of a fixed size, read back up to its first NUL.
std::string TextUpToNul(const std::vector<char>& buffer)
{
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// The port names of a NUL-separated list; extra NULs between names are
// skipped, as are the bytes after the last byte of the buffer.
std::vector<std::string> SplitPorts(const std::vector<char>& buffer, int32_t count)
{
    std::vector<std::string> ports;
    size_t at = 0;
    while (static_cast<int32_t>(ports.size()) < count && at < buffer.size()) {
        if (buffer[at] == '\0') {
            ++at;
            continue;
        }
        const size_t length = strnlen(buffer.data() + at, buffer.size() - at);
        ports.emplace_back(buffer.data() + at, length);
        at += length;
    }
    return ports;
}

// The key from the platform variant, else from the section itself, else the
// default; the test-page library falls back to the diagnosis library of the
// plain section.
std::string ConfiguredPath(const LibraryEntry& entry, const std::string& section,
                           const std::string& variant, const CHelperConfig& config)
{
    std::string value;
    if (config.ReadSetting(variant, entry.key, value) ||
        config.ReadSetting(section, entry.key, value))
        return value;
    if (entry.kind == Kind::kTestPage && config.ReadSetting(section, "DIAGNOSIS_DLL", value))
        return value;
    return entry.defaultPath;
}

}  // namespace

CExternalFnt::CExternalFnt(CLog& log) : log_(log), entries_(kEntryCount, nullptr) {}

CExternalFnt::~CExternalFnt()
{
    Release();
}

bool CExternalFnt::Load(const std::string& section, const CHelperConfig& config)
{
    LoadLibraries(section, config);
    ResolveEntryPoints();
    return true;
}

void CExternalFnt::Release()
{
    std::fill(entries_.begin(), entries_.end(), nullptr);
    for (machine::LibraryHandle& library : libraries_) {
        machine::FreeLibrary(library);
        library = nullptr;
    }
}

machine::LibraryHandle CExternalFnt::ResourceLibrary() const
{
    return libraries_[kResourceLib];
}

bool CExternalFnt::HasEntryPoint(const char* name) const
{
    for (const EntryPoint& point : kEntryPoints)
        if (std::strcmp(point.name, name) == 0)
            return entries_[point.entry] != nullptr;
    return false;
}

void CExternalFnt::LoadLibraries(const std::string& section, const CHelperConfig& config)
{
    const std::string variant = config.PlatformSection(section);
    for (const LibraryEntry& entry : kLibraryTable) {
        const std::string path =
            config.ResolveFileName(ConfiguredPath(entry, section, variant, config), true);
        switch (entry.kind) {
        case Kind::kProgram:
            (entry.slot == kUninstaller ? uninstallerPath_ : manualViewerPath_) = path;
            break;
        case Kind::kNetworkManager:
            networkManagerPath_ = path;
            if (path.empty())
                log_.WriteError(kFileNotFound, "Get network Netmanager DLL fail");
            else
                LoadOne(entry.slot, entry.displayName, path);
            break;
        case Kind::kLibrary:
        case Kind::kTestPage:
            if (entry.slot == kResourceLib)
                resourcePath_ = path;
            LoadOne(entry.slot, entry.displayName, path);
            break;
        }
    }
}

void CExternalFnt::LoadOne(int slot, const char* displayName, const std::string& path)
{
    uint32_t error = kFileNotFound;
    if (!path.empty())
        libraries_[slot] = machine::LoadLibraryFile(path, &error);
    if (!libraries_[slot])
        log_.WriteError(error, "Load %s DLL fail (%s)", displayName, path.c_str());
}

void CExternalFnt::ResolveEntryPoints()
{
    for (const EntryPoint& point : kEntryPoints)
        entries_[point.entry] = machine::LibrarySymbol(libraries_[point.library], point.name);
}

template <class Fn>
Fn CExternalFnt::Find(Entry entry) const
{
    void* address = entries_[entry];
    if (!address) {
        log_.Write("Call %s ==> NULL", EntryName(entry));
        return nullptr;
    }
    return reinterpret_cast<Fn>(address);
}

template <class Result, class Fn, class... Args>
std::optional<Result> CExternalFnt::Guard(Entry entry, Fn fn, Args... args) const
{
    Result result{};
    const machine::CallOutcome outcome =
        machine::GuardedCall([&] { result = static_cast<Result>(fn(args...)); });
    if (outcome != machine::CallOutcome::kReturned) {
        log_.Write("Call %s() ==> GPF!!!!", EntryName(entry));
        return std::nullopt;
    }
    return result;
}

bool CExternalFnt::GetDevicePort(const std::string& manufacturer, const std::string& model,
                                 const std::string& vidPid, std::vector<std::string>& ports,
                                 int32_t& portCount) const
{
    ports.clear();
    portCount = -1;
    auto fn = Find<GetDevicePortFn>(kGetDevicePort);
    if (!fn)
        return false;
    log_.Write("Call GetDevicePort(%s,%s,%s,lpPort,lpdwPortNum)", manufacturer.c_str(),
               model.c_str(), vidPid.c_str());
    std::vector<char> buffer(HELPER_PORT_BUFFER_SIZE, '\0');
    uint32_t count = 0;
    const auto result = Guard<HelperBool>(kGetDevicePort, fn, manufacturer.c_str(), model.c_str(),
                                          vidPid.c_str(), buffer.data(), &count);
    if (!result)
        return false;
    portCount = static_cast<int32_t>(count);
    if (portCount > 0)
        ports = SplitPorts(buffer, portCount);
    return *result != 0;
}

bool CExternalFnt::StartPreventPnP(const std::string& param) const
{
    auto fn = Find<StartPreventPnPFn>(kStartPreventPnP);
    if (!fn)
        return false;
    log_.Write("Call StartPreventPnP(%s)", param.c_str());
    return Guard<HelperBool>(kStartPreventPnP, fn, param.c_str()).value_or(0) != 0;
}

bool CExternalFnt::EndPreventPnP(const std::string& param) const
{
    auto fn = Find<EndPreventPnPFn>(kEndPreventPnP);
    if (!fn)
        return false;
    log_.Write("Call EndPreventPnP(%s)", param.c_str());
    return Guard<HelperBool>(kEndPreventPnP, fn, param.c_str()).value_or(0) != 0;
}

bool CExternalFnt::RemoveHardwareWizardDialog() const
{
    auto fn = Find<RemoveHardwareWizardDialogFn>(kRemoveHardwareWizardDialog);
    if (!fn)
        return false;
    return Guard<HelperBool>(kRemoveHardwareWizardDialog, fn).value_or(0) != 0;
}

bool CExternalFnt::MySetForegroundNHWdDialog() const
{
    auto fn = Find<MySetForegroundNHWdDialogFn>(kMySetForegroundNHWdDialog);
    if (!fn)
        return false;
    return Guard<HelperBool>(kMySetForegroundNHWdDialog, fn).value_or(0) != 0;
}

bool CExternalFnt::SystemRefresh(const std::string& manufacturerModel,
                                 const std::string& vidPid) const
{
    auto fn = Find<SystemRefreshFn>(kSystemRefresh);
    if (!fn)
        return false;
    log_.Write("Call SystemRefresh(%s,%s)", manufacturerModel.c_str(), vidPid.c_str());
    return Guard<HelperBool>(kSystemRefresh, fn, manufacturerModel.c_str(), vidPid.c_str())
               .value_or(0) != 0;
}

bool CExternalFnt::RemoveUnknownDev(const std::string& manufacturerModel,
                                    const std::string& vidPid) const
{
    auto fn = Find<RemoveUnknownDevFn>(kRemoveUnknownDev);
    if (!fn)
        return false;
    log_.Write("Call RemoveUnknownDev(%s,%s)", manufacturerModel.c_str(), vidPid.c_str());
    return Guard<HelperBool>(kRemoveUnknownDev, fn, manufacturerModel.c_str(), vidPid.c_str())
               .value_or(0) != 0;
}

int32_t CExternalFnt::SaveFile(const std::string& file, const std::string& machineKey,
                               int32_t reserved) const
{
    auto fn = Find<SaveFileFn>(kSaveFile);
    if (!fn)
        return 0;
    log_.Write("Call SaveFile(%s,%s,%d)", file.c_str(), machineKey.c_str(), reserved);
    return Guard<int32_t>(kSaveFile, fn, file.c_str(), machineKey.c_str(), reserved).value_or(0);
}

uint32_t CExternalFnt::GetDiskFreeSpaceZN(const std::string& directory) const
{
    auto fn = Find<GetDiskFreeSpaceZNFn>(kGetDiskFreeSpaceZN);
    if (!fn)
        return 0;
    log_.Write("Call GetDiskFreeSpaceZN(%s)", directory.c_str());
    return Guard<uint32_t>(kGetDiskFreeSpaceZN, fn, directory.c_str()).value_or(0);
}

int32_t CExternalFnt::MyGetDeviceIDFromPort(const std::string& port, std::string& deviceId) const
{
    deviceId.clear();
    auto fn = Find<MyGetDeviceIDFromPortFn>(kMyGetDeviceIDFromPort);
    if (!fn)
        return 0;
    log_.Write("Call MyGetDeviceIDFromPort");
    std::vector<char> buffer(HELPER_DEVICE_ID_SIZE, '\0');
    const int32_t result =
        Guard<int32_t>(kMyGetDeviceIDFromPort, fn, port.c_str(), buffer.data()).value_or(0);
    if (result != 0)
        deviceId = TextUpToNul(buffer);
    return result;
}

int32_t CExternalFnt::MyInstall(int32_t reserved, const std::string& installingKey,
                                const std::string& itemKey, int32_t installed) const
{
    auto fn = Find<MyInstallFn>(kMyInstall);
    if (!fn)
        return 0;
    log_.Write("Call MyInstall(%d,%s,%s,%d)", reserved, installingKey.c_str(), itemKey.c_str(),
               installed);
    return Guard<int32_t>(kMyInstall, fn, reserved, installingKey.c_str(), itemKey.c_str(),
                          installed)
        .value_or(0);
}

int32_t CExternalFnt::MyCreateShortCut(int32_t reserved, const std::string& installingKey,
                                       const std::string& shortcutKey) const
{
    auto fn = Find<MyCreateShortCutFn>(kMyCreateShortCut);
    if (!fn)
        return 0;
    log_.Write("Call MyCreateShortCut(%d,%s,%s)", reserved, installingKey.c_str(),
               shortcutKey.c_str());
    return Guard<int32_t>(kMyCreateShortCut, fn, reserved, installingKey.c_str(),
                          shortcutKey.c_str())
        .value_or(0);
}

int32_t CExternalFnt::Diagnosis(const std::string& manufacturer, const std::string& printer,
                                const std::string& model, const std::string& vidPid) const
{
    auto fn = Find<DiagnosisFn>(kDiagnosis);
    if (!fn)
        return 0;
    log_.Write("Call Diagnosis(%s,%s,%s,%s)", manufacturer.c_str(), printer.c_str(),
               model.c_str(), vidPid.c_str());
    return Guard<int32_t>(kDiagnosis, fn, manufacturer.c_str(), printer.c_str(), model.c_str(),
                          vidPid.c_str())
        .value_or(0);
}

int32_t CExternalFnt::DiagnosisEx(const std::string& manufacturer, const std::string& printer,
                                  const std::string& model, const std::string& vidPid,
                                  int32_t reserved) const
{
    auto fn = Find<DiagnosisExFn>(kDiagnosisEx);
    if (!fn)
        return 0;
    log_.Write("Call DiagnosisEx(%s,%s,%s,%s,%d)", manufacturer.c_str(), printer.c_str(),
               model.c_str(), vidPid.c_str(), reserved);
    return Guard<int32_t>(kDiagnosisEx, fn, manufacturer.c_str(), printer.c_str(), model.c_str(),
                          vidPid.c_str(), reserved)
        .value_or(0);
}

int32_t CExternalFnt::PrintTestPage(const std::string& printer, const std::string& param2,
                                    const std::string& param3, const std::string& resourceLibrary,
                                    const std::string& param4) const
{
    constexpr int32_t kNotPrinted = -1;
    auto fn = Find<PrintTestPageFn>(kPrintTestPage);
    if (!fn)
        return kNotPrinted;
    log_.Write("Call PrintTestPage(%s,%s,%s,%s,%s)", printer.c_str(), param2.c_str(),
               param3.c_str(), resourceLibrary.c_str(), param4.c_str());
    return Guard<int32_t>(kPrintTestPage, fn, printer.c_str(), param2.c_str(), param3.c_str(),
                          resourceLibrary.c_str(), param4.c_str())
        .value_or(kNotPrinted);
}

int32_t CExternalFnt::MetaTestPage(const std::string& printer, const std::string& param2) const
{
    constexpr int32_t kNotPrinted = -1;
    auto fn = Find<MetaTestPageFn>(kMetaTestPage);
    if (!fn)
        return kNotPrinted;
    log_.Write("Call MetaTestPage(%s,%s)", printer.c_str(), param2.c_str());
    return Guard<int32_t>(kMetaTestPage, fn, printer.c_str(), param2.c_str()).value_or(kNotPrinted);
}

int32_t CExternalFnt::PrintPrnFile(const std::string& printer, const std::string& param2) const
{
    constexpr int32_t kNotPrinted = -1;
    auto fn = Find<PrintPrnFileFn>(kPrintPrnFile);
    if (!fn)
        return kNotPrinted;
    log_.Write("Call PrintPrnFile(%s,%s)", printer.c_str(), param2.c_str());
    return Guard<int32_t>(kPrintPrnFile, fn, printer.c_str(), param2.c_str()).value_or(kNotPrinted);
}

int32_t CExternalFnt::MyGetPrinterDesc(const std::string& address, std::string& description,
                                       int32_t flag) const
{
    constexpr int32_t kFailed = -1;
    description.clear();
    auto fn = Find<MyGetPrinterDescFn>(kMyGetPrinterDesc);
    if (!fn)
        return kFailed;
    log_.Write("Call MyGetPrinterDesc(%s)", address.c_str());
    std::vector<char> buffer(HELPER_PRINTER_DESC_SIZE, '\0');
    const int32_t result =
        Guard<int32_t>(kMyGetPrinterDesc, fn, address.c_str(), buffer.data(), flag)
            .value_or(kFailed);
    if (result == 0)
        description = TextUpToNul(buffer);
    return result;
}

int32_t CExternalFnt::MyGetIPX(const std::string& ipAddress, std::string& ipxAddress) const
{
    ipxAddress.clear();
    auto fn = Find<MyGetIPXFn>(kMyGetIPX);
    if (!fn)
        return 0;
    log_.Write("Call MyGetIPX(%s)", ipAddress.c_str());
    std::vector<char> buffer(HELPER_IPX_ADDRESS_SIZE, '\0');
    const int32_t result =
        Guard<int32_t>(kMyGetIPX, fn, ipAddress.c_str(), buffer.data()).value_or(0);
    if (result != 0)
        ipxAddress = TextUpToNul(buffer);
    return result;
}

int32_t CExternalFnt::MySetNetworkPort(const std::string& port, const std::string& ipAddress,
                                       const std::string& text1, const std::string& text2,
                                       const std::string& text3, int32_t flag) const
{
    auto fn = Find<MySetNetworkPortFn>(kMySetNetworkPort);
    if (!fn)
        return 0;
    log_.Write("Call MySetNetworkPort(%s,%s,%s,%s,%s,%d)", port.c_str(), ipAddress.c_str(),
               text1.c_str(), text2.c_str(), text3.c_str(), flag);
    return Guard<int32_t>(kMySetNetworkPort, fn, port.c_str(), ipAddress.c_str(), text1.c_str(),
                          text2.c_str(), text3.c_str(), flag)
        .value_or(0);
}

int32_t CExternalFnt::MySetNetworkPortEx(const std::string& port, const std::string& ipAddress,
                                         const std::string& callerText,
                                         const std::string& ipxAddress, const std::string& text1,
                                         const std::string& text2, const std::string& text3,
                                         int32_t flag) const
{
    auto fn = Find<MySetNetworkPortExFn>(kMySetNetworkPortEx);
    if (!fn)
        return 0;
    log_.Write("Call MySetNetworkPortEx(%s,%s,%s,%s,%s,%s,%s,%d)", port.c_str(), ipAddress.c_str(),
               callerText.c_str(), ipxAddress.c_str(), text1.c_str(), text2.c_str(), text3.c_str(),
               flag);
    return Guard<int32_t>(kMySetNetworkPortEx, fn, port.c_str(), ipAddress.c_str(),
                          callerText.c_str(), ipxAddress.c_str(), text1.c_str(), text2.c_str(),
                          text3.c_str(), flag)
        .value_or(0);
}

int32_t CExternalFnt::MyDelNetworkPort(const std::string& port, const std::string& text,
                                       int32_t flag) const
{
    auto fn = Find<MyDelNetworkPortFn>(kMyDelNetworkPort);
    if (!fn)
        return 0;
    log_.Write("Call MyDelNetworkPort(%s,%s,%d)", port.c_str(), text.c_str(), flag);
    return Guard<int32_t>(kMyDelNetworkPort, fn, port.c_str(), text.c_str(), flag).value_or(0);
}

int32_t CExternalFnt::Preinstall(const std::string& commandLine, void* window) const
{
    auto fn = Find<PreinstallFn>(kPreinstall);
    if (!fn)
        return 0;
    log_.Write("Call Preinstall(%s,%d)", commandLine.c_str(),
               static_cast<int>(reinterpret_cast<intptr_t>(window)));
    return Guard<int32_t>(kPreinstall, fn, commandLine.c_str(), window).value_or(0);
}

uint32_t CExternalFnt::SetIP(const std::string& text1, const std::string& text2,
                             const std::string& text3, const std::string& text4) const
{
    auto fn = Find<SetIPFn>(kSetIP);
    if (!fn)
        return machine::kProcNotFound;
    log_.Write("Call SetIP(%s,%s,%s,%s)", text1.c_str(), text2.c_str(), text3.c_str(),
               text4.c_str());
    return Guard<uint32_t>(kSetIP, fn, text1.c_str(), text2.c_str(), text3.c_str(), text4.c_str())
        .value_or(kProcessAborted);
}

int32_t CExternalFnt::GetNetPrinter(std::vector<unsigned char>* records, uint32_t& size,
                                    uint32_t& count) const
{
    constexpr int32_t kNoPrinters = 1;
    auto fn = Find<GetNetPrinterFn>(kGetNetPrinter);
    if (!fn)
        return kNoPrinters;
    if (records && records->size() < size)
        records->resize(size);
    void* buffer = records ? records->data() : nullptr;
    log_.Write("Call GetNetPrinter(%d,%d,%d)", static_cast<int>(reinterpret_cast<intptr_t>(buffer)),
               static_cast<int>(size), static_cast<int>(count));
    return Guard<int32_t>(kGetNetPrinter, fn, buffer, &size, &count).value_or(kNoPrinters);
}

int32_t CExternalFnt::DoRemoteInstall(const std::string& computer) const
{
    auto fn = Find<DoRemoteInstallFn>(kDoRemoteInstall);
    if (!fn)
        return 0;
    std::vector<char> name(HELPER_COMPUTER_NAME_SIZE, '\0');
    computer.copy(name.data(), name.size() - 1);
    return Guard<int32_t>(kDoRemoteInstall, fn, name.data(), name.data()).value_or(0);
}

int32_t CExternalFnt::DoRemoteInstall(char* jobRecord, size_t size) const
{
    auto fn = Find<DoRemoteInstallFn>(kDoRemoteInstall);
    if (!fn || !jobRecord || size < HELPER_COMPUTER_NAME_SIZE)
        return 0;
    return Guard<int32_t>(kDoRemoteInstall, fn, jobRecord, jobRecord).value_or(0);
}

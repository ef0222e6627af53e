#include "printers/network_printer.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/named_mutex.h"
#include "machine/spooler.h"
#include "machine/text.h"
#include "printers/my_printer.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <system_error>

namespace {

// Message box styles and the answer the questions wait for.
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbDefaultButton2 = 0x100;
constexpr int kIdYes = 6;

// How long a port change waits for another installer that holds the
// network mutex.
constexpr std::chrono::seconds kMutexWait{30};

constexpr const char* kMessageKeys[] = {"FIXED_UNC_ERROR",         "FIXED_IP_ERROR",          "FIXED_PRINT_NOT_MACHED",
                                        "FIXED_MONITOR_ERROR",     "FIXED_SETIP_CONFIRM_MSG", "FIXED_SETIP_SUCCESS_MSG",
                                        "FIXED_SETIP_FAIL_MSG"};
static_assert(std::size(kMessageKeys) == CNetworkPrinter::kMessageCount);

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The items of a comma-separated list, each trimmed of `trim` at both ends.
std::vector<std::string> SplitList(const std::string& list, std::string_view trim)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string_view item = machine::text::Trim(std::string_view(list).substr(start, end - start), trim, trim);
        if (!item.empty())
            items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// "\\server\share" with a server and a share, nothing after the share.
bool IsUncPrinterPath(const std::string& path)
{
    if (path.size() < 5 || path.compare(0, 2, "\\\\") != 0)
        return false;
    const size_t slash = path.find('\\', 2);
    return slash != std::string::npos && slash > 2 && slash + 1 < path.size() &&
           path.find('\\', slash + 1) == std::string::npos;
}

}  // namespace

CNetworkPrinter::CNetworkPrinter(CInstallEnv& env, CUiPort& ui, CMyPrinter& printers)
    : env_(env), ui_(ui), log_(env.Log()), printers_(printers)
{
    for (int i = 0; i < kMessageCount; ++i)
        messages_[i] = std::string("[COMMON_MESSAGES]\r\n") + kMessageKeys[i];
}

CNetworkPrinter::~CNetworkPrinter() { WaitSearch(); }

bool CNetworkPrinter::LoadNetworkInfo(const std::string& section)
{
    const CProfileFile& data = env_.DataProfile();
    const char* name = section.c_str();
    std::string value;
    ids_.clear();
    if (data.GetString(name, "NET_ID_STRING", value))
        for (std::string& id : SplitList(value, " \t\"'"))
            if (ids_.size() < kMaxIds)
                ids_.push_back(std::move(id));
    const std::string platform = env_.Paths().osDefine;
    const auto platformValue = [&](const char* key, bool withPlainKey) {
        std::string text;
        if (!data.GetString(name, (std::string(key) + "_" + platform).c_str(), text) && withPlainKey)
            data.GetString(name, key, text);
        return text;
    };
    monitorName_.clear();
    snmpFile_.clear();
    copySections_.clear();
    mutexName_ = "PMWizkitMutex";
    const std::string monitorFile = platformValue("MONITOR_FILE", false);
    monitorFile_ = monitorFile.empty() ? std::string() : env_.ResolveFileName(monitorFile, false);
    noMonitorFile_ = monitorFile_.empty();
    if (noMonitorFile_)
        return true;
    monitorName_ = platformValue("MONITOR_NAME", true);
    const std::string snmp = platformValue("SNMP_FILE", true);
    snmpFile_ = snmp.empty() ? std::string() : env_.ResolveFileName(snmp, false);
    data.GetString(name, "COPY_FILE", copySections_);
    if (data.GetString(name, "NET_MUTEX_NAME", value) && !value.empty())
        mutexName_ = value;
    return true;
}

void CNetworkPrinter::LoadCommonMessages()
{
    for (int i = 0; i < kMessageCount; ++i) {
        std::string text;
        if (env_.ConfigureProfile().GetString("COMMON_MESSAGES", kMessageKeys[i], text))
            messages_[i] = text;
        else
            messages_[i] = std::string("[COMMON_MESSAGES]\r\n") + kMessageKeys[i];
    }
}

std::string CNetworkPrinter::Formatted(Message message, const std::string& argument) const
{
    std::string text = messages_[message];
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

int CNetworkPrinter::Show(Message message, const std::string& argument, uint32_t style)
{
    return ui_.ShowMessageBox(Formatted(message, argument), env_.Model().programName, style);
}

std::string CNetworkPrinter::PortRecordsKey() const
{
    // Beside the installing and installed keys, so the records outlive runs.
    const std::string& installed = env_.RegistryKeys().installed;
    const size_t slash = installed.find_last_of('\\');
    return slash == std::string::npos ? std::string() : installed.substr(0, slash) + "\\Port";
}

int CNetworkPrinter::CheckIP(const std::string& ip, bool show, bool quiet)
{
    std::string description;
    const int result = env_.Bridge().MyGetPrinterDesc(ip, description, env_.Options().usePublicOid ? 1 : 0);
    if (result == 0) {
        log_.Write("Check IP ==> %s", description.c_str());
        const std::string upper = profile_text::UpperCase(description);
        for (const std::string& id : ids_)
            if (upper.find(profile_text::UpperCase(id)) == std::string::npos) {
                log_.Write("This IP is mismatched with %s", id.c_str());
                return kIpMismatch;
            }
        return kIpMatch;
    }
    if (!show) {
        log_.Write("Check IP ==> fail");
        return result;
    }
    if ((result == 1 || result == 2 || result == 4096) && !quiet)
        Show(kIpError, ip, kMbIconWarning);
    log_.WriteError(static_cast<uint32_t>(result), "Check IP Error (%s)", ip.c_str());
    return result;
}

void CNetworkPrinter::PrepareMonitorFiles()
{
    for (const std::string& section : SplitList(copySections_, " \t")) {
        CommandRecord record;
        record.type = "CT_COPY_FILE";
        record.params[0] = CommandRecord::Field(section);
        if (runCommand_)
            runCommand_(record);
    }
    const std::string& system = env_.SystemDirs().system;
    for (const std::string* file : {&monitorFile_, &snmpFile_})
        if (!file->empty())
            machine::CopyFileTo(*file, system + "\\" + FileNameOf(*file), false);
}

bool CNetworkPrinter::CreateTcpIpPort(const std::string& portName, const std::string& ip, const std::string& extra)
{
    if (portName.empty() || ip.empty())
        return false;
    std::string uri;
    if (!machine::DeviceUriForPort(portName, uri)) {
        log_.Write("The port name %s is refused by the spooler", portName.c_str());
        return false;
    }
    PrepareMonitorFiles();
    DeleteNetPorts();
    // A port that was there before belongs to whoever made it: it is used
    // as it is, and neither recorded nor journaled, so no removal takes it.
    if (printers_.PortExists(portName)) {
        log_.Write("The port %s exists already: it is used and left as it is", portName.c_str());
        return true;
    }
    if (!MakeTcpIpPort(portName, ip, extra)) {
        Show(kMonitorError, portName, kMbIconWarning);
        log_.Write("Create TCP/IP Port Error (%s)", ip.c_str());
        return false;
    }
    RecordPort(portName);
    return true;
}

bool CNetworkPrinter::MakeTcpIpPort(const std::string& portName, const std::string& ip, const std::string& extra)
{
    machine::NamedMutex mutex;
    if (const uint32_t error = mutex.Wait(mutexName_, kMutexWait)) {
        log_.WriteError(error, "%s", mutexName_.c_str());
        return false;
    }
    if (links_ && links_->portAdded && !links_->portAdded(portName)) {
        log_.Write("Create TCP/IP Port %s fail: it cannot be recorded", portName.c_str());
        return false;
    }
    const CExternalFnt& bridge = env_.Bridge();
    const std::string monitorFile = FileNameOf(monitorFile_);
    const int32_t flag = noMonitorFile_ ? 1 : 0;
    if (env_.Options().useIpx && bridge.HasEntryPoint("MySetNetworkPortEx")) {
        std::string ipx;
        if (bridge.MyGetIPX(ip, ipx) == 0)
            log_.Write("Get IPX address with IP(%s) fail!!!", ip.c_str());
        return bridge.MySetNetworkPortEx(portName, ip, extra, ipx, monitorName_, monitorFile, mutexName_, flag) != 0;
    }
    if (bridge.HasEntryPoint("MySetNetworkPort"))
        return bridge.MySetNetworkPort(portName, ip, monitorName_, monitorFile, mutexName_, flag) != 0;
    // Without the network helper the machine's spooler makes the port.
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    uint32_t error = machine::OpenSpooler(spooler, why);
    if (error == machine::kSuccess)
        error = spooler->AddPort(portName);
    if (error != machine::kSuccess)
        log_.WriteError(error, "%s", spooler ? spooler->lastMessage().c_str() : why.c_str());
    return error == machine::kSuccess;
}

void CNetworkPrinter::RecordPort(const std::string& portName)
{
    const std::string key = PortRecordsKey();
    uint32_t count = 0;
    CRegistry::GetValue(key.c_str(), "NumOfNetPort", &count, HKEY_LOCAL_MACHINE, sizeof count);
    CRegistry::SetValue(key.c_str(), ("NetPort_" + std::to_string(count)).c_str(), portName.c_str(),
                        HKEY_LOCAL_MACHINE);
    CRegistry::SetValue(key.c_str(), "NumOfNetPort", count + 1, HKEY_LOCAL_MACHINE);
}

bool CNetworkPrinter::SetTcpIpPort(const std::string& ip, const std::string& portName, bool quiet)
{
    if (ip.empty() || !IsValidIP(ip)) {
        Show(kIpError, ip, kMbIconWarning);
        log_.Write(ip.empty() ? "Set TCP/IP .. IP is empty!!" : "Set TCP/IP .. IP (%s) is not valid", ip.c_str());
        return false;
    }
    const int checked = CheckIP(ip, true, quiet);
    if (checked == kIpMatch)
        return CreateTcpIpPort(portName, ip, {});
    if (checked != kIpMismatch)
        return false;
    log_.WriteError(machine::kInvalidParameter, "[%s] IP is not matched with this printer driver", ip.c_str());
    // Without a question to ask, the port of a printer that does not match
    // is not made: the answer the question would default to.
    if (messages_[kNotMatched].empty())
        return false;
    if (Show(kNotMatched, ip, kMbYesNo | kMbIconInformation | kMbDefaultButton2) != kIdYes)
        return false;
    return CreateTcpIpPort(portName, ip, {});
}

bool CNetworkPrinter::ConnectUNC(const std::string& path)
{
    if (!IsUncPrinterPath(path)) {
        Show(kUncError, path, kMbIconWarning);
        log_.Write("The UNC path %s names no shared printer", path.c_str());
        return false;
    }
    bool added = false;
    if (!AddUncPort(path, added))
        return false;
    const int checked = CheckUNCPort(path);
    bool accepted = checked == 1;
    if (checked == 0)
        Show(kUncError, path, kMbIconWarning);
    else if (checked == 2)
        accepted = !messages_[kNotMatched].empty() &&
                   Show(kNotMatched, path, kMbYesNo | kMbIconInformation | kMbDefaultButton2) == kIdYes;
    if (!accepted) {
        if (added)
            RemoveUncPort(path);
        return false;
    }
    DeleteNetPorts();
    return true;
}

bool CNetworkPrinter::AddUncPort(const std::string& path, bool& added)
{
    added = false;
    if (PortExists(path)) {
        log_.Write("(%s) is valid port", path.c_str());
        return true;
    }
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    uint32_t error = machine::OpenSpooler(spooler, why);
    if (error == machine::kSuccess) {
        if (links_ && links_->portAdded && !links_->portAdded(path)) {
            log_.Write("Add Local Port fail: %s cannot be recorded", path.c_str());
            return false;
        }
        error = spooler->AddPort(path);
    }
    if (error == machine::kSuccess) {
        log_.Write("Add Local Port Success (%s)", path.c_str());
        added = true;
        return true;
    }
    log_.WriteError(error, "Add Local Port");
    log_.WriteError(error, "%s", spooler ? spooler->lastMessage().c_str() : why.c_str());
    Show(kUncError, path, kMbIconWarning);
    return false;
}

// A port ConnectUNC added goes again when the shared printer is refused;
// one that was there before stays.
void CNetworkPrinter::RemoveUncPort(const std::string& path)
{
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    if (machine::OpenSpooler(spooler, why) == machine::kSuccess)
        spooler->DeletePort(path);
}

int CNetworkPrinter::CheckUNCPort(const std::string& name)
{
    // The shared printer is seen through a printer of this machine that
    // prints to it, or whose share it is.
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    std::vector<machine::PrinterInfo> printers;
    if (machine::OpenSpooler(spooler, why) != machine::kSuccess || spooler->EnumPrinters(printers) != machine::kSuccess) {
        log_.WriteError(machine::kServerUnavailable, "Open Printer(%s)", name.c_str());
        return 0;
    }
    const std::string share = name.substr(name.find_last_of('\\') + 1);
    const auto shared = std::find_if(printers.begin(), printers.end(), [&](const machine::PrinterInfo& printer) {
        return machine::text::EqualNoCase(printer.portName, name) || machine::text::EqualNoCase(printer.shareName, share);
    });
    if (shared == printers.end()) {
        log_.WriteError(machine::kInvalidPrinterName, "Open Printer(%s)", name.c_str());
        return 0;
    }
    std::string driver = profile_text::UpperCase(shared->driverName);
    for (const char* suffix : {" PCL 6", " PCL6", " PS"})
        for (size_t at; (at = driver.find(suffix)) != std::string::npos;)
            driver.erase(at, std::string_view(suffix).size());
    driver = std::string(machine::text::TrimBlanks(driver));
    std::string ours;
    return GetPrinterDriverName(ours) && profile_text::UpperCase(ours).find(driver) != std::string::npos ? 1 : 2;
}

bool CNetworkPrinter::GetPrinterDriverName(std::string& name) const
{
    PrinterData first;
    if (!printers_.GetPrinterData(0, first) || first.printerName.empty())
        return false;
    name = first.driverName;
    return true;
}

bool CNetworkPrinter::SetIP(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    if (a.empty() || b.empty() || c.empty() || d.empty())
        return false;
    if (const uint32_t result = env_.Bridge().SetIP(b, d, c, a)) {
        log_.WriteError(result, "SetIP");
        return false;
    }
    return true;
}

bool CNetworkPrinter::IsValidIP(const std::string& text)
{
    std::string_view rest = text;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = part < 3 ? rest.find('.') : rest.size();
        if (dot == std::string_view::npos)
            return false;
        const std::string_view digits = rest.substr(0, dot);
        unsigned value = 0;
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (value > 255)
            return false;
        rest.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return rest.empty();
}

void CNetworkPrinter::DeleteNetPorts()
{
    const std::string key = PortRecordsKey();
    uint32_t count = 0;
    if (CRegistry::GetValue(key.c_str(), "NumOfNetPort", &count, HKEY_LOCAL_MACHINE, sizeof count) != 0)
        return;
    // A port a printer prints to is never taken from under it, so the
    // printers are asked first; when they cannot be, every port stays.
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    std::vector<machine::PrinterInfo> printers;
    uint32_t error = machine::OpenSpooler(spooler, why);
    if (error == machine::kSuccess && (error = spooler->EnumPrinters(printers)) != machine::kSuccess)
        why = spooler->lastMessage();
    if (error != machine::kSuccess) {
        log_.WriteError(error, "The recorded ports stay: the printers cannot be listed (%s)", why.c_str());
        return;
    }
    machine::NamedMutex mutex;
    if (const uint32_t waited = mutex.Wait(mutexName_, kMutexWait)) {
        log_.WriteError(waited, "%s", mutexName_.c_str());
        return;
    }
    const bool helper = env_.Bridge().HasEntryPoint("MyDelNetworkPort");
    for (uint32_t i = 0; i < count; ++i) {
        char port[CMyPrinter::kNameSize] = {};
        if (CRegistry::GetValue(key.c_str(), ("NetPort_" + std::to_string(i)).c_str(), port, HKEY_LOCAL_MACHINE,
                                sizeof port) != 0)
            continue;
        const auto user = std::find_if(printers.begin(), printers.end(), [&](const machine::PrinterInfo& printer) {
            return machine::text::EqualNoCase(printer.portName, port);
        });
        if (user != printers.end()) {
            log_.Write("The port %s stays: the printer %s prints to it", port, user->printerName.c_str());
            continue;
        }
        if (helper)
            env_.Bridge().MyDelNetworkPort(port, mutexName_, noMonitorFile_ ? 1 : 0);
        else
            spooler->DeletePort(port);
    }
}

bool CNetworkPrinter::PortExists(const std::string& name) const { return printers_.PortExists(name); }

bool CNetworkPrinter::StopFirewall() { return false; }

void CNetworkPrinter::RestoreFirewall() {}

bool CNetworkPrinter::StartSearch(std::function<void(uint32_t count)> done)
{
    if (search_.joinable()) {
        if (!searchDone_.load())
            return false;
        search_.join();
    }
    searchDone_ = false;
    try {
        search_ = std::thread([this, done = std::move(done)] {
            const CExternalFnt& bridge = env_.Bridge();
            uint32_t size = 0;
            uint32_t count = 0;
            std::vector<unsigned char> records;
            std::vector<std::string> found;
            // The first call tells the size the records need.
            if (bridge.GetNetPrinter(nullptr, size, count) == 0 && size > 0 &&
                bridge.GetNetPrinter(&records, size, count) == 0)
                for (uint32_t i = 0; i < count && (i + 1) * HELPER_NET_PRINTER_RECORD_SIZE <= records.size(); ++i) {
                    const char* record = reinterpret_cast<const char*>(records.data()) + i * HELPER_NET_PRINTER_RECORD_SIZE;
                    found.emplace_back(record, strnlen(record, HELPER_NET_PRINTER_RECORD_SIZE));
                }
            const auto number = static_cast<uint32_t>(found.size());
            {
                std::lock_guard lock(searchMutex_);
                searchResults_ = std::move(found);
            }
            searchDone_ = true;
            if (done)
                done(number);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CNetworkPrinter::WaitSearch()
{
    if (search_.joinable())
        search_.join();
}

std::vector<std::string> CNetworkPrinter::SearchResults() const
{
    std::lock_guard lock(searchMutex_);
    return searchResults_;
}

// The port records: every TCP/IP port this program made, kept beside the
// installing key so that they outlive each run, and removed again before
// the next port is made and at removal, except one a printer prints to.
#include "printers/network_printer.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/named_mutex.h"
#include "machine/spooler.h"
#include "printers/my_printer.h"
#include "registry/registry.h"

#include <algorithm>

std::string CNetworkPrinter::PortRecordsKey() const
{
    // Beside the installing and installed keys, so the records outlive runs.
    const std::string& installed = env_.RegistryKeys().installed;
    const size_t slash = installed.find_last_of('\\');
    return slash == std::string::npos ? std::string() : installed.substr(0, slash) + "\\Port";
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
    if (!WaitNetworkMutex(mutex))
        return;
    const bool helper = env_.Bridge().HasEntryPoint("MyDelNetworkPort");
    for (uint32_t i = 0; i < count; ++i) {
        char port[CMyPrinter::kNameSize] = {};
        if (CRegistry::GetValue(key.c_str(), ("NetPort_" + std::to_string(i)).c_str(), port, HKEY_LOCAL_MACHINE,
                                sizeof port) != 0)
            continue;
        const auto user = std::find_if(printers.begin(), printers.end(),
                                       [&](const machine::PrinterInfo& printer) { return machine::IsSamePort(printer.portName, port); });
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

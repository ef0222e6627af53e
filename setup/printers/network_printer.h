// The ports of printers that are not connected locally: a TCP/IP port for
// a printer on the network ("IP_a.b.c.d", or a name the user typed), a local port named after a
// shared printer's UNC path ("\\server\printer"). The network settings
// come from the data file's NETWORK_PRINTER_INFO, the messages from the
// configure file's COMMON_MESSAGES. Ports are made by the network helper
// library when it has the entry point, else by the machine's spooler, with
// the network mutex (NET_MUTEX_NAME, a machine::NamedMutex) held meanwhile
// so that two installers never change ports at once.
//
// Every TCP/IP port this program made is kept in the port records
// ("Software\<MFG>\<program>\Port": NumOfNetPort, NetPort_<n>), which
// outlive each run: before a new port is made, and at removal, the ports
// recorded there are removed, except one a printer still prints to. Each
// port a run adds is also journaled (CPrinterLinks::portAdded), so a
// rollback removes it. A port that was there before the run is used as it
// is and neither recorded nor journaled: it is someone else's.
//
// The implementation lies in a file per concern: the settings and the
// network mutex here, the messages (network_messages.cpp), TCP/IP ports
// (tcpip_port.cpp), shared printers (unc_port.cpp) and the port records
// (port_records.cpp).
//
// Threads: the wizard thread; CheckIP and SetIP also run on the printer
// search's worker (printer_search.h) while the page that started it waits.
#pragma once

#include "commands/command_record.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CInstallEnv;
class CLog;
class CMyPrinter;
class CUiPort;
namespace machine {
class NamedMutex;
struct SharedPrinter;
}
struct CPrinterLinks;

class CNetworkPrinter {
public:
    static constexpr int kMaxIds = 10;
    // CheckIP's results besides the helper's failure codes.
    static constexpr int kIpMatch = 0;
    static constexpr int kIpMismatch = 3;

    enum Message { kUncError, kIpError, kNotMatched, kMonitorError, kSetIpConfirm, kSetIpSuccess, kSetIpFail,
                   kMessageCount };

    CNetworkPrinter(CInstallEnv& env, CUiPort& ui, CMyPrinter& printers);
    CNetworkPrinter(const CNetworkPrinter&) = delete;
    CNetworkPrinter& operator=(const CNetworkPrinter&) = delete;

    // Runs a command through the interpreter (CT_COPY_FILE of COPY_FILE).
    void SetCommandRunner(std::function<bool(const CommandRecord&)> run) { runCommand_ = std::move(run); }
    void SetLinks(const CPrinterLinks* links) { links_ = links; }

    bool LoadNetworkInfo(const std::string& section);
    void LoadCommonMessages();

    // 0 match, 3 mismatch, another number: the helper's failure code.
    int CheckIP(const std::string& ip, bool show, bool quiet);
    bool CreateTcpIpPort(const std::string& portName, const std::string& ip, const std::string& extra);
    // True only when a port was made.
    bool SetTcpIpPort(const std::string& ip, const std::string& portName, bool quiet);
    bool ConnectUNC(const std::string& path);
    // 0 unreadable, 1 the shared printer has this program's driver, 2 not.
    int CheckUNCPort(const std::string& name);
    bool GetPrinterDriverName(std::string& name) const;
    // The shared printers this machine can see, for the printer browser;
    // none (and a log line) when the spooler cannot say.
    std::vector<machine::SharedPrinter> SharedPrinters();
    bool SetIP(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    // Four decimal parts of 0..255 (machine::NormalIpv4Address).
    static bool IsValidIP(const std::string& text);
    void DeleteNetPorts();
    bool PortExists(const std::string& name) const;
    // This machine has no firewall service the installer may stop: false.
    bool StopFirewall();
    void RestoreFirewall();

    const std::vector<std::string>& Ids() const { return ids_; }
    const std::string& MonitorName() const { return monitorName_; }
    const std::string& MonitorFile() const { return monitorFile_; }
    const std::string& SnmpFile() const { return snmpFile_; }
    const std::vector<std::string>& CopySections() const { return copySections_; }
    const std::string& MutexName() const { return mutexName_; }
    bool NoMonitorFile() const { return noMonitorFile_; }
    const std::string& MessageText(Message message) const { return messages_[message]; }
    // The key of the port records below HKEY_LOCAL_MACHINE.
    std::string PortRecordsKey() const;

private:
    // Holds the network mutex (NET_MUTEX_NAME) in `mutex`; false, logged,
    // when another installer kept it past the wait.
    bool WaitNetworkMutex(machine::NamedMutex& mutex);
    void PrepareMonitorFiles();
    bool MakeTcpIpPort(const std::string& portName, const std::string& ip, const std::string& extra);
    void RecordPort(const std::string& portName);
    // `added`: the port was made by this call (not there before).
    bool AddUncPort(const std::string& path, bool& added);
    void RemoveUncPort(const std::string& path);
    // Every message the text that says which key is missing.
    void ResetMessages();
    // The message with its "%s" replaced by `argument` (never used as a
    // format: the text comes from a package).
    std::string Formatted(Message message, const std::string& argument) const;
    int Show(Message message, const std::string& argument, uint32_t style);

    CInstallEnv& env_;
    CUiPort& ui_;
    CLog& log_;
    CMyPrinter& printers_;
    const CPrinterLinks* links_ = nullptr;
    std::function<bool(const CommandRecord&)> runCommand_;

    std::vector<std::string> ids_;
    std::string monitorName_;
    std::string monitorFile_;
    std::string snmpFile_;
    std::vector<std::string> copySections_;
    std::string mutexName_ = "PMWizkitMutex";
    std::array<std::string, kMessageCount> messages_;
    bool noMonitorFile_ = false;
};

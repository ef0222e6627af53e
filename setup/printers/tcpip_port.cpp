// TCP/IP ports: the address asked for the device's id, the monitor files
// put in place, the port made by the network helper or the spooler, and a
// device's own address settings changed.
#include "printers/network_printer.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/ipv4_address.h"
#include "machine/named_mutex.h"
#include "machine/spooler.h"
#include "printers/my_printer.h"
#include "profile/text.h"
#include "ui/message_box_style.h"

bool CNetworkPrinter::IsValidIP(const std::string& text)
{
    std::string normal;
    return machine::NormalIpv4Address(text, normal);
}

// Returns kIpMatch, kIpMismatch or the helper's own nonzero error code. Every id in ids_ has to
// occur in the device's description, ignoring case: with the ids "abc" and "x1", "ABC X1 Series"
// matches and "ABC X2 Series" does not. An empty ids_ lets any device that answers match.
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
    // Only these three codes bring up a message, and quiet suppresses it; the error is logged in
    // either case.
    if ((result == 1 || result == 2 || result == 4096) && !quiet)
        Show(kIpError, ip, message_box::kIconWarning);
    log_.WriteError(static_cast<uint32_t>(result), "Check IP Error (%s)", ip.c_str());
    return result;
}

void CNetworkPrinter::PrepareMonitorFiles()
{
    // Each section goes out as a CT_COPY_FILE command of its own, and is skipped when no
    // runCommand_ is set.
    for (const std::string& section : copySections_) {
        CommandRecord record;
        record.type = "CT_COPY_FILE";
        record.params[0] = CommandRecord::Field(section);
        if (runCommand_)
            runCommand_(record);
    }
    const std::string& system = env_.SystemDirs().system;
    // Both files go into the system directory under their own file names; an empty path means
    // there is nothing to copy.
    for (const std::string* file : {&monitorFile_, &snmpFile_})
        if (!file->empty())
            machine::CopyFileTo(*file, system + "\\" + profile_text::FileNameOf(*file), false);
}

bool CNetworkPrinter::CreateTcpIpPort(const std::string& portName, const std::string& ip, const std::string& extra)
{
    if (portName.empty() || ip.empty())
        return false;
    // Tested before the steps below, so a refused name copies no file and deletes no port.
    if (!machine::IsValidTcpIpPortName(portName, ip)) {
        Show(kMonitorError, portName, message_box::kIconWarning);
        log_.Write("The port name %s cannot name a TCP/IP port to %s", portName.c_str(), ip.c_str());
        return false;
    }
    PrepareMonitorFiles();
    // Comes before the existence check, which therefore sees the ports as this call leaves them.
    DeleteNetPorts();
    // A port that was there before belongs to whoever made it: it is used
    // as it is, and neither recorded nor journaled, so no removal takes it.
    if (printers_.PortExists(portName)) {
        log_.Write("The port %s exists already: it is used and left as it is", portName.c_str());
        return true;
    }
    if (!MakeTcpIpPort(portName, ip, extra)) {
        Show(kMonitorError, portName, message_box::kIconWarning);
        log_.Write("Create TCP/IP Port Error (%s)", ip.c_str());
        return false;
    }
    // Reached only for a port made just now, which is what keeps ports that existed before out of
    // the record.
    RecordPort(portName);
    return true;
}

bool CNetworkPrinter::MakeTcpIpPort(const std::string& portName, const std::string& ip, const std::string& extra)
{
    machine::NamedMutex mutex;
    // Waited for before portAdded is called, so a failed wait leaves no entry for a port that was
    // not made.
    if (!WaitNetworkMutex(mutex))
        return false;
    // The port is announced before it is made, and a refusal stops the work, so no port arises
    // without its entry. If the making then fails, the entry names a port that does not exist.
    if (links_ && links_->portAdded && !links_->portAdded(portName)) {
        log_.Write("Create TCP/IP Port %s fail: it cannot be recorded", portName.c_str());
        return false;
    }
    const CExternalFnt& bridge = env_.Bridge();
    const std::string monitorFile = profile_text::FileNameOf(monitorFile_);
    const int32_t flag = noMonitorFile_ ? 1 : 0;
    // Three ways are tried in order: the helper's IPX call when the option asks for it and the
    // helper has it, the helper's plain call, and last the spooler. Only the first one passes
    // extra on.
    if (env_.Options().useIpx && bridge.HasEntryPoint("MySetNetworkPortEx")) {
        std::string ipx;
        // Zero means failure here. It is only logged, and the port is still made.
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
        error = spooler->AddTcpIpPort(portName, ip);
    // The text comes from the spooler object when there is one, otherwise from why, which
    // OpenSpooler was given for its reason.
    if (error != machine::kSuccess)
        log_.WriteError(error, "%s", spooler ? spooler->lastMessage().c_str() : why.c_str());
    return error == machine::kSuccess;
}

bool CNetworkPrinter::SetTcpIpPort(const std::string& typed, const std::string& portName, bool quiet)
{
    std::string ip;
    if (!machine::NormalIpv4Address(typed, ip)) {
        Show(kIpError, typed, message_box::kIconWarning);
        log_.Write(typed.empty() ? "Set TCP/IP .. IP is empty!!" : "Set TCP/IP .. IP (%s) is not valid", typed.c_str());
        return false;
    }
    // From here on the normalized address is used, not the typed text. With show true, CheckIP
    // reports its own errors.
    const int checked = CheckIP(ip, true, quiet);
    if (checked == kIpMatch)
        return CreateTcpIpPort(portName, ip, {});
    // Any other value is an error that CheckIP has already logged, so nothing is added here.
    if (checked != kIpMismatch)
        return false;
    log_.WriteError(machine::kInvalidParameter, "[%s] IP is not matched with this printer driver", ip.c_str());
    // Without a question to ask, the port of a printer that does not match
    // is not made: the answer the question would default to.
    if (messages_[kNotMatched].empty())
        return false;
    // The second button, No, is the default, and any answer but Yes leaves the port unmade.
    if (Show(kNotMatched, ip, message_box::kYesNo | message_box::kIconInformation | message_box::kDefaultButton2) !=
        message_box::kIdYes)
        return false;
    return CreateTcpIpPort(portName, ip, {});
}

bool CNetworkPrinter::SetIP(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    if (a.empty() || b.empty() || c.empty() || d.empty())
        return false;
    // The order changes on the way: CPrinterSearch passes MAC, address, subnet mask and gateway as
    // a to d, and the helper gets address, gateway, subnet mask and MAC. Zero means success here,
    // unlike the helper's port calls, where nonzero does.
    if (const uint32_t result = env_.Bridge().SetIP(b, d, c, a)) {
        log_.WriteError(result, "SetIP");
        return false;
    }
    return true;
}

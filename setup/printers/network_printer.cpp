/*
 * Reads one section of the data file into the network settings and takes the named mutex that
 * guards port changes. The constructor puts the fallback texts in place, so messages can be shown
 * before their own load. LoadNetworkInfo clears the old settings first, and its monitor file
 * decides whether the rest is read. WaitNetworkMutex uses the mutex name found there, so the
 * settings are to be loaded before a wait.
 */
#include "printers/network_printer.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/named_mutex.h"
#include "machine/text.h"
#include "profile/text.h"

namespace {

// How long a port change waits for another installer that holds the
// network mutex.
constexpr std::chrono::seconds kMutexWait{30};

constexpr const char* kDefaultMutexName = "PMWizkitMutex";

}  // namespace

CNetworkPrinter::CNetworkPrinter(CInstallEnv& env, CUiPort& ui, CMyPrinter& printers)
    : env_(env), ui_(ui), log_(env.Log()), printers_(printers)
{
    ResetMessages();
}

bool CNetworkPrinter::LoadNetworkInfo(const std::string& section)
{
    const CProfileFile& data = env_.DataProfile();
    const char* name = section.c_str();
    std::string value;
    ids_.clear();
    if (data.GetString(name, "NET_ID_STRING", value))
        for (std::string& id : profile_text::ListItems(value, " \t\"'"))
            if (ids_.size() < kMaxIds)
                ids_.push_back(std::move(id));
    const std::string platform = env_.Paths().osDefine;
    const auto platformValue = [&](const char* key, bool withPlainKey) {
        std::string text;
        // The key with the platform's suffix wins; the plain key is tried only when that lookup
        // fails and the caller allows it, which MONITOR_FILE does not.
        if (!data.GetString(name, (std::string(key) + "_" + platform).c_str(), text) && withPlainKey)
            data.GetString(name, key, text);
        return text;
    };
    monitorName_.clear();
    snmpFile_.clear();
    copySections_.clear();
    mutexName_ = kDefaultMutexName;
    const std::string monitorFile = platformValue("MONITOR_FILE", false);
    monitorFile_ = monitorFile.empty() ? std::string() : env_.ResolveFileName(monitorFile, false);
    noMonitorFile_ = monitorFile_.empty();
    // Without a monitor file the values reset above stand, including the default mutex name, and
    // the load still succeeds.
    if (noMonitorFile_)
        return true;
    monitorName_ = platformValue("MONITOR_NAME", true);
    const std::string snmp = platformValue("SNMP_FILE", true);
    snmpFile_ = snmp.empty() ? std::string() : env_.ResolveFileName(snmp, false);
    if (data.GetString(name, "COPY_FILE", value))
        copySections_ = profile_text::ListItems(value);
    if (data.GetString(name, "NET_MUTEX_NAME", value) && !value.empty())
        mutexName_ = value;
    return true;
}

bool CNetworkPrinter::WaitNetworkMutex(machine::NamedMutex& mutex)
{
    if (const uint32_t error = mutex.Wait(mutexName_, kMutexWait)) {
        log_.WriteError(error, "%s", mutexName_.c_str());
        return false;
    }
    return true;
}

bool CNetworkPrinter::StopFirewall() { return false; }

void CNetworkPrinter::RestoreFirewall() {}

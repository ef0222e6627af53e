// The application's helper threads: the pre-installer call at start-up and
// the two plug-and-play threads that run beside the installation.
#include "app/setup_app.h"

#include "env/platform.h"
#include "machine/cancel.h"
#include "machine/errors.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPreInstallerWaitSlice{100};

// Windows 95, NT 3 and NT 4 have no new-hardware wizard to keep away or
// bring forward: there the threads are not needed.
bool HasNewHardwareWizard()
{
    uint32_t code = 0;
    uint32_t family = 0;
    if (!GetPlatformCode(code, family))
        return true;
    return code != 3 && code != 4 && code != 11 && code != 12;
}

}  // namespace

bool CSetupApp::StartPnpThread(CPnpThread& thread, const char* failureText)
{
    if (!HasNewHardwareWizard())
        return true;
    uint32_t error = 0;
    if (thread.Start(error))
        return true;
    log_.WriteError(error, "%s", failureText);
    return false;
}

bool CSetupApp::StartCompressPnpThread()
{
    return StartPnpThread(compressPnp_, "Create Compress PnP Thread error!!");
}

bool CSetupApp::StopCompressPnpThread()
{
    compressPnp_.Stop();
    return true;
}

bool CSetupApp::StartActivePnpThread()
{
    return StartPnpThread(activePnp_, "Create Active PnP Thread error!!");
}

bool CSetupApp::StopActivePnpThread()
{
    activePnp_.Stop();
    return true;
}

std::string CSetupApp::PreInstallerCommand() const
{
    static constexpr const char* kFormat = "/P %s /S %s /D %s /R %s /L %s /A %s";
    const CLanguageInfo& language = env_.Language();
    const auto format = [&](char* out, size_t size) {
        return std::snprintf(out, size, kFormat, env_.DataFilePath().c_str(), env_.SourceDir().c_str(),
                             env_.Paths().destinationDir.c_str(),
                             env_.RegistryKeys().installingHistory.c_str(), language.directory.c_str(),
                             language.abbreviation.c_str());
    };
    const int length = format(nullptr, 0);
    if (length <= 0)
        return {};
    std::string command(static_cast<size_t>(length), '\0');
    format(command.data(), command.size() + 1);
    return command;
}

// The call's thread is left to itself when the run is cancelled: the
// pre-installer sees the cancel too and is expected to return soon, but
// the run does not wait for it.
void CSetupApp::CallPreInstaller(const std::function<void()>& betweenWaits)
{
    const std::string command = PreInstallerCommand();
    std::promise<void> returned;
    const std::future<void> call = returned.get_future();
    try {
        std::thread([this, command, returned = std::move(returned)]() mutable {
            log_.Write("Call Pre-Installer : Command ==> %s", command.c_str());
            env_.Bridge().Preinstall(command, nullptr);
            returned.set_value();
        }).detach();
    } catch (const std::system_error& failure) {
        log_.WriteError(machine::WinErrorFromErrno(failure.code().value()),
                        "Create Pre-Installer Thread error!!");
        return;
    }
    while (call.wait_for(kPreInstallerWaitSlice) != std::future_status::ready && !machine::CancelRequested())
        if (betweenWaits)
            betweenWaits();
}

#include "commands/remote_install.h"

#include "env/install_env.h"
#include "log/log.h"
#include "machine/cancel.h"
#include "machine/errors.h"
#include "machine/files.h"
#include "machine/registry.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <array>
#include <memory>
#include <optional>
#include <string.h>
#include <system_error>
#include <vector>

struct CRemoteInstall::Job {
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> domain;
    std::optional<uint32_t> computerCount;
    std::vector<std::optional<std::string>> computers;
    std::string sourceDir;
    std::string registryFile;
    std::string command;

    ~Job()
    {
        if (password)
            explicit_bzero(password->data(), password->size());
    }
};

namespace {

constexpr size_t kTextSize = 4096;  // the registry's longest text value

std::optional<std::string> ReadText(const std::string& key, const char* name)
{
    std::vector<char> text(kTextSize, '\0');
    if (CRegistry::GetValue(key.c_str(), name, text.data(), HKEY_LOCAL_MACHINE,
                            static_cast<uint32_t>(text.size())) != 0)
        return std::nullopt;
    std::string value(text.data());
    explicit_bzero(text.data(), text.size());
    return value;
}

// One field of the job record, cut so its terminating zero fits.
void PutField(std::array<char, CRemoteInstall::kRecordSize>& record, size_t field,
              const std::string& text)
{
    char* start = record.data() + field * CRemoteInstall::kFieldSize;
    memset(start, 0, CRemoteInstall::kFieldSize);
    profile_text::CopyCut(text, start, CRemoteInstall::kFieldSize);
}

}  // namespace

CRemoteInstall::CRemoteInstall(CInstallEnv& env, CUiPort& ui) : env_(env), ui_(ui) {}

CRemoteInstall::~CRemoteInstall()
{
    stop_.store(true);
    Wait();
}

void CRemoteInstall::Wait()
{
    if (worker_.joinable())
        worker_.join();
}

bool CRemoteInstall::Run()
{
    if (running_.load()) {
        env_.Log().Write("Remote install is still running: a second one is not started");
        return false;
    }
    Wait();  // the last job has ended: its thread is only collected
    stop_.store(false);

    const std::string& installingKey = env_.RegistryKeys().installing;
    // On the heap, so the password is never copied on its way to the worker.
    auto job = std::make_unique<Job>();
    const std::string registryFile = env_.SystemDirs().temp + "\\RtReg.reg";
    job->registryFile = registryFile;
    RemoveRegistryFile(registryFile);

    const std::string remoteKey = installingKey + "\\Remote_Info";
    job->user = ReadText(remoteKey, "User_Name");
    job->password = ReadText(remoteKey, "Password");
    job->domain = ReadText(remoteKey, "Domain");
    uint32_t count = 0;
    if (CRegistry::GetValue(remoteKey.c_str(), "NumOfPCs", &count, HKEY_LOCAL_MACHINE, 0) == 0)
        job->computerCount = count;
    for (uint32_t n = 0; job->computerCount && n < *job->computerCount; ++n)
        job->computers.push_back(ReadText(remoteKey, ("PC_" + std::to_string(n)).c_str()));
    if (!RemovePassword(remoteKey))
        return false;

    if (!env_.Bridge().SaveFile(registryFile, installingKey, 0)) {
        RemoveRegistryFile(registryFile);  // whatever part of it was written
        return false;
    }
    CRegistry::DeleteKey(installingKey.c_str(), true, HKEY_LOCAL_MACHINE);

    job->sourceDir = env_.Paths().sourceDir;
    job->command = env_.InstallerName() + " /Remote";
    running_.store(true);
    try {
        worker_ = std::thread([this, job = std::move(job)]() { Work(*job); });
    } catch (const std::system_error&) {
        running_.store(false);
        RemoveRegistryFile(registryFile);
        return false;
    }
    return true;
}

// The password leaves the store, and the copies the store's files still
// hold of it are erased, before anything is saved from the installing key.
bool CRemoteInstall::RemovePassword(const std::string& remoteKey)
{
    uint32_t error = CRegistry::DeleteValue(remoteKey.c_str(), "Password", HKEY_LOCAL_MACHINE);
    if (error == machine::kFileNotFound)
        return true;  // no password (or no Remote_Info) stored: nothing to remove
    if (error == machine::kSuccess)
        error = MachineRegEraseDeleted();
    if (error == machine::kSuccess)
        return true;
    env_.Log().WriteError(error, "Remote install stopped: the account's password cannot be removed "
                                 "from the registry, so no registry file is saved");
    return false;
}

void CRemoteInstall::Work(const Job& job)
{
    // Without the whole account there is no job and no report.
    if (job.user && job.password && job.domain && job.computerCount)
        HandOutComputers(job);
    RemoveRegistryFile(job.registryFile);
    running_.store(false);
}

void CRemoteInstall::HandOutComputers(const Job& job)
{
    std::array<char, kRecordSize> record{};
    PutField(record, 2, *job.user);
    PutField(record, 3, *job.password);
    PutField(record, 4, *job.domain);
    PutField(record, 5, job.sourceDir);
    PutField(record, 6, job.registryFile);
    PutField(record, 7, job.command);

    if (env_.Bridge().HasEntryPoint("DoRemoteInstall")) {
        for (const std::optional<std::string>& computer : job.computers) {
            if (Stopping())
                break;
            if (!computer)
                continue;
            PutField(record, 0, *computer);
            ui_.PostToWizard(kWmInstallItemState, kStarting, {});
            const bool installed = env_.Bridge().DoRemoteInstall(record.data(), record.size()) != 0;
            ui_.PostToWizard(kWmInstallItemState, installed ? kSucceeded : kFailed, {});
        }
    }
    explicit_bzero(record.data(), record.size());
    ui_.PostToWizard(kWmInstallItemState, kEnded, {});
}

// The run was cancelled, or the command's owner is going away.
bool CRemoteInstall::Stopping() const
{
    return stop_.load() || machine::CancelRequested();
}

// Through the machine root's write gate; a file that is not there is fine.
void CRemoteInstall::RemoveRegistryFile(const std::string& windowsPath)
{
    const uint32_t error = machine::DeleteOneFile(windowsPath);
    if (error != machine::kSuccess && error != machine::kFileNotFound && error != machine::kPathNotFound)
        env_.Log().WriteError(error, "Remote install: the registry file %s cannot be removed",
                              windowsPath.c_str());
}

// CT_RUN_REMOTE_INSTALL: the installing records go into a registry file
// for the target computers, and a worker hands each computer listed under
// "<installing key>\Remote_Info" to the remote-install helper, reporting
// to the wizard as the local installation reports its items.
//
// The account's password is read once and removed from the registry, with
// every copy the store's files kept of it, before anything is saved; when
// that cannot be done the command fails and saves nothing. It travels only
// in the job record handed to the helper and is wiped when the worker ends.
// It is never logged. The registry file is its owner's only and goes when
// the job ends, however it ends.
//
// Threads: the worker only posts its reports, it never waits for the
// wizard, so the wizard thread may wait for the worker without a deadlock.
// It still never waits for a job that is running: a second command while
// one runs is refused, and the destructor stops the job before its next
// computer, waiting only for the helper call at hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CInstallEnv;
class CUiPort;

class CRemoteInstall {
public:
    // Posted to the wizard: a target starts (2), succeeded (1), failed (0),
    // the whole job has ended (6).
    static constexpr uint32_t kWmInstallItemState = 0x7F5;
    enum State : uintptr_t { kFailed = 0, kSucceeded = 1, kStarting = 2, kEnded = 6 };
    // The job record: eight zero-terminated fields of 256 bytes.
    static constexpr size_t kFieldSize = 256;
    static constexpr size_t kRecordSize = 8 * kFieldSize;

    CRemoteInstall(CInstallEnv& env, CUiPort& ui);
    ~CRemoteInstall();
    CRemoteInstall(const CRemoteInstall&) = delete;
    CRemoteInstall& operator=(const CRemoteInstall&) = delete;

    // True when the records were saved and the worker started.
    bool Run();
    // Returns when the worker (if any) has ended.
    void Wait();

private:
    struct Job;
    bool RemovePassword(const std::string& remoteKey);
    void Work(const Job& job);
    void HandOutComputers(const Job& job);
    bool Stopping() const;
    void RemoveRegistryFile(const std::string& windowsPath);

    CInstallEnv& env_;
    CUiPort& ui_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
};

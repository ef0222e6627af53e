// CT_RUN_REMOTE_INSTALL: the installing records go into a registry file
// for the target computers, and a worker hands each computer listed under
// "<installing key>\Remote_Info" to the remote-install helper, reporting
// to the wizard as the local installation reports its items.
//
// The account's password is read once, removed from the registry before
// anything is saved, travels only in the job record handed to the helper
// and is wiped when the worker ends. It is never logged.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

class CInstallEnv;
class CUiPort;

class CRemoteInstall {
public:
    // Sent to the wizard: a target starts (2), succeeded (1), failed (0),
    // the whole job has ended (6).
    static constexpr uint32_t kWmInstallItemState = 0x7F5;
    enum State : uintptr_t { kFailed = 0, kSucceeded = 1, kStarting = 2, kEnded = 6 };
    // The job record: eight zero-terminated fields of 256 bytes.
    static constexpr size_t kFieldSize = 256;
    static constexpr size_t kRecordSize = 8 * kFieldSize;

    CRemoteInstall(CInstallEnv& env, CUiPort& ui);
    // Waits for a running worker: it reports to the wizard it outlives.
    ~CRemoteInstall();
    CRemoteInstall(const CRemoteInstall&) = delete;
    CRemoteInstall& operator=(const CRemoteInstall&) = delete;

    // True when the records were saved and the worker started.
    bool Run();
    // Returns when the worker (if any) has ended.
    void Wait();

private:
    struct Job;
    void Work(const Job& job);

    CInstallEnv& env_;
    CUiPort& ui_;
    std::thread worker_;
};

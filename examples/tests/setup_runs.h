// Runs of the demo package's setup program against machine roots of the
// crash-consistency tests, optionally watched by the preloaded library
// kill_at_call, which signals the run just before its n-th change to the
// disk or the registry store.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // the exit status, -1 when a signal ended the run
    int signal = 0;   // the signal that ended it

    bool killed() const { return signal == SIGKILL; }
    std::string Described() const;
};

// Copies of the demo package that setup runs from, each with the helper
// libraries and a link to the setup program: "package" as it is, and
// "failing-package" with its failing item switched on. Removed with the
// work folder when the object goes.
class DemoPackages {
public:
    DemoPackages();
    ~DemoPackages();
    DemoPackages(const DemoPackages&) = delete;
    DemoPackages& operator=(const DemoPackages&) = delete;

    const std::filesystem::path& work() const { return work_; }
    std::filesystem::path package() const { return work_ / "package"; }
    std::filesystem::path failingPackage() const { return work_ / "failing-package"; }

private:
    std::filesystem::path work_;
};

// The environment that makes a run signal itself with `signal` ("KILL",
// "TERM" or "STOP") just before its change number `change`.
std::vector<std::string> SignalBeforeChange(long change, const std::string& signal);

// The environment that makes a run count its changes into `countFile` and
// list them, one line each, in `traceFile`.
std::vector<std::string> CountChangesInto(const std::filesystem::path& countFile,
                                          const std::filesystem::path& traceFile);

// Starts `package`'s setup with `switches` on the machine root `root`, as
// the leader of a process group of its own, with `environment` added.
pid_t StartSetup(const std::filesystem::path& package, const std::filesystem::path& root,
                 const std::vector<std::string>& switches, const std::vector<std::string>& environment = {});
// Waits for a started setup to end.
RunResult WaitForSetup(pid_t setup);
// Waits until a started setup stops itself (true) or ends (false, with
// `ended` set).
bool WaitUntilStopped(pid_t setup, RunResult& ended);

RunResult RunSetup(const std::filesystem::path& package, const std::filesystem::path& root,
                   const std::vector<std::string>& switches, const std::vector<std::string>& environment = {});

// Removes the product silently, waits for the programs the removal started
// and carries out what was left for the machine's next start. Returns the
// removal's result.
RunResult RemoveAndBoot(const std::filesystem::path& package, const std::filesystem::path& root);

// What the machine tool prints for `arguments` on `root`.
std::string MachineTool(const std::vector<std::string>& arguments, const std::filesystem::path& root);

// SQLite's verdict on the root's registry store ("ok" when sound).
std::string IntegrityCheck(const std::filesystem::path& root);

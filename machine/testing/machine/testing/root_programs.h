// Waiting for the programs that work in a machine root. The uninstaller
// that a removal starts outlives setup (it removes the install folder once
// setup has ended), so a test or benchmark that looks at the root, or
// removes it, waits for it first.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// The processes other than this one that have KORVANE_ROOT=`root` in
// their environment.
inline std::vector<pid_t> ProgramsOfRoot(const std::filesystem::path& root)
{
    const std::string wanted = std::string("KORVANE_ROOT=") + root.string() + '\0';
    const std::string self = std::to_string(getpid());
    std::vector<pid_t> programs;
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = process.path().filename().string();
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(process.path() / "environ", std::ios::binary);
        const std::string environment = '\0' + std::string(std::istreambuf_iterator<char>(in), {});
        if (environment.find('\0' + wanted) != std::string::npos)
            programs.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return programs;
}

// True when one of them runs.
inline bool ProgramsOfRootRun(const std::filesystem::path& root)
{
    return !ProgramsOfRoot(root).empty();
}

// Kills what still works in `root`, so that nothing a failed test left
// behind outlives it (and holds its output open).
inline void KillProgramsOfRoot(const std::filesystem::path& root)
{
    for (const pid_t program : ProgramsOfRoot(root))
        kill(program, SIGKILL);
}

// Waits until no program works in `root` any more, at most `limit`.
inline bool WaitForProgramsOfRoot(const std::filesystem::path& root,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (ProgramsOfRootRun(root)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// netprinter-sim as a child process of a test: started on a free loopback
// address, stopped with SIGTERM (and killed when it does not end) when the
// object goes.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class SimulatedPrinter {
public:
    // Starts the program with `arguments` (beside --address, --jobs and the
    // ports) on the first address 127.0.0.<n> from a random start where its
    // ports are free. `rawPort` 0 keeps the program's default.
    SimulatedPrinter(const std::filesystem::path& program, const std::filesystem::path& jobDirectory,
                     std::vector<std::string> arguments = {}, unsigned rawPort = 0, unsigned infoPort = 0);
    ~SimulatedPrinter();
    SimulatedPrinter(const SimulatedPrinter&) = delete;
    SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& address() const { return address_; }
    unsigned rawPort() const { return rawPort_; }
    unsigned infoPort() const { return infoPort_; }

    // The received jobs (job-<n>.prn) in order, waiting up to `seconds` for
    // at least `count` of them.
    std::vector<std::string> jobs(size_t count, int seconds) const;

    // Sends SIGTERM and waits up to `seconds` for the program to end; true
    // when it ended with status 0. A program that stays is killed.
    bool stop(int seconds);

private:
    bool start(const std::filesystem::path& program, const std::vector<std::string>& argv);

    std::filesystem::path jobDirectory_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string address_;
    unsigned rawPort_ = 0;
    unsigned infoPort_ = 0;
    std::string whyNot_;
};

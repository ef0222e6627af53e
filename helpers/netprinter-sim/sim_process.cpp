/*
 * Runs the simulator as a child process and reads its results from outside. The constructor tries
 * loopback addresses until start sees the child's "ready" line on a pipe from its standard output.
 * From then on `pid_` marks a running child and `output_` holds the pipe. jobs does not talk to
 * the child but looks for finished files in the job directory, and stop ends the child and
 * collects its status.
 */
#include "sim_process.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kAddressTries = 20;

// The first line the program writes, or empty when it ends or stays silent.
std::string ReadLine(int fd, int timeoutMs)
{
    // Reads byte by byte so that nothing after the newline is taken from the pipe. The time-out
    // applies to each byte, not to the whole line.
    std::string line;
    char c = 0;
    while (line.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0 || read(fd, &c, 1) != 1)
            return {};
        line += c;
    }
    return line;
}

}  // namespace

SimulatedPrinter::SimulatedPrinter(const fs::path& program, const fs::path& jobDirectory,
                                   std::vector<std::string> arguments, unsigned rawPort, unsigned infoPort)
    : jobDirectory_(jobDirectory)
{
    fs::create_directories(jobDirectory);
    std::mt19937 random(std::random_device{}());
    const unsigned first = 2 + random() % 250;
    for (int attempt = 0; attempt < kAddressTries && pid_ < 0; ++attempt) {
        const std::string address = "127.0.0." + std::to_string(2 + (first + attempt) % 252);
        std::vector<std::string> argv = {program.string(), "--address", address, "--jobs", jobDirectory.string()};
        if (rawPort != 0)
            argv.insert(argv.end(), {"--raw-port", std::to_string(rawPort)});
        if (infoPort != 0)
            argv.insert(argv.end(), {"--info-port", std::to_string(infoPort)});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        start(program, argv);
    }
}

bool SimulatedPrinter::start(const fs::path& program, const std::vector<std::string>& arguments)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its
    // standard output does not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end, a child that exits early would not cause an end of file, and
    // ReadLine would wait out its full time.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        whyNot_ = "cannot start " + program.string();
        return false;
    }
    std::istringstream ready(ReadLine(pipeFds[0], 5000));
    std::string word;
    if (ready >> word >> address_ >> rawPort_ >> infoPort_ && word == "ready") {
        pid_ = pid;
        output_ = pipeFds[0];
        return true;
    }
    // Until waitpid collects the child its pid cannot be reused, so the signal is harmless even if
    // the child has already ended.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(pipeFds[0]);
    whyNot_ = "netprinter-sim did not get ready (ports in use?)";
    return false;
}

SimulatedPrinter::~SimulatedPrinter()
{
    // The pipe is closed after the child is gone, since a child that still prints would otherwise
    // write to a pipe without a reader.
    stop(30);
    if (output_ >= 0)
        close(output_);
}

bool SimulatedPrinter::stop(int seconds)
{
    const pid_t pid = pid_;
    if (pid <= 0)
        return false;
    // Cleared first, so a second call, such as the destructor's after an explicit stop, returns
    // false and signals nobody.
    pid_ = -1;
    kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    // Twenty looks a second, so 30 seconds are 600. If `ended` is still 0 after them, the child is
    // killed and the result is false.
    for (int tick = 0; tick < seconds * 20 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> SimulatedPrinter::jobs(size_t count, int seconds) const
{
    std::vector<std::string> found;
    // One look more than the waits need, so `seconds` 0 still looks once. Each look starts again
    // from job 1 and ends at the first missing number; the result may hold fewer or more than
    // `count`.
    for (int tick = 0; tick <= seconds * 20; ++tick) {
        found.clear();
        for (unsigned n = 1;; ++n) {
            std::ifstream in(jobDirectory_ / ("job-" + std::to_string(n) + ".prn"), std::ios::binary);
            if (!in)
                break;
            found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (found.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return found;
}

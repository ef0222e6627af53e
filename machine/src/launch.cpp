#include "machine/launch.h"

#include "machine/cancel.h"
#include "machine/errors.h"
#include "machine/paths.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <system_error>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace machine {
namespace {

namespace fs = std::filesystem;

#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 29)
constexpr bool kSpawnCanChangeDirectory = true;
#else
constexpr bool kSpawnCanChangeDirectory = false;
#endif

// How long the opener may take to say whether it could open a target.
// Some openers keep running as long as the viewer they started; one that
// is still running after this has accepted the target.
constexpr auto kOpenerVerdictTime = std::chrono::seconds(5);
constexpr auto kOpenerPollInterval = std::chrono::milliseconds(20);
// How often a wait that a cancel can end looks for one.
constexpr auto kCancelPollInterval = std::chrono::milliseconds(50);

uint32_t SpawnError(int errnoValue)
{
    return errnoValue == ENOEXEC ? kBadExeFormat : WinErrorFromErrno(errnoValue);
}

std::vector<char*> ArgumentPointers(std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The attributes and file actions of one start: the child begins with no
// blocked and no ignored signals, leads a process group of its own, sees
// none of the installer's open files and runs in its own working
// directory.
class SpawnSetup {
public:
    explicit SpawnSetup(const fs::path& directory)
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 29)
        if (!directory.empty())
            posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
#else
        (void)directory;
#endif
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Without a spawn action for the working directory: fork, change the
// directory and exec, reporting a failure of either through a pipe that
// the exec closes.
int ForkInDirectory(const fs::path& program, char* const* argv, const fs::path& directory,
                    ProcessId& process)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (setpgid(0, 0) == 0 && chdir(directory.c_str()) == 0)
            execve(program.c_str(), argv, environ);
        const int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == sizeof error) {
        WaitForProcess(child);
        return error;
    }
    process = child;
    return 0;
}

// Starts the program; `searchPath` looks a bare name up in PATH. An errno
// value, 0 on success.
int Spawn(const fs::path& program, std::vector<std::string> argv, const fs::path& directory,
          bool searchPath, ProcessId& process)
{
    std::vector<char*> pointers = ArgumentPointers(argv);
    if (!kSpawnCanChangeDirectory && !directory.empty())
        return ForkInDirectory(program, pointers.data(), directory, process);

    SpawnSetup setup(directory);
    pid_t child = 0;
    const int error = searchPath ? posix_spawnp(&child, program.c_str(), setup.Actions(),
                                                setup.Attributes(), pointers.data(), environ)
                                 : posix_spawn(&child, program.c_str(), setup.Actions(),
                                               setup.Attributes(), pointers.data(), environ);
    if (error == 0)
        process = child;
    return error;
}

// The exit code of an ended process (-1 when killed), nothing while it runs.
std::optional<int> TryReap(ProcessId process)
{
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(process, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return std::nullopt;
    if (reaped < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether the process has ended, leaving it unreaped: until it is reaped
// its number, and so its process group's, cannot go to another process.
// A process that is not a child of this program counts as ended.
bool EndedUnreaped(ProcessId process)
{
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result < 0 || info.si_pid != 0;
}

// Stops a started program and every program of its process group; the
// program itself too when it has left the group.
void StopProcessGroup(ProcessId process)
{
    killpg(process, SIGKILL);
    kill(process, SIGKILL);
}

// A web name without a scheme ("www.example.org"), which the Windows shell
// opens as an http address.
bool IsWebName(std::string_view target)
{
    return target.size() > 4 && strncasecmp(target.data(), "www.", 4) == 0;
}

// An address begins with a scheme: a letter, then letters, digits, "+",
// "-" or ".", then a colon. One letter and a colon is a drive.
bool IsAddress(std::string_view target)
{
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2
        || !std::isalpha(static_cast<unsigned char>(target[0])))
        return false;
    for (char c : target.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string OpenerProgram()
{
    const char* opener = std::getenv("KORVANE_OPENER");
    return opener && *opener ? opener : "xdg-open";
}

// The opener's exit code as a result: xdg-open uses 1 for bad arguments,
// 2 for a missing file, 3 and 4 for no tool or a failed action.
uint32_t OpenerResult(int exitCode)
{
    switch (exitCode) {
    case 0: return kSuccess;
    case 1: return kInvalidParameter;
    case 2: return kFileNotFound;
    default: return kNoAssociation;
    }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    size_t at = 0;
    const auto isBlank = [&](size_t i) {
        return i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t');
    };
    for (;;) {
        while (isBlank(at))
            ++at;
        if (at >= commandLine.size())
            return arguments;

        std::string argument;
        bool quoted = false;
        for (;;) {
            size_t backslashes = 0;
            while (at < commandLine.size() && commandLine[at] == '\\') {
                ++backslashes;
                ++at;
            }
            const bool atQuote = at < commandLine.size() && commandLine[at] == '"';
            bool literal = true;
            if (atQuote) {
                if (backslashes % 2 == 0) {
                    if (quoted && at + 1 < commandLine.size() && commandLine[at + 1] == '"')
                        ++at;  // "" inside quotes: one literal quote
                    else {
                        literal = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            argument.append(backslashes, '\\');
            if (at >= commandLine.size() || (!quoted && isBlank(at)))
                break;
            if (literal)
                argument += commandLine[at];
            ++at;
        }
        arguments.push_back(std::move(argument));
    }
}

uint32_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory, ProcessId& process)
{
    if (program.empty())
        return kFileNotFound;
    const fs::path host = ToHostPath(program);
    if (host.empty())
        return kPathNotFound;
    struct stat info {};
    if (stat(host.c_str(), &info) != 0)
        return WinErrorFromErrno(errno);
    if (S_ISDIR(info.st_mode) || access(host.c_str(), X_OK) != 0)
        return kAccessDenied;

    fs::path directory;
    if (!workingDirectory.empty()) {
        directory = ToHostPath(workingDirectory);
        if (directory.empty())
            return kPathNotFound;
    }
    std::vector<std::string> argv{host.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return SpawnError(Spawn(host, std::move(argv), directory, false, process));
}

int WaitForProcess(ProcessId process)
{
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(process, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<int> WaitForProcessUnlessCancelled(ProcessId process,
                                                 std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (EndedUnreaped(process))
            return WaitForProcess(process);
        const auto now = std::chrono::steady_clock::now();
        if (CancelRequested() || now >= deadline) {
            StopProcessGroup(process);
            WaitForProcess(process);
            return std::nullopt;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kCancelPollInterval, deadline - now));
    }
}

bool ProcessHasEnded(ProcessId process) { return TryReap(process).has_value(); }

void ReapWhenEnded(ProcessId process)
{
    try {
        std::thread([process] { WaitForProcess(process); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the ended process stays a zombie until the
        // installer ends; nothing else is lost.
    }
}

uint32_t OpenDocument(const std::string& target)
{
    std::string argument = target;
    if (IsWebName(target))
        argument = "http://" + target;
    else if (!IsAddress(target)) {
        const fs::path host = ToHostPath(target);
        if (host.empty())
            return kPathNotFound;
        argument = host.string();
    }
    const std::string opener = OpenerProgram();
    ProcessId process = 0;
    if (const int error = Spawn(opener, {opener, argument}, {}, true, process))
        return error == ENOMEM || error == EAGAIN ? kNotEnoughMemory : kNoAssociation;

    const auto deadline = std::chrono::steady_clock::now() + kOpenerVerdictTime;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::optional<int> exitCode = TryReap(process))
            return OpenerResult(*exitCode);
        std::this_thread::sleep_for(kOpenerPollInterval);
    }
    ReapWhenEnded(process);
    return kSuccess;
}

}  // namespace machine

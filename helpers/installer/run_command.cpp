#include "installer/run_command.h"

#include "machine/launch.h"

#include <csignal>
#include <cstdlib>
#include <future>
#include <string_view>
#include <system_error>

namespace helper {
namespace {

constexpr std::chrono::seconds kDefaultItemTime{600};

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\"");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\"") - first + 1);
}

std::string DirectoryOf(std::string_view program)
{
    const size_t separator = program.find_last_of("\\/");
    return separator == std::string_view::npos ? std::string() : std::string(program.substr(0, separator));
}

}  // namespace

Deadline ItemDeadline()
{
    std::chrono::seconds limit = kDefaultItemTime;
    if (const char* text = std::getenv("KORVANE_INSTALL_TIMEOUT")) {
        char* end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && seconds > 0)
            limit = std::chrono::seconds(seconds);
    }
    return std::chrono::steady_clock::now() + limit;
}

std::optional<int> RunUntil(const std::string& command, const std::string& parameters,
                            Deadline deadline)
{
    const std::string program(Trimmed(command));
    machine::ProcessId process = 0;
    if (program.empty() ||
        machine::StartProgram(program, machine::SplitCommandLine(parameters), DirectoryOf(program),
                              process) != 0)
        return std::nullopt;
    // The waiting thread reaps the process whatever happens, so a stopped
    // program leaves no zombie behind.
    std::future<int> exitCode;
    try {
        exitCode = std::async(std::launch::async,
                              [process] { return machine::WaitForProcess(process); });
    } catch (const std::system_error&) {
        kill(process, SIGKILL);
        machine::WaitForProcess(process);
        return std::nullopt;
    }
    if (exitCode.wait_until(deadline) == std::future_status::timeout) {
        kill(process, SIGKILL);
        exitCode.get();
        return std::nullopt;
    }
    const int code = exitCode.get();
    return code < 0 ? std::nullopt : std::optional<int>(code);
}

}  // namespace helper

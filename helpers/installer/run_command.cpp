/*
 * Turns a record's command text into a started process and waits for its exit code. ItemDeadline
 * fixes a point in time, and RunUntil takes it as a parameter, so several steps can share one
 * limit.
 */
#include "installer/run_command.h"

#include "machine/launch.h"

#include <cstdlib>
#include <string_view>

namespace helper {
namespace {

constexpr std::chrono::seconds kDefaultItemTime{600};

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\"");
    if (first == std::string_view::npos)
        return {};
    // Some other character exists here, so the second search cannot fail.
    return text.substr(first, text.find_last_not_of(" \t\"") - first + 1);
}

std::string DirectoryOf(std::string_view program)
{
    const size_t separator = program.find_last_of("\\/");
    // A bare program name gives an empty directory.
    return separator == std::string_view::npos ? std::string() : std::string(program.substr(0, separator));
}

}  // namespace

Deadline ItemDeadline()
{
    std::chrono::seconds limit = kDefaultItemTime;
    if (const char* text = std::getenv("KORVANE_INSTALL_TIMEOUT")) {
        char* end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        // The whole text must be a positive number: "90" gives 90 seconds, while "90s", "0" and an
        // empty text keep the default.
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
    const std::optional<int> code = machine::WaitForProcessUnlessCancelled(process, deadline);
    // A negative code is reported like a wait that ended without one.
    if (!code || *code < 0)
        return std::nullopt;
    return code;
}

}  // namespace helper

// Runs programs for the tests: argument vector, extra environment, standard
// streams from and to files.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace jobhook::test {

struct ChildSetup {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // "NAME=value", added to ours
    std::string stdinPath = "/dev/null";
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";
    int stdinFd = -1;  // used instead of stdinPath when set
    std::string workingDirectory = "/";
};

// Starts the program; -1 when it cannot be started.
pid_t StartChild(const ChildSetup& setup);

// Waits for the child; its exit status, or 128 + signal number.
int WaitChild(pid_t pid);

// Starts and waits; -1 when it cannot be started.
int RunChild(const ChildSetup& setup);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace jobhook::test

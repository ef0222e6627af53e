/*
 * Forks a child, points its standard streams at files or a given descriptor, and turns the way it
 * ends into one number. RunChild does this in one go; a test that must act while the child runs
 * calls StartChild and WaitChild itself. Output lands in files, so it is complete only after the
 * wait.
 */
#include "child_process.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace jobhook::test {
namespace {

void Redirect(const std::string& path, int flags, int target)
{
    // Runs in the child after the fork: _exit leaves without flushing stdio buffers copied from
    // the parent, which sees only status 127.
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0 || dup2(fd, target) < 0)
        _exit(127);
    close(fd);
}

}  // namespace

pid_t StartChild(const ChildSetup& setup)
{
    // Everything the child needs is built before the fork: a test may run
    // threads, and the child must not allocate.
    std::vector<char*> argv;
    for (const std::string& arg : setup.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry)
        envp.push_back(*entry);
    for (const std::string& entry : setup.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (setup.stdinFd >= 0)
        dup2(setup.stdinFd, STDIN_FILENO);
    else
        Redirect(setup.stdinPath, O_RDONLY, STDIN_FILENO);
    // The streams are opened before chdir, so relative paths still count from the parent's
    // directory.
    Redirect(setup.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    Redirect(setup.stderrPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (chdir(setup.workingDirectory.c_str()) != 0)
        _exit(127);
    // Returns only on failure, which the parent then sees as status 127.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

int WaitChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by SIGTERM, signal 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunChild(const ChildSetup& setup)
{
    const pid_t pid = StartChild(setup);
    return pid < 0 ? -1 : WaitChild(pid);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace jobhook::test

/*
 * Runs the lock holder as a child process and learns through a pipe on its standard output when it
 * has the lock.
 */
#include "store_lock.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

StoreLock::StoreLock(const std::filesystem::path& root, std::chrono::seconds duration)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const std::string store = (root / "registry.db").string();
    const std::string seconds = std::to_string(duration.count());
    holder_ = fork();
    if (holder_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(HOLD_STORE_LOCK, HOLD_STORE_LOCK, store.c_str(), seconds.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a holder that dies early shows up as end of file, so
    // WaitHeld returns false before its limit.
    close(pipeFds[1]);
    output_ = pipeFds[0];
}

StoreLock::~StoreLock()
{
    if (holder_ > 0)
        waitpid(holder_, nullptr, 0);
    if (output_ >= 0)
        close(output_);
}

bool StoreLock::WaitHeld(std::chrono::milliseconds limit)
{
    // The word is read from the pipe once; later calls answer from held_.
    if (held_ || output_ < 0)
        return held_;
    pollfd ready{output_, POLLIN, 0};
    char word[7] = {};
    held_ = poll(&ready, 1, static_cast<int>(limit.count())) == 1 && read(output_, word, 6) == 6 &&
            std::string(word) == "locked";
    return held_;
}

#include "machine/log_file.h"

#include "machine/errors.h"
#include "write_gate.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace machine {

LogFile::~LogFile() { Close(); }

uint32_t LogFile::CreateNew(std::string_view path)
{
    Close();
    detail::WriteTarget target;
    if (uint32_t error = detail::OpenWriteTarget(path, target))
        return error;
    fd_ = openat(target.directory.get(), target.name.c_str(),
                 O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd_ < 0 ? WinErrorFromErrno(errno) : kSuccess;
}

uint32_t LogFile::Append(std::string_view entry)
{
    if (fd_ < 0)
        return kInvalidHandle;
    // A regular file takes the whole entry at once; a short write only
    // happens when the disk fills up, and then the rest follows or fails.
    while (!entry.empty()) {
        ssize_t written = write(fd_, entry.data(), entry.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return WinErrorFromErrno(errno);
        }
        entry.remove_prefix(static_cast<size_t>(written));
    }
    return kSuccess;
}

void LogFile::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return local;
}

}  // namespace machine

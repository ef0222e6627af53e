/*
 * Binds a TCP socket to a loopback port and serves it from one background thread, which reads one
 * connection at a time to its end and appends the bytes to a shared list. Tests wait on that list
 * by index. The mutex guards the list and the stop flag, and both loops poll in short steps so
 * that the destructor can end them.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace jobhook::test {
namespace {

constexpr int kPollMs = 50;

}  // namespace

LoopbackListener::LoopbackListener()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel pick a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackListener::~LoopbackListener()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Joined before the close, because the thread uses fd_ until it sees stop_.
    thread_.join();
    close(fd_);
}

std::optional<std::string> LoopbackListener::received(size_t connection, std::chrono::seconds timeout)
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return connections_.size() > connection; }))
        return std::nullopt;
    return connections_[connection];
}

void LoopbackListener::serve()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        pollfd listening{fd_, POLLIN, 0};
        if (poll(&listening, 1, kPollMs) <= 0)
            continue;
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string bytes = readAll(client);
        close(client);
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(bytes));
        changed_.notify_all();
    }
}

std::string LoopbackListener::readAll(int fd)
{
    std::string bytes;
    char chunk[65536];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        // Zero means only that nothing has come yet. A peer that closes makes the socket readable,
        // and read then returns 0, which ends the loop.
        if (poll(&readable, 1, kPollMs) == 0) {
            std::lock_guard lock(mutex_);
            if (stop_)
                return bytes;
            continue;
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return bytes;
        bytes.append(chunk, size_t(got));
    }
}

}  // namespace jobhook::test

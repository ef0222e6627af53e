/*
 * Carries one request and its response over a fresh TCP connection without blocking past a
 * deadline. Query fixes the deadline once and hands it to Connect, SendAll and ReadResponse, which
 * wait in WaitFor, and then lets ParseResponse split the text. ProbePort uses the connecting step
 * alone. Sockets are non-blocking so that poll is the one place that waits.
 */
#include "device_client.h"

#include "network-manager/device_protocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace netsearch {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor, closed on every way out of a function. It may hold -1, which is how
// a failed Connect is passed on.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Never negative, since poll takes a negative time-out as a wait without end. After the deadline
// it gives 0, so poll still takes one look at what is already there.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        // A hang-up counts as ready, so that the following recv or getsockopt finds out what
        // happened. An error alone gives false.
        if (ready > 0)
            return (p.revents & (events | POLLHUP)) != 0;
        // After a signal the wait starts again with only the time that is left.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A connected non-blocking socket, or -1.
int Connect(const std::string& ip, uint16_t port, Clock::time_point deadline)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // Accepts dotted addresses only; host names are not looked up.
    if (inet_pton(AF_INET, ip.c_str(), &where.sin_addr) != 1)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0)
        return fd;
    int error = errno;
    if (error == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
        // A socket becomes writable when connecting fails as well, so only SO_ERROR tells whether
        // the connection stands.
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
    }
    close(fd);
    return -1;
}

bool SendAll(int fd, const std::string& bytes, Clock::time_point deadline)
{
    size_t done = 0;
    // Sends first and waits only when nothing could be taken. A partial send moves `done` forward
    // and the rest follows.
    while (done < bytes.size()) {
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
            done += size_t(sent);
        else if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (!WaitFor(fd, POLLOUT, deadline))
            return false;
    }
    return true;
}

// Reads until the blank line that ends a response, the peer's close, the
// size limit or the deadline. `complete` tells whether the blank line came.
std::string ReadResponse(int fd, Clock::time_point deadline, bool& complete, bool& anything)
{
    std::string response;
    complete = anything = false;
    char buffer[4096];
    // The size is checked before each read, so the text can pass 16384 bytes by one buffer. A
    // response that grows past the limit without its blank line ends with `complete` false.
    while (response.size() <= netproto::kMaxResponse) {
        if (!WaitFor(fd, POLLIN, deadline))
            break;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        anything = true;
        response.append(buffer, size_t(got));
        // Searches the whole text, not just the new piece, because the two newlines may arrive in
        // separate reads.
        if (response.find("\n\n") != std::string::npos) {
            complete = true;
            break;
        }
    }
    return response;
}

// "KDIP/1 <status> <reason>" and "<field>: <value>" lines; false when the
// text is not such a response.
bool ParseResponse(const std::string& text, int& status, Fields& fields)
{
    // Keeps the newline of the last line and drops the blank one. Without a blank line npos + 1
    // wraps to 0, the text is empty and the result is false.
    std::istringstream lines(text.substr(0, text.find("\n\n") + 1));
    std::string line;
    if (!std::getline(lines, line))
        return false;
    std::istringstream head(line);
    std::string version;
    if (!(head >> version >> status) || version != netproto::kVersion)
        return false;
    while (std::getline(lines, line)) {
        // Splits at the first ": ", so a value may contain that pair itself. "name: " gives an
        // empty value, a line without a name is rejected, and a repeated field keeps its last
        // value.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0)
            return false;
        fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return true;
}

}  // namespace

bool ProbePort(const std::string& ip, uint16_t port, int timeoutMs)
{
    if (port == 0)
        return false;
    // The connection is closed again on return; nothing is sent over it.
    const Socket socket(Connect(ip, port, Clock::now() + std::chrono::milliseconds(timeoutMs)));
    return socket.fd() >= 0;
}

QueryResult Query(const std::string& ip, uint16_t port, const std::string& request, int timeoutMs,
                  Fields& fields, int& status)
{
    fields.clear();
    status = 0;
    // One deadline for the whole exchange: a device that trickles bytes
    // cannot stretch the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const Socket socket(Connect(ip, port, deadline));
    if (socket.fd() < 0 || !SendAll(socket.fd(), std::string(netproto::kVersion) + " " + request + "\n", deadline))
        return QueryResult::kNoAnswer;
    bool complete = false, anything = false;
    const std::string response = ReadResponse(socket.fd(), deadline, complete, anything);
    // Silence after a successful connection still counts as no answer, while even one byte without
    // a complete response counts as not understood.
    if (!anything)
        return QueryResult::kNoAnswer;
    if (!complete || !ParseResponse(response, status, fields)) {
        // ParseResponse may have stored some fields before it met a bad line.
        fields.clear();
        return QueryResult::kNotUnderstood;
    }
    // A refusal keeps `status` and any fields, so the caller can tell the reasons apart.
    return status == 200 ? QueryResult::kAnswered : QueryResult::kRefused;
}

}  // namespace netsearch

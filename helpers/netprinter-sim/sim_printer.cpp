/*
 * Plays a network printer on one thread with non-blocking sockets. Listen comes before Run, which
 * otherwise has no port to serve. A round of Run drops idle clients, waits in ppoll, takes new
 * connections and then lets ready clients read or write. Raw clients stream into a .part file that
 * Finish renames or removes, while information clients collect a line in `input` that Answer turns
 * into `output`. SetIp runs inside such a round and replaces `listeners_`, so the order of the
 * steps in Run matters.
 */
#include "sim_printer.h"

#include "network-manager/device_protocol.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace netsim {
namespace {

// Connections that are never answered are kept open up to this many.
constexpr size_t kMaxHangingClients = 64;

// How long taking connections rests after the process found no descriptor
// for one, unless a client is closed before.
constexpr auto kAcceptPause = std::chrono::milliseconds(500);

// Bytes that no client of the protocol can take for an answer.
const std::string kGarbage = std::string("\x89\x00\xff\xfeGARBAGE\r\n\x01\x02", 15);

int ListenOn(const std::string& address, uint16_t port, uint16_t& bound, std::string& why)
{
    // Non-blocking, because a connection can vanish between the poll and the accept, and a
    // blocking accept would then stall the only thread.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    socklen_t length = sizeof where;
    // The chain stops at the first call that fails, so errno belongs to that one. The message is
    // built before close, which may change errno.
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        why = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    bound = ntohs(where.sin_port);
    return fd;
}

// The process or the system has no descriptor (or memory) for one more
// connection: trying again at once would fail the same way.
bool IsOutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The thread's mask without `signals`, for the wait.
sigset_t WithSignalsLetThrough(sigset_t mask, const sigset_t& signals)
{
    // sigset_t has no portable difference operation, so the signals are tested one by one. Signals
    // the caller had blocked for other reasons stay blocked during the wait.
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&signals, signal) == 1)
            sigdelset(&mask, signal);
    return mask;
}

// Rounds up, so that a wait does not end just before its time and make the loop spin with zero
// waits: 2.3 ms left gives 3, and a time already past gives 0.
int CeilingMs(std::chrono::steady_clock::duration left)
{
    return int(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// `fields` must bring its own line ends. Left empty, the status line is followed directly by the
// blank line, as in "KDIP/1 200 OK\n\n", which is the end mark the client looks for.
std::string Response(int status, const char* reason, const std::string& fields = {})
{
    return std::string(netproto::kVersion) + " " + std::to_string(status) + " " + reason + "\n" + fields + "\n";
}

// Splits on any white space, so repeated blanks count as one and a trailing carriage return
// disappears.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

}  // namespace

SimPrinter::SimPrinter(Options options) : options_(std::move(options)) {}

// Clients still connected when Run returned are closed here, and their unfinished jobs are
// deleted.
SimPrinter::~SimPrinter()
{
    for (Client& client : clients_)
        Finish(client, false);
    CloseListeners();
}

// Port 0 means no listener of that kind. On failure everything in `listeners` is closed, so
// callers pass a list that holds nothing they want to keep. rawPort_ may already be overwritten by
// then, which SetIp has to undo.
bool SimPrinter::OpenListeners(const std::string& address, std::vector<std::pair<int, Kind>>& listeners,
                               std::string& why)
{
    for (const auto& [port, kind] : {std::pair{options_.rawPort, Kind::kRaw}, {options_.infoPort, Kind::kInfo}}) {
        if (port == 0)
            continue;
        uint16_t bound = 0;
        const int fd = ListenOn(address, port, bound, why);
        if (fd < 0) {
            for (const auto& listener : listeners)
                close(listener.first);
            listeners.clear();
            return false;
        }
        listeners.emplace_back(fd, kind);
        (kind == Kind::kRaw ? rawPort_ : infoPort_) = bound;
    }
    return true;
}

bool SimPrinter::Listen(std::string& why)
{
    return OpenListeners(options_.address, listeners_, why);
}

void SimPrinter::CloseListeners()
{
    for (const auto& listener : listeners_)
        close(listener.first);
    listeners_.clear();
}

void SimPrinter::Run(const volatile std::sig_atomic_t& stop, const sigset_t& stopSignals)
{
    // Blocked before the first look at `stop`: a signal that arrives between the look and the wait
    // stays pending and interrupts ppoll at once.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    const sigset_t waitMask = WithSignalsLetThrough(previous, stopSignals);
    while (!stop) {
        // Comes before the poll list is built, so `polled` never points to a client removed here.
        DropIdleClients();
        if (acceptPausedUntil_ && Clock::now() >= *acceptPausedUntil_)
            acceptPausedUntil_.reset();
        std::vector<pollfd> fds;
        // Zero during a pause: a waiting connection keeps its listener readable, and ppoll would
        // return at once over and over. The count is fixed for the round because it is also the
        // offset of the first client in `fds`.
        const size_t listenerCount = acceptPausedUntil_ ? 0 : listeners_.size();
        for (size_t i = 0; i < listenerCount; ++i)
            fds.push_back({listeners_[i].first, POLLIN, 0});
        std::vector<Client*> polled;
        for (Client& client : clients_) {
            if (options_.answer == AnswerMode::kHang)
                continue;  // taken, never read, never answered
            // A client is either read or written, not both. Once an information client has its
            // response waiting, further requests on that connection are not read.
            fds.push_back({client.fd, short(client.output.empty() ? POLLIN : POLLOUT), 0});
            polled.push_back(&client);
        }
        if (!Wait(fds, waitMask))
            continue;  // a signal: look at `stop`
        // Must come before the clients are served: a SET-IP request replaces `listeners_`, and
        // `fds[i]` would then no longer match `listeners_[i]`. Clients added here are not in
        // `polled` and get their turn in the next round; list elements do not move, so the
        // pointers stay good.
        for (size_t i = 0; i < listenerCount; ++i)
            if ((fds[i].revents & POLLIN) && !Accept(listeners_[i].first, listeners_[i].second)) {
                acceptPausedUntil_ = Clock::now() + kAcceptPause;
                break;
            }
        for (size_t i = 0; i < polled.size(); ++i) {
            const short events = fds[listenerCount + i].revents;
            if (events == 0)
                continue;
            Client& client = *polled[i];
            client.lastTraffic = Clock::now();
            // A hang-up or error without POLLOUT goes to OnReadable, where read reports what
            // happened.
            const bool goOn = (events & POLLOUT) ? OnWritable(client) : OnReadable(client);
            if (!goOn) {
                Finish(client, true);
                // Marks the client for removal below. Finish does not reset the descriptors
                // itself, so a finished client must not reach it a second time.
                client.fd = -1;
            }
        }
        RemoveClients([](const Client& client) { return client.fd < 0; });
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool SimPrinter::Wait(std::vector<pollfd>& fds, const sigset_t& waitMask) const
{
    // Splits milliseconds for timespec: 1500 becomes 1 s and 500000000 ns. A negative limit passes
    // a null pointer, which waits without end.
    const int limitMs = WaitLimitMs();
    const timespec limit{limitMs / 1000, (limitMs % 1000) * 1000000L};
    return ppoll(fds.data(), fds.size(), limitMs < 0 ? nullptr : &limit, &waitMask) >= 0;
}

int SimPrinter::WaitLimitMs() const
{
    // Takes the earliest of the pause's end and every client's idle end. Hanging clients count
    // too, so they are dropped on time although they are not polled.
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next = acceptPausedUntil_;
    for (const Client& client : clients_) {
        const Clock::time_point idleEnd = client.lastTraffic + std::chrono::seconds(options_.idleSeconds);
        if (!next || idleEnd < *next)
            next = idleEnd;
    }
    return next ? CeilingMs(*next - now) : -1;
}

void SimPrinter::DropIdleClients()
{
    const Clock::time_point now = Clock::now();
    RemoveClients([&](Client& client) {
        if (now - client.lastTraffic < std::chrono::seconds(options_.idleSeconds))
            return false;
        Finish(client, false);  // a job cut off midway is not a job
        return true;
    });
}

// `done` closes the client as a side effect, which works because remove_if calls it exactly once
// for each element.
void SimPrinter::RemoveClients(const std::function<bool(Client&)>& done)
{
    const size_t before = clients_.size();
    clients_.remove_if(done);
    if (clients_.size() != before)
        acceptPausedUntil_.reset();  // descriptors are free again
}

bool SimPrinter::Accept(int listener, Kind kind)
{
    // A failure other than a lack of descriptors, such as a client that has already gone, returns
    // true, so the loop goes on without a pause.
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return !IsOutOfDescriptors(errno);
    // At 64 hanging clients the oldest makes room for the new one.
    if (options_.answer == AnswerMode::kHang && clients_.size() >= kMaxHangingClients) {
        Finish(clients_.front(), false);
        clients_.pop_front();
    }
    Client client;
    client.fd = fd;
    client.kind = kind;
    client.lastTraffic = Clock::now();
    if (kind == Kind::kRaw) {
        // The number is given out on connection, not on completion, so a job that is cut off
        // leaves a gap in the numbering.
        client.jobPath = options_.jobDirectory + "/.job-" + std::to_string(++jobs_) + ".part";
        client.jobFd = open(client.jobPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (client.jobFd < 0) {
            // Saved first, since printing and closing may change errno. The client is not in the
            // list yet, so its socket has to be closed here.
            const int error = errno;
            std::fprintf(stderr, "netprinter-sim: %s: %s\n", client.jobPath.c_str(), std::strerror(error));
            close(fd);
            return !IsOutOfDescriptors(error);
        }
    } else if (options_.answer == AnswerMode::kGarbage) {
        // Output that is there from the start makes the loop poll for writing, so the nonsense
        // goes out without waiting for a request. Raw connections take their job as usual in this
        // mode.
        client.output = kGarbage;
    }
    clients_.push_back(std::move(client));
    return true;
}

bool SimPrinter::OnReadable(Client& client)
{
    // One read per round, at most 65536 bytes, so a fast sender cannot keep the other clients
    // waiting.
    char buffer[65536];
    const ssize_t got = read(client.fd, buffer, sizeof buffer);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (client.kind == Kind::kRaw) {
        if (got == 0)
            return false;  // the job is complete
        return write(client.jobFd, buffer, size_t(got)) == got;
    }
    if (got == 0)
        return false;  // the client gave up before asking
    // A request may arrive in pieces, so it is collected until a newline comes. What follows the
    // newline is ignored. Without one, 1024 bytes still wait for more and 1025 get status 400.
    client.input.append(buffer, size_t(got));
    const size_t end = client.input.find('\n');
    if (end != std::string::npos)
        client.output = Answer(client.input.substr(0, end));
    else if (client.input.size() > netproto::kMaxRequest)
        client.output = Response(400, "Request too long");
    return true;
}

bool SimPrinter::OnWritable(Client& client)
{
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the whole
    // process by default.
    const ssize_t sent = send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (sent < 0)
        return errno == EAGAIN || errno == EINTR;
    // send may take only part of the response; the rest stays for the next round. Returning false
    // once it is empty closes the connection, as the protocol wants.
    client.output.erase(0, size_t(sent));
    return !client.output.empty();
}

// A received job becomes job-<n>.prn only when it is complete, so a reader
// never sees part of one.
void SimPrinter::Finish(Client& client, bool keepJob)
{
    if (client.jobFd >= 0) {
        close(client.jobFd);
        // Turns "/x/.job-3.part" into "/x/job-3.prn". The search runs from the end because the
        // directory's own path could contain the same text.
        std::string done = client.jobPath;
        done.replace(done.rfind("/.job-") + 1, 5, "job-");
        done.replace(done.size() - 5, 5, ".prn");
        if (!keepJob || std::rename(client.jobPath.c_str(), done.c_str()) != 0)
            std::remove(client.jobPath.c_str());
        else
            std::printf("job %s\n", done.c_str());
        // Output to a pipe is buffered, so without the flush the reader would see the line late.
        // It is printed after the rename, so the named file is already there.
        std::fflush(stdout);
    }
    if (client.fd >= 0)
        close(client.fd);
}

std::string SimPrinter::Answer(const std::string& request)
{
    // The version is checked before the verb. INFO takes no arguments: "KDIP/1 INFO x" falls
    // through to the unknown request, while SET-IP counts its own words.
    const std::vector<std::string> words = Words(request);
    if (words.size() < 2 || words[0] != netproto::kVersion)
        return Response(400, "Bad request");
    if (words[1] == "INFO" && words.size() == 2)
        return Response(200, "OK",
                        "name: " + options_.name + "\nmac: " + options_.mac + "\nip: " + options_.address +
                            "\nmask: " + options_.mask + "\ngateway: " + options_.gateway +
                            "\ndevice-id: " + options_.deviceId + "\n");
    if (words[1] == "SET-IP")
        return SetIp(words);
    return Response(400, "Unknown request");
}

// The device moves to its new address: the ports are opened there before
// the old ones close, so a refused address leaves the device where it was.
std::string SimPrinter::SetIp(const std::vector<std::string>& words)
{
    // Six words are the version, the verb and the four arguments, so the address is words[3]. The
    // checks up to the move change nothing, and a refused request leaves the settings as they
    // were.
    if (words.size() != 6)
        return Response(400, "SET-IP needs mac, ip, mask and gateway");
    std::string mac = words[2];
    if (!NormalizeMac(mac))
        return Response(400, "Bad hardware address");
    // Matches only if options_.mac is in the form NormalizeMac produces.
    if (mac != options_.mac)
        return Response(404, "Not this device");
    in_addr check{};
    if (inet_pton(AF_INET, words[4].c_str(), &check) != 1 || inet_pton(AF_INET, words[5].c_str(), &check) != 1)
        return Response(400, "Bad mask or gateway");
    if (!IsLoopbackAddress(words[3]))
        return Response(409, "This device takes loopback addresses only");
    // For the current address the listeners stay: a second bind to ports already listened on would
    // fail. Only mask and gateway change then.
    if (words[3] != options_.address) {
        std::vector<std::pair<int, Kind>> moved;
        std::string why;
        // OpenListeners stores each port as it goes, so a raw port that opened before the
        // information port failed must be taken back.
        const uint16_t raw = rawPort_, info = infoPort_;
        if (!OpenListeners(words[3], moved, why)) {
            rawPort_ = raw;
            infoPort_ = info;
            return Response(409, "The address cannot be taken");
        }
        // Closing the listeners does not touch accepted connections, so the client that asked
        // still gets its response.
        CloseListeners();
        listeners_ = std::move(moved);
        options_.address = words[3];
    }
    options_.mask = words[4];
    options_.gateway = words[5];
    std::printf("moved %s\n", options_.address.c_str());
    std::fflush(stdout);
    return Response(200, "OK");
}

}  // namespace netsim

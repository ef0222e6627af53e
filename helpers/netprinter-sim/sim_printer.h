// The simulated printer: a raw-print port that keeps every job it receives
// as a file, and a device information port (network-manager/
// device_protocol.h) that answers, answers nonsense, or never answers.
// One thread, one poll loop. A connection without traffic for the idle
// time-out is dropped; while the process has no descriptor left, taking
// new connections waits until one is freed, and the clients it has are
// served on.
#pragma once

#include "options.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <list>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace netsim {

class SimPrinter {
public:
    explicit SimPrinter(Options options);
    ~SimPrinter();
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    // Opens the ports on the address; false with `why` set when one cannot
    // be opened.
    bool Listen(std::string& why);
    // Serves until `stop` becomes non-zero. The `stopSignals`, whose
    // handlers set `stop`, are blocked while the loop runs and let through
    // only while it waits, so one that comes just after the check still
    // ends the wait.
    void Run(const volatile std::sig_atomic_t& stop, const sigset_t& stopSignals);

    uint16_t rawPort() const { return rawPort_; }
    uint16_t infoPort() const { return infoPort_; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Kind { kRaw, kInfo };
    struct Client {
        int fd = -1;
        Clock::time_point lastTraffic;
        Kind kind = Kind::kRaw;
        std::string input;     // information request collected so far
        std::string output;    // response still to send
        int jobFd = -1;        // raw job being received
        std::string jobPath;
        bool answered = false;
    };

    bool OpenListeners(const std::string& address, std::vector<std::pair<int, Kind>>& listeners,
                       std::string& why);
    void CloseListeners();
    // One wait for traffic, a connection or a signal; false when a signal
    // ended it.
    bool Wait(std::vector<pollfd>& fds, const sigset_t& waitMask) const;
    // The wait's limit: the next idle client's time-out, or the end of a
    // pause in taking connections; -1 for none.
    int WaitLimitMs() const;
    // False when the process had no descriptor for the connection.
    bool Accept(int listener, Kind kind);
    void DropIdleClients();
    // Removes the clients `done` picks (after closing them itself).
    void RemoveClients(const std::function<bool(Client&)>& done);
    // False when the client is done and must be closed.
    bool OnReadable(Client& client);
    bool OnWritable(Client& client);
    void Finish(Client& client, bool keepJob);
    std::string Answer(const std::string& request);
    std::string SetIp(const std::vector<std::string>& words);

    Options options_;
    std::vector<std::pair<int, Kind>> listeners_;
    std::list<Client> clients_;
    uint16_t rawPort_ = 0;
    uint16_t infoPort_ = 0;
    unsigned jobs_ = 0;
    // Set when a connection found no descriptor: connections wait in the
    // backlog until a client is closed or this time has come.
    std::optional<Clock::time_point> acceptPausedUntil_;
};

}  // namespace netsim

// The simulated printer: a raw-print port that keeps every job it receives
// as a file, and a device information port (network-manager/
// device_protocol.h) that answers, answers nonsense, or never answers.
// One thread, one poll loop.
#pragma once

#include "options.h"

#include <csignal>
#include <list>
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
    // Serves until `stop` becomes non-zero.
    void Run(const volatile std::sig_atomic_t& stop);

    uint16_t rawPort() const { return rawPort_; }
    uint16_t infoPort() const { return infoPort_; }

private:
    enum class Kind { kRaw, kInfo };
    struct Client {
        int fd = -1;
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
    void Accept(int listener, Kind kind);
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
};

}  // namespace netsim

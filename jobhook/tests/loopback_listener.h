// A printer port for tests: a TCP listener on 127.0.0.1 that keeps what
// each connection sends, as a socket:// device would receive it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace jobhook::test {

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // The bytes of the n-th connection (from 0) once it has closed, or
    // nullopt after `timeout`.
    std::optional<std::string> received(size_t connection, std::chrono::seconds timeout);

private:
    void serve();
    std::string readAll(int fd);

    int fd_ = -1;
    int port_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> connections_;
    std::thread thread_;
};

}  // namespace jobhook::test

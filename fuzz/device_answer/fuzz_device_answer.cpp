// Plays a device on the loopback interface that answers every request of
// the device information protocol with the input's bytes, and makes the
// helpers' requests of it: the device id (MyGetPrinterDesc), and the
// address change, which searches for the device by its hardware address,
// reads every field of its answer and then sends the change itself.
#include "network-manager/device_requests.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class AnsweringDevice {
public:
    AnsweringDevice()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();  // lives as long as the process
    }

    uint16_t port() const { return port_; }

    void SetAnswer(std::string answer)
    {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }

private:
    void Serve()
    {
        for (;;) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ReadRequest(client);
            std::string answer;
            {
                const std::lock_guard lock(mutex_);
                answer = answer_;
            }
            // The client stops reading at its size limit and closes: the
            // rest of a long answer is then refused, which is fine.
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t done = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (done <= 0)
                    break;
                sent += size_t(done);
            }
            close(client);
        }
    }

    // Up to the request's line end, so that closing the connection does
    // not reset it while the request is still unread.
    static void ReadRequest(int client)
    {
        char byte = 0;
        while (recv(client, &byte, 1, 0) == 1 && byte != '\n') {
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AnsweringDevice device;
    device.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));

    netsearch::SearchSettings settings;
    settings.addresses = {"127.0.0.1"};
    settings.infoPort = device.port();
    settings.dnsSd = false;
    settings.timeoutMs = 2000;  // a deadline that a well-behaved loopback never meets

    std::string description;
    netsearch::DescribeDevice(settings, "127.0.0.1", description);
    netsearch::SetDeviceAddress(settings, "0123456789AB", "10.0.0.5", "255.255.255.0", "10.0.0.1");
    return 0;
}

// The simulated network printer under load: idle connections are dropped,
// a process out of descriptors neither spins nor stops serving, and the
// stop signal always ends it.
#include "machine/testing/temp_root.h"
#include "network-manager/device_protocol.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every wait of these tests: far beyond what the printer needs, so a slow
// machine never fails them and a fault still does.
constexpr int kPatienceMs = 30000;

class Connection {
public:
    Connection(const std::string& address, unsigned port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    }
    ~Connection()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }
    bool Send(const std::string& text) { return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

    // Everything the printer sends until it closes the connection; false
    // when it keeps it open past the patience.
    bool ReadUntilClosed(std::string& received)
    {
        char buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, kPatienceMs) <= 0)
                return false;
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return got == 0 || errno == ECONNRESET;
            received.append(buffer, size_t(got));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string InfoRequest() { return std::string(netproto::kVersion) + " INFO\n"; }

// The processor time the process has used, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            utime = std::stol(field);
        if (number == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// A descriptor limit for the process under which exactly `free` more
// descriptors can be opened: new ones take the lowest free numbers.
rlim_t LimitLeaving(pid_t pid, int free)
{
    std::set<int> used;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        used.insert(std::stoi(entry.path().filename().string()));
    int number = 0;
    for (int left = free; left > 0; ++number)
        if (used.count(number) == 0)
            --left;
    return rlim_t(number);
}

class NetprinterSimTest : public ::testing::Test {
protected:
    std::unique_ptr<SimulatedPrinter> Start(std::vector<std::string> arguments)
    {
        auto printer = std::make_unique<SimulatedPrinter>(NETPRINTER_SIM, jobs_.dir() / "jobs", arguments);
        EXPECT_TRUE(printer->running()) << printer->whyNot();
        return printer;
    }

    TempDir jobs_;
};

TEST_F(NetprinterSimTest, IdleConnectionsAreDroppedAndAHalfSentJobIsNotKept)
{
    const auto printer = Start({"--idle-timeout", "1"});
    ASSERT_TRUE(printer->running());
    Connection silent(printer->address(), printer->infoPort());
    Connection job(printer->address(), printer->rawPort());
    ASSERT_TRUE(silent.connected() && job.connected());
    ASSERT_TRUE(job.Send("%!PS half a job"));

    std::string received;
    EXPECT_TRUE(silent.ReadUntilClosed(received));
    EXPECT_EQ(received, "");
    EXPECT_TRUE(job.ReadUntilClosed(received));
    EXPECT_TRUE(printer->jobs(0, 0).empty());

    // The printer still answers afterwards.
    Connection asking(printer->address(), printer->infoPort());
    ASSERT_TRUE(asking.Send(InfoRequest()));
    ASSERT_TRUE(asking.ReadUntilClosed(received));
    EXPECT_EQ(received.rfind("KDIP/1 200", 0), 0u) << received;
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtime opens descriptors of its own (it tests memory
// through a pipe), so a printer held at its descriptor limit cannot run
// under them: this case runs in the plain build only.

// Three descriptors for clients: a fourth connection waits in the backlog.
// While it waits the printer stays calm, serves the clients it has, and
// takes the waiting one once a descriptor is free; the silent ones go at
// their idle time-out.
TEST_F(NetprinterSimTest, OutOfDescriptorsItWaitsCalmlyAndServesOn)
{
    const auto printer = Start({"--idle-timeout", "8"});
    ASSERT_TRUE(printer->running());
    const rlim_t three = LimitLeaving(printer->pid(), 3);
    const rlimit limit{three, three};
    ASSERT_EQ(prlimit(printer->pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    Connection first(printer->address(), printer->infoPort());
    Connection second(printer->address(), printer->infoPort());
    Connection third(printer->address(), printer->infoPort());
    Connection waiting(printer->address(), printer->infoPort());
    ASSERT_TRUE(first.connected() && second.connected() && third.connected() && waiting.connected());
    ASSERT_TRUE(waiting.Send(InfoRequest()));

    // A loop that tries to take the waiting connection again and again
    // burns these two seconds of processor time, or what of them a busy
    // machine gives it.
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long before = CpuTicks(printer->pid());
    sleep(2);
    EXPECT_LT(CpuTicks(printer->pid()) - before, ticksPerSecond / 4);

    std::string answer;
    ASSERT_TRUE(first.Send(InfoRequest()));
    EXPECT_TRUE(first.ReadUntilClosed(answer));
    EXPECT_EQ(answer.rfind("KDIP/1 200", 0), 0u) << answer;

    std::string late;
    EXPECT_TRUE(waiting.ReadUntilClosed(late));
    EXPECT_EQ(late.rfind("KDIP/1 200", 0), 0u) << late;

    std::string nothing;
    EXPECT_TRUE(second.ReadUntilClosed(nothing));
    EXPECT_TRUE(third.ReadUntilClosed(nothing));
    EXPECT_EQ(nothing, "");
}
#endif

// The stop signal ends the printer whenever it comes: idle, right after
// start, and in the middle of serving a stream of requests.
TEST_F(NetprinterSimTest, TheStopSignalAlwaysEndsIt)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const auto printer = Start({});
        ASSERT_TRUE(printer->running());
        if (round % 2 == 1) {
            for (int request = 0; request < round; ++request) {
                Connection asking(printer->address(), printer->infoPort());
                asking.Send(InfoRequest());
            }
        }
        EXPECT_TRUE(printer->stop(kPatienceMs / 1000));
    }
}

}  // namespace

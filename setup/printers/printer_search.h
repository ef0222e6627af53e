// The printer search of the port pages: the printers on the network that
// the IP-setting helper finds (GetNetPrinter), each checked against this
// driver's device ids, followed by the local ports a device of this model
// is connected to (GetDevicePort). The searches, and the address changes
// of the SET_IP page (which search the network for the device), run one
// after another on a worker thread of their own, never on the wizard
// thread; the result stays until the next search, and every port page
// reads it from here.
//
// Threads: Start, StartSetIp and the accessors run on the wizard thread;
// the worker fills a result of its own and swaps it in under the lock
// when done.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CInstallEnv;
class CLog;
class CNetworkPrinter;

// One printer the search found.
struct FoundPrinter {
    std::string name;        // network: the device name; local: "MFG MDL"
    std::string address;     // network: "a.b.c.d"; local: the port name
    std::string mac;         // twelve upper-case hexadecimal digits
    std::string subnetMask;  // "a.b.c.d"
    std::string gateway;     // "a.b.c.d"
    bool network = false;
    bool matched = false;    // the device belongs to this driver
};

class CPrinterSearch {
public:
    CPrinterSearch(CInstallEnv& env, CNetworkPrinter& network);
    ~CPrinterSearch();
    CPrinterSearch(const CPrinterSearch&) = delete;
    CPrinterSearch& operator=(const CPrinterSearch&) = delete;

    // The whole search on the calling thread; true when anything was found.
    bool SearchPrinter();
    // The search on a worker thread; `done` is called there with its
    // result. A caller that comes while a search runs gets that search's
    // result. False when no thread could start.
    bool Start(std::function<void(bool found)> done);
    // CNetworkPrinter::SetIP with these values on the worker, after the
    // work queued before it; `done` is called there with its result.
    // False when no thread could start.
    bool StartSetIp(const std::string& mac, const std::string& ip, const std::string& subnetMask,
                    const std::string& gateway, std::function<void(bool done)> done);
    bool Running() const { return running_.load(); }

    std::vector<FoundPrinter> Results() const;
    int NetworkCount() const;
    // At least one network printer of this driver was found: later pages
    // reuse the result instead of searching again.
    bool MatchedNetwork() const;
    void ClearMatchedNetwork();

    // The port for a found printer: a local one's own port, or a TCP/IP
    // port "IP_<address>" made for a network one. False for an index
    // outside the result or when the port could not be made.
    bool CreatePortForEntry(int index, std::string& port);

private:
    struct Model {
        std::string manufacturer, model, vidPid;
        bool remoteInstall = false;
    };
    struct Result {
        std::vector<FoundPrinter> printers;
        int networkCount = 0;
        bool matchedNetwork = false;
    };
    Result Search(const Model& model);
    int SearchNetworkPrinter(Result& result, uint32_t capacity);
    int SearchLocalPrinter(Result& result, const Model& model);
    Model CurrentModel() const;
    // Queues `job` for the worker, starting it when idle; false (and the
    // job dropped) when no thread could start.
    bool Queue(std::function<void()> job);
    void RunQueue();
    void Join();

    CInstallEnv& env_;
    CLog& log_;
    CNetworkPrinter& network_;
    mutable std::mutex mutex_;  // guards result_, waiting_, searchQueued_ and jobs_
    Result result_;
    std::vector<std::function<void(bool found)>> waiting_;  // for the search queued or running
    bool searchQueued_ = false;
    std::deque<std::function<void()>> jobs_;
    std::thread worker_;
    std::atomic<bool> running_{false};
};

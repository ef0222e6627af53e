/*
 * Searches for printers on the network and on local ports and hands the found list to the port
 * pages. Start and StartSetIp put jobs into one queue that a single worker thread drains, while
 * SearchPrinter runs the same Search on the caller's thread. Search fills a Result without holding
 * the lock, network printers first and local ports after them, and the finished Result then
 * replaces result_ under mutex_. The accessors read result_ under that lock. CreatePortForEntry
 * takes an index into the current list, so an index loses its meaning once another search has
 * replaced the list.
 */
#include "printers/printer_search.h"

#include "env/install_env.h"
#include "log/log.h"
#include "printers/network_printer.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

namespace {

// Where the fields lie in one record of GetNetPrinter.
constexpr size_t kNameOffset = 7;
// A name may fill all 20 bytes with no terminator, so it has to be read with a length limit.
constexpr size_t kNameLength = 20;
// The six MAC bytes and the three addresses lie back to back, at 47 to 52, 53 to 56, 57 to 60 and
// 61 to 64, so a record has to be at least 65 bytes long.
constexpr size_t kMacOffset = 47;
constexpr size_t kIpOffset = 53;
constexpr size_t kSubnetOffset = 57;
constexpr size_t kGatewayOffset = 61;
constexpr int kMaxLocalPorts = 255;

std::string DottedAddress(const unsigned char* bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::string MacText(const unsigned char* bytes)
{
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

}  // namespace

CPrinterSearch::CPrinterSearch(CInstallEnv& env, CNetworkPrinter& network)
    : env_(env), log_(env.Log()), network_(network)
{
}

// Destroying a std::thread that is still joinable ends the process. The worker returns only when
// jobs_ is empty, so this waits for the queued jobs and their callbacks too.
CPrinterSearch::~CPrinterSearch() { Join(); }

void CPrinterSearch::Join()
{
    if (worker_.joinable())
        worker_.join();
}

CPrinterSearch::Model CPrinterSearch::CurrentModel() const
{
    const CModelInfo& info = env_.Model();
    return {info.manufacturer, info.model, info.vidPid, env_.Options().remoteInstall};
}

bool CPrinterSearch::SearchPrinter()
{
    Result result = Search(CurrentModel());
    // Read before the move below, after which the local list can no longer be relied on.
    const bool found = !result.printers.empty();
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    return found;
}

bool CPrinterSearch::Start(std::function<void(bool found)> done)
{
    {
        // The callback is added and the flag tested under one lock. The worker therefore either
        // takes the callback along with its result or has already cleared the flag, and then a new
        // search is queued.
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(done));
        if (searchQueued_)
            return true;  // the search queued or running answers this caller too
        searchQueued_ = true;
    }
    // The worker gets the model's texts now: the environment belongs to
    // the wizard thread.
    const bool queued = Queue([this, model = CurrentModel()] {
        Result result = Search(model);
        const bool found = !result.printers.empty();
        std::vector<std::function<void(bool)>> waiting;
        {
            // The result, the waiting callbacks and the flag change together, so a caller arriving
            // after this block gets a search of its own.
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
            waiting.swap(waiting_);
            searchQueued_ = false;
        }
        // Called with the lock released, because a callback that reads Results() takes the same
        // mutex, which is not recursive.
        for (const auto& answer : waiting)
            if (answer)
                answer(found);
    });
    if (!queued) {
        // Without this reset, later calls would take a search to be queued and wait for an answer
        // that does not come. The callbacks are dropped uncalled; the caller learns of the failure
        // from the return value.
        std::lock_guard lock(mutex_);
        waiting_.clear();
        searchQueued_ = false;
        log_.Write("The printer search thread did not start");
    }
    return queued;
}

bool CPrinterSearch::StartSetIp(const std::string& mac, const std::string& ip, const std::string& subnetMask,
                                const std::string& gateway, std::function<void(bool done)> done)
{
    // The values are captured by copy, since the caller's strings may be gone when the job gets
    // its turn.
    return Queue([this, mac, ip, subnetMask, gateway, done = std::move(done)] {
        const bool set = network_.SetIP(mac, ip, subnetMask, gateway);
        if (done)
            done(set);
    });
}

bool CPrinterSearch::Queue(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        // Adding the job and testing running_ share the lock under which RunQueue decides to end,
        // so no job is left behind by a worker that is just finishing.
        jobs_.push_back(std::move(job));
        if (running_.load())
            return true;
        running_ = true;
    }
    // The previous worker has left its loop but may still be joinable, and assigning to a joinable
    // std::thread ends the process.
    Join();
    try {
        worker_ = std::thread([this] { RunQueue(); });
    } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        running_ = false;
        return false;
    }
    return true;
}

void CPrinterSearch::RunQueue()
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            // The empty queue and the cleared flag are one step under the lock; Queue relies on
            // this to know whether a new thread is needed.
            if (jobs_.empty()) {
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

CPrinterSearch::Result CPrinterSearch::Search(const Model& model)
{
    Result result;
    const bool firewallStopped = network_.StopFirewall();
    try {
        const CExternalFnt& bridge = env_.Bridge();
        uint32_t size = 0;
        uint32_t count = 0;
        // The first call passes no buffer and asks just for the count. An answer of 1 is taken as
        // no printers, whatever the count says.
        const int32_t answer = bridge.GetNetPrinter(nullptr, size, count);
        const uint32_t reported = answer == 1 ? 0 : count;
        if (reported > 0) {
            // The room exceeds the first count, in case the second call returns more: 3 reported
            // printers give 2 * 3 + 256 = 262 records.
            result.printers.reserve(2 * reported + 256);
            result.networkCount = SearchNetworkPrinter(result, 2 * reported + 256);
        }
        if (!model.remoteInstall)
            SearchLocalPrinter(result, model);
    } catch (const std::exception&) {
        log_.Write("GPF occurred in SearchPrinter");
        result = Result{};
    }
    // Placed after the try block, so the firewall comes back after a caught exception as well, but
    // only when this search stopped it.
    if (firewallStopped)
        network_.RestoreFirewall();
    return result;
}

int CPrinterSearch::SearchNetworkPrinter(Result& result, uint32_t capacity)
{
    try {
        std::vector<unsigned char> records(static_cast<size_t>(capacity) * HELPER_NET_PRINTER_RECORD_SIZE);
        uint32_t size = static_cast<uint32_t>(records.size());
        uint32_t count = 0;
        if (env_.Bridge().GetNetPrinter(&records, size, count) != 0)
            return 0;
        log_.Write("Get Set IP Printer list success [%d]", static_cast<int>(capacity));
        // Keeps the loop inside the buffer: with a capacity of 262, a returned count of 300 reads
        // 262 records.
        const uint32_t returned = std::min<uint32_t>(count, capacity);
        for (uint32_t i = 0; i < returned; ++i) {
            const unsigned char* record = records.data() + static_cast<size_t>(i) * HELPER_NET_PRINTER_RECORD_SIZE;
            const char* name = reinterpret_cast<const char*>(record + kNameOffset);
            const unsigned char* mac = record + kMacOffset;
            const unsigned char* ip = record + kIpOffset;
            const unsigned char* subnet = record + kSubnetOffset;
            const unsigned char* gateway = record + kGatewayOffset;
            log_.Write("Main ==> Printer %02d = %20.20s,(%02X%02X%02X%02X%02X%02X),(%3d.%3d.%3d.%3d),"
                       "(%3d.%3d.%3d.%3d),(%3d,%3d,%3d,%3d)",
                       static_cast<int>(i), name, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], ip[0], ip[1],
                       ip[2], ip[3], subnet[0], subnet[1], subnet[2], subnet[3], gateway[0], gateway[1], gateway[2],
                       gateway[3]);
            FoundPrinter found;
            found.name.assign(name, strnlen(name, kNameLength));
            found.address = DottedAddress(ip);
            found.mac = MacText(mac);
            found.subnetMask = DottedAddress(subnet);
            found.gateway = DottedAddress(gateway);
            found.network = true;
            // With show false, CheckIP puts up no message and returns the helper's error code, so
            // a device that does not answer counts as not matched.
            found.matched = network_.CheckIP(found.address, false, false) == CNetworkPrinter::kIpMatch;
            result.matchedNetwork = result.matchedNetwork || found.matched;
            result.printers.push_back(std::move(found));
        }
        return static_cast<int>(returned);
    } catch (const std::exception&) {
        log_.Write("\r\n GPF occurred in Search Network Printer \r\n");
        return 0;
    }
}

int CPrinterSearch::SearchLocalPrinter(Result& result, const Model& model)
{
    try {
        std::vector<std::string> ports;
        int32_t count = 0;
        env_.Bridge().GetDevicePort(model.manufacturer, model.model, model.vidPid, ports, count);
        log_.Write("Num Of Local Printer = %d", static_cast<int>(count));
        // A count outside 1 to 255 is treated as no local printer, and the port list is then
        // ignored.
        if (count < 1 || count > kMaxLocalPorts)
            return 0;
        int added = 0;
        for (const std::string& port : ports) {
            FoundPrinter found;
            found.name = model.manufacturer + " " + model.model;
            found.address = port;
            // The helper was asked for the ports of this very model, so no further check is made.
            // matchedNetwork stays as it is, since it speaks of network printers only.
            found.matched = true;
            result.printers.push_back(std::move(found));
            log_.Write("Found local port[%d]  = %s", 1, port.c_str());
            ++added;
        }
        return added;
    } catch (const std::exception&) {
        log_.Write("\r\n GPF occurred in Search Local Printer \r\n");
        return 0;
    }
}

std::vector<FoundPrinter> CPrinterSearch::Results() const
{
    std::lock_guard lock(mutex_);
    return result_.printers;
}

int CPrinterSearch::NetworkCount() const
{
    std::lock_guard lock(mutex_);
    return result_.networkCount;
}

bool CPrinterSearch::MatchedNetwork() const
{
    std::lock_guard lock(mutex_);
    return result_.matchedNetwork;
}

void CPrinterSearch::ClearMatchedNetwork()
{
    std::lock_guard lock(mutex_);
    result_.matchedNetwork = false;
}

bool CPrinterSearch::CreatePortForEntry(int index, std::string& port)
{
    // Works on a copy, so the lock is not held while a port is made, and a search that finishes
    // meanwhile cannot change the entry.
    const std::vector<FoundPrinter> printers = Results();
    if (index < 0 || index >= static_cast<int>(printers.size()))
        return false;
    const FoundPrinter& entry = printers[static_cast<size_t>(index)];
    if (!entry.network) {
        port = entry.address;
        return true;
    }
    // Made like every TCP/IP port of the run: journaled and recorded, so
    // a rollback or the removal takes it away again.
    const std::string name = "IP_" + entry.address;
    if (!network_.CreateTcpIpPort(name, entry.address, entry.mac))
        return false;
    port = name;
    return true;
}

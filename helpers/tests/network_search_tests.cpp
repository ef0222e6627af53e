// The network search of the network-management and IP-setting libraries
// against simulated printers on loopback addresses: found, not found,
// nonsense and silence, and a device moved to a new address.
#include "network-manager/network_search.h"
#include "network-manager/search_settings.h"
#include "sample_package.h"
#include "sim_process.h"

#include <cstring>

using namespace sample_package;

namespace {

constexpr const char* kMac = "02004B56A0B1";
constexpr const char* kDeviceId = "MFG:Korvane;MDL:LX-200 Series;CMD:KJS;";
// Short waits: a silent device costs the search this much per step.
constexpr int kTimeoutMs = 300;

class NetworkSearchTest : public SamplePackageTest {
protected:
    // The search settings of the root: these addresses, the printer's
    // ports, no DNS-SD (tests never leave the machine).
    void Configure(const std::vector<std::string>& addresses, const SimulatedPrinter& printer)
    {
        std::ofstream settings(root_.dir() / netsearch::kSettingsFileName);
        settings << "# written by the test\ndns-sd off\ntimeout-ms " << kTimeoutMs << "\n"
                 << "raw-port " << printer.rawPort() << "\ninfo-port " << printer.infoPort() << "\n"
                 << "ipp-port 1\n";
        for (const std::string& address : addresses)
            settings << "address " << address << "\n";
    }

    std::unique_ptr<SimulatedPrinter> StartPrinter(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--mac", kMac, "--device-id", kDeviceId, "--mask", "255.255.0.0",
                                           "--gateway", "127.0.0.1"});
        auto printer = std::make_unique<SimulatedPrinter>(NETPRINTER_SIM, root_.dir() / "jobs", arguments,
                                                          39100, 39190);
        EXPECT_TRUE(printer->running()) << printer->whyNot();
        return printer;
    }

    struct Record {
        std::string name;
        std::string mac;
        std::string ip, mask, gateway;
    };

    // The search as the installer makes it: the count, then the records.
    std::vector<Record> Search(int32_t& countResult)
    {
        uint32_t size = 0, count = 0;
        countResult = bridge_->GetNetPrinter(nullptr, size, count);
        if (countResult == 1)
            return {};
        EXPECT_EQ(size, count * HELPER_NET_PRINTER_RECORD_SIZE);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(bridge_->GetNetPrinter(&bytes, size, count), 0);
        std::vector<Record> records;
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char* r = bytes.data() + i * HELPER_NET_PRINTER_RECORD_SIZE;
            Record record;
            record.name.assign(reinterpret_cast<const char*>(r + 7), strnlen(reinterpret_cast<const char*>(r + 7), 20));
            char text[32];
            std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", r[47], r[48], r[49], r[50], r[51], r[52]);
            record.mac = text;
            const auto dotted = [](const unsigned char* a) {
                return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                       std::to_string(a[3]);
            };
            record.ip = dotted(r + 53);
            record.mask = dotted(r + 57);
            record.gateway = dotted(r + 61);
            records.push_back(record);
        }
        return records;
    }
};

TEST_F(NetworkSearchTest, TheSimulatedPrinterIsFoundWithItsDetailsAndDeviceId)
{
    const auto printer = StartPrinter({"--name", "LX-200 Front Office Desk"});
    ASSERT_TRUE(printer->running());
    // An address where nothing listens is passed over.
    const std::string nobody = printer->address() == "127.0.0.254" ? "127.0.0.253" : "127.0.0.254";
    Configure({nobody, printer->address()}, *printer);

    int32_t result = -1;
    const std::vector<Record> found = Search(result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, std::string("LX-200 Front Office Desk", 20));  // the record holds 20
    EXPECT_EQ(found[0].mac, kMac);
    EXPECT_EQ(found[0].ip, printer->address());
    EXPECT_EQ(found[0].mask, "255.255.0.0");
    EXPECT_EQ(found[0].gateway, "127.0.0.1");

    std::string description;
    EXPECT_EQ(bridge_->MyGetPrinterDesc(printer->address(), description, 0), 0);
    EXPECT_EQ(description, kDeviceId);
    EXPECT_EQ(bridge_->MyGetPrinterDesc("not an address", description, 0), 4096);
    // An address the installer's pages take, leading zeros and all.
    const std::string padded = "127.000.000." + printer->address().substr(printer->address().rfind('.') + 1);
    EXPECT_EQ(bridge_->MyGetPrinterDesc(padded, description, 0), 0) << padded;
}

TEST_F(NetworkSearchTest, NothingFoundWhereNothingListens)
{
    const auto printer = StartPrinter({});
    ASSERT_TRUE(printer->running());
    const std::string nobody = printer->address() == "127.0.0.254" ? "127.0.0.253" : "127.0.0.254";
    Configure({nobody}, *printer);

    int32_t result = -1;
    EXPECT_TRUE(Search(result).empty());
    EXPECT_EQ(result, 1);
    std::string description;
    EXPECT_EQ(bridge_->MyGetPrinterDesc(nobody, description, 0), 1);
    EXPECT_EQ(bridge_->SetIP("127.0.0.9", "127.0.0.1", "255.0.0.0", kMac), 1168u);
}

// A device that answers nonsense or never answers costs a time-out: it is
// still listed (its print port takes connections), without details, and
// its description is refused with the code for what happened.
TEST_F(NetworkSearchTest, NonsenseAndSilenceEndInATimeOutNotACrash)
{
    const struct {
        const char* mode;
        int32_t describeResult;
        uint32_t setIpResult;
    } cases[] = {{"garbage", 2, 1168}, {"hang", 1, 1168}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto printer = StartPrinter({"--answer", c.mode});
        ASSERT_TRUE(printer->running());
        Configure({printer->address()}, *printer);

        int32_t result = -1;
        const std::vector<Record> found = Search(result);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, printer->address());
        EXPECT_EQ(found[0].mac, "000000000000");
        EXPECT_EQ(found[0].mask, "0.0.0.0");

        std::string description = "old";
        EXPECT_EQ(bridge_->MyGetPrinterDesc(printer->address(), description, 0), c.describeResult);
        EXPECT_EQ(description, "");
        EXPECT_EQ(bridge_->SetIP("127.0.0.9", "127.0.0.1", "255.0.0.0", kMac), c.setIpResult);
    }
}

TEST_F(NetworkSearchTest, SetIpMovesTheDeviceAndTheNextSearchFindsItThere)
{
    const auto printer = StartPrinter({});
    ASSERT_TRUE(printer->running());
    const unsigned last = std::stoul(printer->address().substr(printer->address().rfind('.') + 1));
    const std::string moved = "127.0.1." + std::to_string(last);
    Configure({printer->address(), moved}, *printer);

    EXPECT_EQ(bridge_->SetIP(moved, "127.0.0.1", "255.255.255.0", "02004b56a0b1"), 0u);
    int32_t result = -1;
    const std::vector<Record> found = Search(result);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ip, moved);
    EXPECT_EQ(found[0].mask, "255.255.255.0");

    // Malformed settings never reach the device.
    for (const auto& [ip, gateway, mask, mac] : {std::tuple{"127.0.0.300", "127.0.0.1", "255.0.0.0", kMac},
                                                 {"127.0.0.9", "x", "255.0.0.0", kMac},
                                                 {"127.0.0.9", "127.0.0.1", "255.0.0.0", "02004B56A0"}})
        EXPECT_EQ(bridge_->SetIP(ip, gateway, mask, mac), 87u) << ip << " " << gateway << " " << mac;
    // An address outside the loopback network is refused by this device.
    EXPECT_EQ(bridge_->SetIP("10.1.2.3", "10.1.2.1", "255.0.0.0", kMac), 10049u);
}

// Where no avahi daemon runs, DNS-SD browsing ends at once and the probed
// addresses are still searched. (Where one runs the test would browse the
// real network, so it stays away.)
TEST_F(NetworkSearchTest, WithoutAnAvahiDaemonBrowsingFindsNothingAndTheAddressesStillCount)
{
    if (fs::exists("/run/avahi-daemon/socket"))
        GTEST_SKIP() << "an avahi daemon runs here; browsing would leave the machine";
    const auto printer = StartPrinter({});
    ASSERT_TRUE(printer->running());
    Configure({printer->address()}, *printer);
    std::ofstream(root_.dir() / netsearch::kSettingsFileName, std::ios::app) << "dns-sd on\n";

    int32_t result = -1;
    const std::vector<Record> found = Search(result);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ip, printer->address());
}

// However many answers a busy network gives, a search asks a bounded
// number of addresses, the configured ones first.
TEST(NetworkSearchCandidates, AtMostTheCapEachAddressOnceConfiguredFirst)
{
    netsearch::SearchSettings settings;
    settings.addresses = {"127.0.0.5", "127.0.0.6"};
    std::vector<netsearch::AnnouncedPrinter> announced{{"Hall", "127.0.0.6"}, {"Office", "10.0.0.1"}};
    for (int i = 0; i < 500; ++i)
        announced.push_back({"Busy " + std::to_string(i), "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)});

    const std::vector<netsearch::Candidate> candidates = netsearch::SearchCandidates(settings, announced);
    ASSERT_EQ(candidates.size(), netsearch::kMaxCandidates);
    EXPECT_EQ(candidates[0].address, "127.0.0.5");
    EXPECT_EQ(candidates[0].announcedName, "");
    EXPECT_EQ(candidates[1].address, "127.0.0.6");
    EXPECT_EQ(candidates[1].announcedName, "Hall");
    EXPECT_EQ(candidates[2].address, "10.0.0.1");
    EXPECT_EQ(candidates.back().address, "10.1.0.60");
}

// A printer whose turn comes after the search's deadline is not asked,
// even when it would answer.
TEST_F(NetworkSearchTest, NothingIsAskedAfterTheDeadline)
{
    const auto printer = StartPrinter({});
    ASSERT_TRUE(printer->running());
    Configure({printer->address()}, *printer);
    const netsearch::SearchSettings settings = netsearch::ReadRootSearchSettings();
    EXPECT_EQ(netsearch::SearchPrinters(settings).size(), 1u);
    EXPECT_TRUE(netsearch::SearchPrinters(settings, netsearch::SearchClock::now()).empty());
}

TEST(NetworkSearchSettings, MalformedLinesAreSkipped)
{
    TempDir dir;
    const fs::path file = dir.dir() / "network-search";
    std::ofstream(file) << "address 127.0.0.5\naddress 127.0.0.005\naddress 300.1.1.1\naddress\n"
                           "raw-port 70000\ninfo-port 9191\ntimeout-ms 999999\ndns-sd maybe\n"
                           "address 127.0.0.6 # the second\nbogus line here\nipp-port 6310 extra\n";
    const netsearch::SearchSettings settings = netsearch::ReadSearchSettings(file);
    EXPECT_EQ(settings.addresses, (std::vector<std::string>{"127.0.0.5", "127.0.0.6"}));
    EXPECT_EQ(settings.rawPort, 9100);
    EXPECT_EQ(settings.infoPort, 9191);
    EXPECT_EQ(settings.ippPort, 631);
    EXPECT_EQ(settings.timeoutMs, 500);
    EXPECT_TRUE(settings.dnsSd);

    const netsearch::SearchSettings none = netsearch::ReadSearchSettings(dir.dir() / "missing");
    EXPECT_TRUE(none.addresses.empty());
    EXPECT_TRUE(none.dnsSd);
}

}  // namespace

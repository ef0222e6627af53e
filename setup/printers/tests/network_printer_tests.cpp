#include "printers_fixture.h"

#include <algorithm>

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; });
}

}  // namespace

TEST(NetworkAddress, AnAddressIsFourNumbersOfZeroTo255)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"1.2.3.4", true},     {"255.255.255.255", true}, {"0.0.0.0", true},  {"999.1.1.1", false},
        {"1.2.3", false},      {"1.2.3.4.5", false},      {"1..3.4", false},  {"1.2.3.256", false},
        {"a.b.c.d", false},    {"", false},               {"1.2.3.4 ", false}, {"-1.2.3.4", false},
        {"0001.2.3.4", false}, {"010.0.0.5", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNetworkPrinter::IsValidIP(c.text), c.valid) << c.text;
}

TEST_F(PrintersTest, NetworkSettingsAreReadAsThePackageWritesThem)
{
    Start("NET_ID_STRING = 'ABC', \" DEF\" ,3,4,5,6,7,8,9,10,11,12\nMONITOR_FILE = C:\\pkg\\mon.dll\n"
          "MONITOR_NAME = KV Monitor");
    EXPECT_EQ(network_->Ids(), (std::vector<std::string>{"ABC", "DEF", "3", "4", "5", "6", "7", "8", "9", "10"}));
    // Only the platform's own monitor file counts.
    EXPECT_TRUE(network_->NoMonitorFile());
    EXPECT_EQ(network_->MonitorName(), "");
    EXPECT_EQ(network_->MutexName(), "PMWizkitMutex");
    EXPECT_EQ(network_->MessageText(CNetworkPrinter::kIpError), "[COMMON_MESSAGES]\r\nFIXED_IP_ERROR");

    Start("MONITOR_FILE_W10 = C:\\pkg\\mon.dll\nMONITOR_NAME = KV Monitor\nNET_MUTEX_NAME = KvNet",
          "FIXED_IP_ERROR = No printer answers at %s.");
    EXPECT_FALSE(network_->NoMonitorFile());
    EXPECT_EQ(network_->MonitorName(), "KV Monitor");
    EXPECT_EQ(network_->MutexName(), "KvNet");
    EXPECT_EQ(network_->MessageText(CNetworkPrinter::kIpError), "No printer answers at %s.");
}

// Each port made is recorded beside the installing key, where the records
// outlive the run; the next port first removes the ones recorded.
TEST_F(PrintersTest, TcpIpPortsAreMadeByTheHelperRecordedAndReplaced)
{
    Start("NET_ID_STRING = KORVANE, KV-100");
    ASSERT_TRUE(network_->SetTcpIpPort("10.0.0.5", "IP_10.0.0.5", false));
    EXPECT_TRUE(Has(HelperCalls(), "MySetNetworkPort(IP_10.0.0.5,10.0.0.5,"));
    EXPECT_EQ(Text(kPortRecords, "NetPort_0"), "IP_10.0.0.5");
    EXPECT_EQ(journal_, std::vector<std::string>{"port IP_10.0.0.5"});

    std::filesystem::remove(record_);
    ASSERT_TRUE(network_->SetTcpIpPort("10.0.0.6", "IP_10.0.0.6", false));
    const std::vector<std::string> calls = HelperCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_TRUE(Has(calls, "MyDelNetworkPort(IP_10.0.0.5,PMWizkitMutex,1)"));
    EXPECT_EQ(Text(kPortRecords, "NetPort_1"), "IP_10.0.0.6");
    EXPECT_TRUE(ui_.CallsStartingWith("ShowMessageBox").empty());
}

TEST_F(PrintersTest, APrinterThatDoesNotMatchGetsAPortOnlyWhenTheUserSaysYes)
{
    const struct {
        const char* messages;
        int answer;
        bool created;
        size_t questions;
    } cases[] = {
        {"FIXED_PRINT_NOT_MACHED = Create a port for %s anyway?", 7, false, 1},  // No
        {"FIXED_PRINT_NOT_MACHED = Create a port for %s anyway?", 6, true, 1},   // Yes
        {"FIXED_PRINT_NOT_MACHED =", 6, false, 0},  // no question to ask: no port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages);
        Start("NET_ID_STRING = KORVANE, LX-900", c.messages);
        ui_.ClearCalls();
        ui_.messageBoxAnswer = c.answer;
        EXPECT_EQ(network_->CheckIP("10.0.0.5", false, false), CNetworkPrinter::kIpMismatch);
        EXPECT_TRUE(Logged("This IP is mismatched with LX-900"));
        EXPECT_EQ(network_->SetTcpIpPort("10.0.0.5", "IP_10.0.0.5", false), c.created);
        EXPECT_EQ(Has(HelperCalls(), "MySetNetworkPort("), c.created);
        const auto boxes = ui_.CallsStartingWith("ShowMessageBox");
        ASSERT_EQ(boxes.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(boxes[0], "ShowMessageBox(Create a port for 10.0.0.5 anyway?,KV Installer,324)");
        }
    }
}

// The sample network helper finds no printer on the network: whatever
// code it answers, no port is made.
TEST_F(PrintersTest, AFailedAddressCheckMakesNoPort)
{
    Start({}, "FIXED_IP_ERROR = No printer answers at %s.", NETWORK_HELPER);
    EXPECT_FALSE(network_->SetTcpIpPort("10.0.0.5", "IP_10.0.0.5", true));
    EXPECT_FALSE(printers_->PortExists("IP_10.0.0.5"));
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(Text(kPortRecords, "NumOfNetPort"), "<missing>");

    // Addresses that are no addresses never reach the helper.
    for (const char* address : {"", "999.1.1.1", "1.2.3"}) {
        ui_.ClearCalls();
        EXPECT_FALSE(network_->SetTcpIpPort(address, "IP_1.2.3.4", false)) << address;
        EXPECT_EQ(ui_.CallsStartingWith("ShowMessageBox"),
                  std::vector<std::string>{"ShowMessageBox(No printer answers at " + std::string(address) +
                                           ".,KV Installer,48)"});
    }
}

// Without the helper's entry point the spooler makes the port itself.
TEST_F(PrintersTest, WithoutANetworkHelperTheSpoolerMakesThePort)
{
    Start("NET_ID_STRING = KORVANE");
    std::filesystem::remove(machine::ToHostPath("C:\\pkg\\lib\\net.so"));
    env_->Bridge().Release();
    EXPECT_TRUE(network_->CreateTcpIpPort("IP_10.0.0.9", "10.0.0.9", {}));
    EXPECT_TRUE(printers_->PortExists("IP_10.0.0.9"));
    EXPECT_FALSE(network_->CreateTcpIpPort("IP_10.0.0.9/x", "10.0.0.9", {}));
}

// A port name the user typed is kept: the helper makes the port under it,
// or, without the helper, the spooler, which ties it to the address.
TEST_F(PrintersTest, APortNameOfTheUsersOwnIsMadeAndKept)
{
    Start("NET_ID_STRING = KORVANE");
    ASSERT_TRUE(network_->SetTcpIpPort("010.0.0.5", "Front Desk", false));
    EXPECT_TRUE(Has(HelperCalls(), "MySetNetworkPort(Front Desk,10.0.0.5,"));
    EXPECT_EQ(Text(kPortRecords, "NetPort_0"), "Front Desk");

    std::filesystem::remove(machine::ToHostPath("C:\\pkg\\lib\\net.so"));
    env_->Bridge().Release();
    ASSERT_TRUE(network_->CreateTcpIpPort("Back Office", "10.0.0.6", {}));
    EXPECT_TRUE(printers_->PortExists("Back Office"));
    std::string uri;
    ASSERT_TRUE(machine::DeviceUriForPort("Back Office", uri));
    EXPECT_EQ(uri, "socket://10.0.0.6:9100");
}

// A name no TCP/IP port can have is refused with the page's message,
// never silently.
TEST_F(PrintersTest, APortNameThatCannotBeATcpIpPortIsRefusedAloud)
{
    Start("NET_ID_STRING = KORVANE", "FIXED_MONITOR_ERROR = The port %s cannot be made.");
    for (const char* name : {"LPT1:", "IP_10.0.0.7", "a\\b", "a,b"}) {
        ui_.ClearCalls();
        EXPECT_FALSE(network_->SetTcpIpPort("10.0.0.5", name, false)) << name;
        EXPECT_EQ(ui_.CallsStartingWith("ShowMessageBox"),
                  std::vector<std::string>{"ShowMessageBox(The port " + std::string(name) + " cannot be made.,KV Installer,48)"});
    }
    EXPECT_FALSE(Has(HelperCalls(), "MySetNetworkPort("));
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(Text(kPortRecords, "NumOfNetPort"), "<missing>");
}

TEST_F(PrintersTest, ASharedPrinterPathNeedsAServerAndAShare)
{
    Start({}, "FIXED_UNC_ERROR = The shared printer %s cannot be used.");
    for (const char* path : {"\\\\server", "\\\\server\\", "\\\\\\share", "server\\share", "\\\\server\\a\\b"}) {
        ui_.ClearCalls();
        EXPECT_FALSE(network_->ConnectUNC(path)) << path;
        EXPECT_EQ(ui_.CallsStartingWith("ShowMessageBox").size(), 1u) << path;
        EXPECT_FALSE(printers_->PortExists(path));
    }
    // A share no printer of this machine shows is refused, and its port goes.
    EXPECT_FALSE(network_->ConnectUNC("\\\\server\\kv"));
    EXPECT_FALSE(printers_->PortExists("\\\\server\\kv"));
}

// The ports and printers of someone else on the machine: the printer
// "Other Office Printer" of another driver.
class ForeignPortsTest : public PrintersTest {
protected:
    static void AddOtherPrinter(const std::string& port)
    {
        std::unique_ptr<machine::Spooler> spooler = Spooler();
        spooler->AddPrinterDriver({"Other Driver", "", "", "", ""});
        machine::PrinterInfo other;
        other.printerName = "Other Office Printer";
        other.driverName = "Other Driver";
        other.portName = port;
        ASSERT_EQ(spooler->AddPrinter(other), machine::kSuccess) << spooler->lastMessage();
    }
    static std::string PortOfOtherPrinter()
    {
        machine::PrinterInfo other;
        Spooler()->GetPrinter("Other Office Printer", other);
        return other.portName;
    }

    // A port that was there before is used as it is: neither recorded
    // nor journaled, so no removal takes it.
    void APortThatWasThereBeforeIsUsedAndKept()
    {
        Start("NET_ID_STRING = KORVANE", {}, NETWORK_HELPER);
        ASSERT_EQ(Spooler()->AddPort("IP_127.0.0.5"), machine::kSuccess);
        AddOtherPrinter("IP_127.0.0.5");
        EXPECT_TRUE(network_->CreateTcpIpPort("IP_127.0.0.5", "127.0.0.5", {}));
        EXPECT_EQ(Text(kPortRecords, "NumOfNetPort"), "<missing>");
        EXPECT_TRUE(journal_.empty());
        EXPECT_TRUE(Logged("The port IP_127.0.0.5 exists already: it is used and left as it is"));
        network_->DeleteNetPorts();
        EXPECT_TRUE(printers_->PortExists("IP_127.0.0.5"));
        EXPECT_EQ(PortOfOtherPrinter(), "IP_127.0.0.5");
    }

    // A port this program made stays while a printer prints to it, both
    // when the installer removes its ports and when the helper is asked.
    void ARecordedPortStaysWhileAPrinterPrintsToIt()
    {
        Start("NET_ID_STRING = KORVANE", {}, NETWORK_HELPER);
        ASSERT_TRUE(network_->CreateTcpIpPort("IP_127.0.0.6", "127.0.0.6", {}));
        EXPECT_EQ(Text(kPortRecords, "NetPort_0"), "IP_127.0.0.6");
        AddOtherPrinter("IP_127.0.0.6");
        network_->DeleteNetPorts();
        EXPECT_TRUE(printers_->PortExists("IP_127.0.0.6"));
        EXPECT_TRUE(Logged("The port IP_127.0.0.6 stays: the printer " + Spooler()->SystemName("Other Office Printer") +
                           " prints to it"));
        EXPECT_EQ(env_->Bridge().MyDelNetworkPort("IP_127.0.0.6", network_->MutexName(), 1), 0);
        EXPECT_TRUE(printers_->PortExists("IP_127.0.0.6"));
        EXPECT_EQ(PortOfOtherPrinter(), "IP_127.0.0.6");

        ASSERT_EQ(Spooler()->DeletePrinter("Other Office Printer"), machine::kSuccess);
        network_->DeleteNetPorts();
        EXPECT_FALSE(printers_->PortExists("IP_127.0.0.6"));
    }
};

TEST_F(ForeignPortsTest, APortThatWasThereBeforeIsUsedAndKept) { APortThatWasThereBeforeIsUsedAndKept(); }

TEST_F(ForeignPortsTest, OnCupsAPortThatWasThereBeforeIsUsedAndKept)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    APortThatWasThereBeforeIsUsedAndKept();
}

TEST_F(ForeignPortsTest, ARecordedPortStaysWhileAPrinterPrintsToIt) { ARecordedPortStaysWhileAPrinterPrintsToIt(); }

TEST_F(ForeignPortsTest, OnCupsARecordedPortStaysWhileAPrinterPrintsToIt)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    ARecordedPortStaysWhileAPrinterPrintsToIt();
}

// A shared printer's port that was there before stays when the shared
// printer is refused.
TEST_F(ForeignPortsTest, ARefusedSharedPrinterLeavesAPortThatWasThereBefore)
{
    Start({}, "FIXED_UNC_ERROR = The shared printer %s cannot be used.");
    ASSERT_EQ(Spooler()->AddPort("\\\\server\\kv"), machine::kSuccess);
    EXPECT_FALSE(network_->ConnectUNC("\\\\server\\kv"));
    EXPECT_TRUE(printers_->PortExists("\\\\server\\kv"));
    EXPECT_TRUE(journal_.empty());
}

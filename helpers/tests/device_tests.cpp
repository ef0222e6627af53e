// The utility, diagnosis, network-management and IP-setting libraries.
#include "sample_package.h"

using namespace sample_package;

namespace {

// A device tree standing for /sys with three USB printers: lp0 of another
// maker, lp1 naming the model in its identification, lp2 known only by its
// vendor and product numbers.
class DeviceTest : public SamplePackageTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last. The variable has to name the tree
        // before a test makes its first call.
        SamplePackageTest::SetUp();
        setenv("KORVANE_SYSFS_ROOT", sysfs_.dir().c_str(), 1);
        AddPrinter(0, "MFG:Other;MDL:X-1;CMD:ESC;", "04b8", "0001");
        AddPrinter(1, "MFG:Korvane;MDL:KV-100;CMD:PCL;", "1234", "0001");
        AddPrinter(2, "", "1234", "00ab");
    }
    void TearDown() override
    {
        // Also undoes a value the test itself put there, so the next test in the process does not
        // see it.
        unsetenv("KORVANE_SYSFS_ROOT");
        SamplePackageTest::TearDown();
    }

    // As the kernel lays it out: the class entry links to the USB
    // interface, whose parent is the USB device.
    void AddPrinter(int number, const std::string& deviceId, const std::string& vendor,
                    const std::string& product)
    {
        // For number 1, devices/1-1 holds idVendor and idProduct, devices/1-1/interface holds
        // ieee1284_id, and class/usbmisc/lp1/device links to that interface folder. The tests
        // expect lp1 as port USB002, one number higher.
        const fs::path device = sysfs_.dir() / "devices" / ("1-" + std::to_string(number));
        const fs::path interface = device / "interface";
        fs::create_directories(interface);
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        // A printer without identification gets no file at all, not an empty one.
        if (!deviceId.empty())
            std::ofstream(interface / "ieee1284_id") << deviceId << "\n";
        const fs::path entry = sysfs_.dir() / "class" / "usbmisc" / ("lp" + std::to_string(number));
        // The folder of the entry has to exist before the link can be made in it.
        fs::create_directories(entry);
        fs::create_directory_symlink(interface, entry / "device");
    }

    // Each test runs on a fresh fixture and so on a tree of its own, which it may cut down freely.
    TempDir sysfs_;
};

TEST_F(DeviceTest, GetDevicePortFindsThePrintersOfTheModel)
{
    std::vector<std::string> ports;
    int32_t count = 0;
    // lp1 fits by maker and model, although the case differs and its product number is 0001, not
    // 00AB. lp2 has no identification and fits by 1234 and 00ab alone. lp0 fits neither way.
    EXPECT_TRUE(bridge_->GetDevicePort("KORVANE", "kv-100", "USB\\VID_1234&PID_00AB", ports, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ports, (std::vector<std::string>{"USB002", "USB003"}));

    // The variables still hold the two ports from above, so the count has to be written anew to
    // become 0.
    bridge_->GetDevicePort("Korvane", "KV-900", "VID_9999&PID_9999", ports, count);
    EXPECT_EQ(count, 0);

    std::string deviceId;
    EXPECT_EQ(bridge_->MyGetDeviceIDFromPort("USB002", deviceId), 1);
    EXPECT_EQ(deviceId, "MFG:Korvane;MDL:KV-100;CMD:PCL;");
    // USB003 is there but has no identification, and no printer stands behind USB009; both give 0.
    EXPECT_EQ(bridge_->MyGetDeviceIDFromPort("USB003", deviceId), 0);
    EXPECT_EQ(bridge_->MyGetDeviceIDFromPort("USB009", deviceId), 0);
}

TEST_F(DeviceTest, ATreeWithoutPrintersFindsNoneAndAMissingTreeFails)
{
    // The root stays and only the class folder goes. Starting from -5 shows that the 0 was really
    // written.
    fs::remove_all(sysfs_.dir() / "class");
    std::vector<std::string> ports;
    int32_t count = -5;
    bridge_->GetDevicePort("Korvane", "KV-100", "", ports, count);
    EXPECT_EQ(count, 0);

    // With the root itself gone the count is -1, which keeps "cannot look" apart from "found
    // none".
    setenv("KORVANE_SYSFS_ROOT", (sysfs_.dir() / "missing").c_str(), 1);
    bridge_->GetDevicePort("Korvane", "KV-100", "", ports, count);
    EXPECT_EQ(count, -1);
}

TEST_F(DeviceTest, DiagnosisWritesAReportOfTheConnection)
{
    // Both numbers have to fit: lp0 shares product 0001 with lp1 but has vendor 04b8.
    EXPECT_EQ(bridge_->DiagnosisEx("Korvane", "KV-100 Office", "KV-100", "VID_1234&PID_0001", 0), 1);
    EXPECT_EQ(bridge_->Diagnosis("Korvane", "KV-100 Office", "KV-100", "VID_1234&PID_0001"), 1);
    std::string report;
    // The file is named after the printer, not the model. It is read once, after both calls, so
    // the checks do not tell which call wrote it.
    ASSERT_EQ(machine::ReadWholeFile(machine::TempDirectory() + "Diagnosis_KV-100 Office.txt", report), 0u);
    EXPECT_NE(report.find("Printer=KV-100 Office\r\n"), std::string::npos) << report;
    // One search text across two lines also proves that the identification directly follows its
    // port.
    EXPECT_NE(report.find("Port=USB002\r\nDeviceID=MFG:Korvane;MDL:KV-100;CMD:PCL;\r\n"),
              std::string::npos) << report;
    EXPECT_NE(report.find("Result=Connected\r\n"), std::string::npos) << report;
}

TEST_F(SamplePackageTest, TestPagesGoToTheSpoolFolder)
{
    // The two entry points share one numbering: this page becomes 0001 and the next 0002. The call
    // without a printer writes none, so 0003 must not exist.
    EXPECT_EQ(bridge_->PrintTestPage("KV-100", "", "", bridge_->ResourceLibraryPath(), ""), 0);
    EXPECT_EQ(bridge_->MetaTestPage("KV-100 Office", ""), 0);
    EXPECT_EQ(bridge_->PrintPrnFile("", ""), -1);  // no printer: the installer prints its own
    std::string page;
    const std::string folder = "C:\\Windows\\System32\\spool\\TESTPAGES";
    ASSERT_EQ(machine::ReadWholeFile(folder + "\\TESTPAGE_0001.txt", page), 0u);
    EXPECT_EQ(page, "Printer=KV-100\r\n");
    ASSERT_EQ(machine::ReadWholeFile(folder + "\\TESTPAGE_0002.txt", page), 0u);
    EXPECT_EQ(page, "Printer=KV-100 Office\r\n");
    EXPECT_FALSE(machine::FileExists(folder + "\\TESTPAGE_0003.txt"));
}

TEST_F(SamplePackageTest, NetworkPortsAreRecordsOfThePortMonitor)
{
    const std::string port =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.0.0.7";
    EXPECT_EQ(bridge_->MySetNetworkPort("IP_10.0.0.7", "10.0.0.7", "", "", "", 0), 1);
    EXPECT_EQ(ReadText(port, "IPAddress"), "10.0.0.7");
    EXPECT_EQ(ReadNumber(port, "PortNumber"), 9100u);
    // The backslash would make the name two registry keys deep, so it is refused with 0.
    EXPECT_EQ(bridge_->MySetNetworkPortEx("IP\\x", "10.0.0.8", "", "", "", "", "", 0), 0);
    // Succeeds only if the spooler can list the printers and none of them prints to this port.
    EXPECT_EQ(bridge_->MyDelNetworkPort("IP_10.0.0.7", "", 0), 1);
    EXPECT_EQ(ReadText(port, "IPAddress"), "<missing>");
    // The key is already gone, so a second deletion reports 0.
    EXPECT_EQ(bridge_->MyDelNetworkPort("IP_10.0.0.7", "", 0), 0);

    // No printer answers on the machine's own address (and the test
    // browses no DNS-SD).
    std::ofstream(root_.dir() / "network-search") << "dns-sd off\n";
    std::string description;
    EXPECT_NE(bridge_->MyGetPrinterDesc("127.0.0.1", description, 0), 0);
    uint32_t size = 0;
    uint32_t count = 7;
    EXPECT_EQ(bridge_->GetNetPrinter(nullptr, size, count), 1);
    EXPECT_NE(bridge_->SetIP("a", "b", "c", "d"), 0u);
    EXPECT_EQ(bridge_->DoRemoteInstall("PC1"), 0);
}

TEST_F(SamplePackageTest, SaveFileDumpsTheKeyAndFreeSpaceIsInMegabytes)
{
    // Gives the key a known value to look for in the dump.
    CRegistry::SetValue(kInstalling, "MFG", "Korvane", HKEY_LOCAL_MACHINE);
    const std::string file = machine::TempDirectory() + "RtReg.reg";
    EXPECT_EQ(bridge_->SaveFile(file, kInstalling, 0), 1);
    std::string dump;
    ASSERT_EQ(machine::ReadWholeFile(file, dump), 0u);
    EXPECT_NE(dump.find("\"MFG\"=\"Korvane\""), std::string::npos) << dump;
    EXPECT_EQ(bridge_->SaveFile(file, kInstalling, 0), 0);  // the file is there already

    // A destination that does not exist yet counts with its drive.
    EXPECT_GT(bridge_->GetDiskFreeSpaceZN("C:\\Program Files\\Korvane\\New"), 0u);
    // An empty path names no drive, and 0 is the answer.
    EXPECT_EQ(bridge_->GetDiskFreeSpaceZN(""), 0u);
}

}  // namespace

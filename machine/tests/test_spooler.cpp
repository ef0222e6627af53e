// The spooler keeps printers where the rest of the machine finds them: in
// the registry store (local back end) or as the queues of a CUPS server
// (the tests start their own cupsd on 127.0.0.1). Names given by a package
// never change a URI's structure.
#include "machine/errors.h"
#include "machine/ipv4_address.h"
#include "machine/reg_key.h"
#include "machine/spooler.h"
#include "machine/testing/private_cupsd.h"
#include "machine/testing/temp_root.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace machine;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Failures come back as words in angle brackets. They cannot be mistaken for an empty value, which
// one of the tests expects to find. The tests use this to look into the store without going
// through the spooler.
std::string RegText(MKEY root, const char* path, const char* name)
{
    RegKey key;
    if (key.Open(root, path) != kSuccess)
        return "<no key>";
    char data[512] = {};
    uint32_t type = 0, size = sizeof data;
    if (MachineRegQueryValue(key.get(), name, &type, data, &size) != kSuccess)
        return "<no value>";
    return type == MREG_SZ ? std::string(data, size) : "<not text>";
}

// Answers 0xffffffff when the key or the value cannot be read, which differs from the number the
// test expects.
uint32_t RegNumber(MKEY root, const char* path, const char* name)
{
    RegKey key;
    uint32_t type = 0, value = 0, size = sizeof value;
    if (key.Open(root, path) != kSuccess || MachineRegQueryValue(key.get(), name, &type, &value, &size) != kSuccess)
        return 0xffffffff;
    return value;
}

// The back end is chosen by the file named spooler in the root, so a test that wants CUPS writes
// that file first. Without it the printers live in the registry store.
std::unique_ptr<Spooler> Open()
{
    std::unique_ptr<Spooler> spooler;
    std::string why;
    EXPECT_EQ(OpenSpooler(spooler, why), kSuccess) << why;
    return spooler;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so fit only void functions.
// After a failed call the list is whatever the spooler filled in.
std::vector<std::string> PrinterNames(Spooler& spooler)
{
    std::vector<PrinterInfo> printers;
    EXPECT_EQ(spooler.EnumPrinters(printers), kSuccess) << spooler.lastMessage();
    std::vector<std::string> names;
    for (const PrinterInfo& printer : printers)
        names.push_back(printer.printerName);
    return names;
}

bool HasPort(Spooler& spooler, const std::string& name)
{
    std::vector<PortInfo> ports;
    EXPECT_EQ(spooler.EnumPorts(ports), kSuccess) << spooler.lastMessage();
    return std::any_of(ports.begin(), ports.end(), [&name](const PortInfo& port) { return port.name == name; });
}

// Fills the fields by position: printer name, no share, port, driver, comment, location and no
// attributes. The driver has to be the one the fixtures install, or AddPrinter refuses the
// printer.
PrinterInfo Printer(const std::string& name, const std::string& port)
{
    return {name, "", port, "Korvane LX", "front desk", "room 2", 0};
}

TEST(SpoolerPorts, PortNamesMapToDeviceUrisAndBack)
{
    struct Case {
        const char* port;
        const char* uri;  // null: refused
        const char* back;
    } cases[] = {
        {"IP_192.168.1.20", "socket://192.168.1.20:9100", "IP_192.168.1.20"},
        {"ip_10.0.0.1_2", "socket://10.0.0.1:9100", "IP_10.0.0.1"},
        {"\\\\server\\laser", "smb://server/laser", "\\\\server\\laser"},
        {"LPT1:", "parallel:/dev/lp0", "LPT1:"},
        {"com2:", "serial:/dev/ttyS1", "COM2:"},
        {"USB001", "usb:/dev/usb/lp0", "USB001"},
        {"FILE:", "file:/dev/null", "FILE:"},
        {"IP_010.0.0.01", "socket://10.0.0.1:9100", "IP_10.0.0.1"},
        {"IP_999.1.1.1", nullptr, nullptr},
        {"IP_1.2.3", nullptr, nullptr},
        {"IP_1.2.3.4/admin", nullptr, nullptr},
        {"IP_1.2.3.4:631", nullptr, nullptr},
        {"\\\\server", nullptr, nullptr},
        {"\\\\server\\share\\more", nullptr, nullptr},
        {"\\\\evil@host\\share", nullptr, nullptr},
        {"\\\\server\\a?b", nullptr, nullptr},
        {"\\\\server\\sh#are", nullptr, nullptr},
        {"\\\\server\\100%25", nullptr, nullptr},
        {"\\\\..\\share", nullptr, nullptr},
        {"LPT0:", nullptr, nullptr},
        {"LPT1", nullptr, nullptr},
        {"USB", nullptr, nullptr},
        {"USB1a", nullptr, nullptr},
        {"/dev/lp0", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string uri;
        // The result is compared with whether a URI is listed. The URI text is looked at just for
        // accepted ports, so the table says nothing about what a refused port leaves in it.
        EXPECT_EQ(DeviceUriForPort(c.port, uri), c.uri != nullptr) << c.port;
        if (c.uri) {
            EXPECT_EQ(uri, c.uri) << c.port;
            EXPECT_EQ(PortForDeviceUri(uri), c.back) << c.port;
        }
    }
    // These have no port name to go back to: another scheme, a host name where an address is
    // needed, a share with a further part, and a parallel device beyond those the port names
    // reach. The answer is then an empty string.
    for (const char* uri : {"ipp://printer/ipp/print", "socket://printer.local:9100", "smb://server/a/b",
                            "parallel:/dev/lp9"})
        EXPECT_EQ(PortForDeviceUri(uri), "") << uri;
}

TEST(SpoolerPorts, AnAddressIsReadOneWayEverywhere)
{
    // Leading zeros are dropped and the part is read as decimal, so 010 becomes 10 and not the
    // octal 8. A part has at most three digits, which is why 0001 is refused although its value
    // would fit.
    struct Case {
        const char* text;
        const char* normal;  // null: refused
    } cases[] = {
        {"10.0.0.5", "10.0.0.5"},   {"010.0.0.5", "10.0.0.5"}, {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"}, {"001.002.003.004", "1.2.3.4"},
        {"256.0.0.1", nullptr},     {"1.2.3", nullptr},         {"1.2.3.4.5", nullptr},
        {"1..2.3", nullptr},        {"+1.2.3.4", nullptr},      {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},      {"0001.2.3.4", nullptr},    {"a.b.c.d", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The marker shows that a refused address leaves the caller's string as it was.
        std::string normal = "<unchanged>";
        EXPECT_EQ(NormalIpv4Address(c.text, normal), c.normal != nullptr) << c.text;
        EXPECT_EQ(normal, c.normal ? c.normal : "<unchanged>") << c.text;
    }
}

TEST(SpoolerPorts, ATcpIpPortMayHaveANameOfItsOwn)
{
    struct Case {
        const char* name;
        const char* address;
        bool valid;
    } cases[] = {
        {"Office", "10.0.0.5", true},
        {"IP_10.0.0.5", "010.0.0.5", true},
        {"IP_10.0.0.5_2", "10.0.0.5", true},
        {"IP_office", "10.0.0.5", false},  // the IP_ form names its address
        {"IP_10.0.0.6", "10.0.0.5", false},  // the name says another address
        {"LPT1:", "10.0.0.5", false},
        {"FILE:", "10.0.0.5", false},
        {"\\\\server\\share", "10.0.0.5", false},
        {"a\\b", "10.0.0.5", false},
        {"a,b", "10.0.0.5", false},
        {"tab\there", "10.0.0.5", false},
        {"", "10.0.0.5", false},
        {"Office", "10.0.0.256", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidTcpIpPortName(c.name, c.address), c.valid) << c.name << " " << c.address;
    // The longest name has 63 characters; one more is refused.
    EXPECT_TRUE(IsValidTcpIpPortName(std::string(63, 'p'), "10.0.0.5"));
    EXPECT_FALSE(IsValidTcpIpPortName(std::string(64, 'p'), "10.0.0.5"));
}

TEST(SpoolerNames, PackageNamesAreChecked)
{
    // Letters outside ASCII and spaces are fine in a printer name. Slashes, commas, quotes,
    // control characters and the signs with a meaning in URIs are not, and 127 bytes is the most
    // it may have.
    for (const char* name : {"Korvane LX-200 PCL6", "Ünïcode", "a"})
        EXPECT_TRUE(IsValidPrinterName(name)) << name;
    for (const std::string& name : std::vector<std::string>{"", "a/b", "a\\b", "a,b", "x#y", "q?x", "it's", "say \"hi\"",
                             std::string("tab\there"), std::string(128, 'p')})
        EXPECT_FALSE(IsValidPrinterName(name)) << name;
    EXPECT_TRUE(IsValidPrinterName(std::string(127, 'p')));
    EXPECT_TRUE(IsValidShareName("LX200"));
    // Share names are stricter: a space, which a printer name may contain, is refused here.
    for (const std::string& name : std::vector<std::string>{"", "two words", "a:b", "a*b", "x/y", std::string(81, 's')})
        EXPECT_FALSE(IsValidShareName(name)) << name;
}

// Works on the registry back end, since no spooler file is written. A driver and a port are put in
// place beforehand because AddPrinter refuses a printer that names an unknown one.
class LocalSpooler : public ::testing::Test {
protected:
    void SetUp() override
    {
        spooler = Open();
        ASSERT_EQ(spooler->AddPrinterDriver({"Korvane LX", "", "C:\\drv\\lx.dll", "C:\\drv\\lx.ppd", ""}), kSuccess);
        ASSERT_EQ(spooler->AddPort("IP_10.1.2.3"), kSuccess) << spooler->lastMessage();
    }

    // Declared before the spooler, so the root exists before Open runs and is removed after the
    // spooler is gone.
    TempRoot root;
    std::unique_ptr<Spooler> spooler;
};

// The tests read these keys directly, so the layout in the store is checked itself and not just
// what the spooler says about it.
constexpr const char* kPrinterKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office Laser";
constexpr const char* kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

TEST_F(LocalSpooler, PrintersDriversAndPortsLiveWhereTheSystemKeepsThem)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_10.1.2.3")), kSuccess) << spooler->lastMessage();

    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE, kPrinterKey, "Port"), "IP_10.1.2.3");
    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE, kPrinterKey, "Printer Driver"), "Korvane LX");
    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE, kPrinterKey, "Description"), "front desk");
    // The entry of the current user joins the word winspool and the port with a comma. This is why
    // a comma in a port or printer name would break it.
    EXPECT_EQ(RegText(MKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", "Office Laser"),
              "winspool,IP_10.1.2.3");
    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Korvane LX",
                      "Data File"),
              "C:\\drv\\lx.ppd");
    const char* tcpIp = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.1.2.3";
    // The address is taken out of the port's name, and 9100 is the same number that the socket
    // URIs carry.
    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE, tcpIp, "IPAddress"), "10.1.2.3");
    EXPECT_EQ(RegNumber(MKEY_LOCAL_MACHINE, tcpIp, "PortNumber"), 9100u);

    ASSERT_EQ(spooler->AddPort("\\\\server\\laser"), kSuccess);
    // Here the port is the name of the value and the data is empty. RegText would give a word in
    // brackets if the value were missing, so "" proves that it is there.
    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", "\\\\server\\laser"), "");
    EXPECT_TRUE(HasPort(*spooler, "LPT1:"));  // the standard ports are there from the start
    EXPECT_TRUE(HasPort(*spooler, "\\\\server\\laser"));
    EXPECT_EQ(spooler->AddPort("\\\\server\\laser"), kAlreadyExists);
    // Office Laser prints to this port, so it cannot go, while the share, which no printer uses,
    // can.
    EXPECT_EQ(spooler->DeletePort("IP_10.1.2.3"), kBusy);
    EXPECT_EQ(spooler->DeletePort("\\\\server\\laser"), kSuccess);
    EXPECT_FALSE(HasPort(*spooler, "\\\\server\\laser"));

    std::vector<DriverInfo> drivers;
    ASSERT_EQ(spooler->EnumPrinterDrivers(drivers), kSuccess);
    ASSERT_EQ(drivers.size(), 1u);
    // SetUp gave no environment with the driver, so the spooler filled in this one. The same name
    // is part of the registry path checked above.
    EXPECT_EQ(drivers[0].environment, "Windows x64");
}

TEST_F(LocalSpooler, ANamedTcpIpPortPrintsToTheAddressOfItsRecord)
{
    std::string uri;
    // The name alone says nothing about an address, so there is no URI until a record exists in
    // the store. The same call succeeds after AddTcpIpPort.
    EXPECT_FALSE(DeviceUriForPort("Front Office", uri));
    ASSERT_EQ(spooler->AddTcpIpPort("Front Office", "010.0.0.5"), kSuccess) << spooler->lastMessage();
    const char* record =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\Front Office";
    EXPECT_EQ(RegText(MKEY_LOCAL_MACHINE, record, "IPAddress"), "10.0.0.5");
    ASSERT_TRUE(DeviceUriForPort("front office", uri));
    EXPECT_EQ(uri, "socket://10.0.0.5:9100");
    EXPECT_TRUE(HasPort(*spooler, "Front Office"));
    // A second port of the same name is refused even with another address, so the record in use is
    // not redirected.
    EXPECT_EQ(spooler->AddTcpIpPort("Front Office", "10.0.0.9"), kAlreadyExists);
    EXPECT_EQ(spooler->AddTcpIpPort("LPT1:", "10.0.0.9"), kInvalidParameter);
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "Front Office")), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(spooler->DeletePort("Front Office"), kBusy);
    // The printer has to go first; after that the port is no longer busy and can be deleted, and
    // the name loses its URI again.
    ASSERT_EQ(spooler->DeletePrinter("Office Laser"), kSuccess);
    EXPECT_EQ(spooler->DeletePort("Front Office"), kSuccess);
    EXPECT_FALSE(DeviceUriForPort("Front Office", uri));

    // A record that holds no address is no port to print to.
    RegKey forged;
    // Written straight into the store, past the checks of AddTcpIpPort, as another program could
    // do it.
    ASSERT_EQ(forged.Create(MKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\Forged"),
              kSuccess);
    // The address is checked again when the record is read. Otherwise the text after the slash
    // would end up in the middle of the URI.
    const char address[] = "10.0.0.5/admin";
    MachineRegSetValue(forged.get(), "IPAddress", MREG_SZ, address, sizeof address - 1);
    EXPECT_FALSE(DeviceUriForPort("Forged", uri));
}

// The buffer starts as zeros and its last byte is held back from gethostname, so the name is
// terminated even if it had to be cut.
std::string HostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

TEST_F(LocalSpooler, TheSharedPrintersAreThoseOfTheStoreThatAreShared)
{
    PrinterInfo shared = Printer("Front Laser", "IP_10.1.2.3");
    shared.attributes = kPrinterAttributeShared;
    shared.shareName = "LASER";
    ASSERT_EQ(spooler->AddPrinter(shared), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(spooler->AddPrinter(Printer("Back Laser", "IP_10.1.2.3")), kSuccess);
    std::vector<SharedPrinter> printers;
    ASSERT_EQ(spooler->EnumSharedPrinters(printers), kSuccess);
    ASSERT_EQ(printers.size(), 1u);
    // Other machines know the printer by its share name, so the path has LASER and not Front
    // Laser. The printer that is not shared does not appear.
    EXPECT_EQ(printers[0].path, "\\\\" + HostName() + "\\LASER");
    EXPECT_EQ(printers[0].comment, "front desk");
}

TEST_F(LocalSpooler, DefaultAndShareFollowThePrinterThroughRenameAndDelete)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_10.1.2.3")), kSuccess);
    std::string name;
    // Adding a printer does not make it the default; until one is set there is none to be found.
    EXPECT_EQ(spooler->GetDefaultPrinter(name), kFileNotFound);
    ASSERT_EQ(spooler->SetDefaultPrinter("office laser"), kSuccess);
    // The default was set in small letters, but the entry has the printer's own spelling, followed
    // by winspool and its port.
    EXPECT_EQ(RegText(MKEY_CURRENT_USER, kWindowsKey, "Device"), "Office Laser,winspool,IP_10.1.2.3");

    // SetPrinter finds the printer by its first argument and takes the new name from the record,
    // so a different name there means a rename. Port and share change in the same call.
    PrinterInfo shared = Printer("Front Laser", "LPT1:");
    shared.attributes = kPrinterAttributeShared;
    shared.shareName = "bad share";
    // The record also asks for a new name and port. The share name is refused before any of it is
    // applied.
    EXPECT_EQ(spooler->SetPrinter("Office Laser", shared), kInvalidShareName);
    EXPECT_EQ(PrinterNames(*spooler), std::vector<std::string>{"Office Laser"});  // nothing changed
    shared.shareName = "FRONT";
    ASSERT_EQ(spooler->SetPrinter("Office Laser", shared), kSuccess) << spooler->lastMessage();

    PrinterInfo now;
    ASSERT_EQ(spooler->GetPrinter("Front Laser", now), kSuccess);
    EXPECT_EQ(now.shareName, "FRONT");
    EXPECT_EQ(now.portName, "LPT1:");
    // The record passed in had no default flag, yet the printer is still the default under its new
    // name, because the user's Device entry was rewritten with the rename.
    EXPECT_EQ(now.attributes, kPrinterAttributeShared | kPrinterAttributeDefault);
    EXPECT_EQ(spooler->GetPrinter("Office Laser", now), kInvalidPrinterName);
    EXPECT_EQ(RegText(MKEY_CURRENT_USER, kWindowsKey, "Device"), "Front Laser,winspool,LPT1:");

    ASSERT_EQ(spooler->DeletePrinter("Front Laser"), kSuccess);
    // Deleting the default printer leaves no default behind that would name a missing printer.
    EXPECT_EQ(spooler->GetDefaultPrinter(name), kFileNotFound);
    EXPECT_TRUE(PrinterNames(*spooler).empty());
}

TEST_F(LocalSpooler, RefusedPrintersLeaveNothingBehind)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_10.1.2.3")), kSuccess);
    // Printer names are compared without regard to case, so this is the printer that already
    // exists.
    EXPECT_EQ(spooler->AddPrinter(Printer("OFFICE LASER", "IP_10.1.2.3")), kPrinterAlreadyExists);
    EXPECT_EQ(spooler->AddPrinter(Printer("a\\b", "IP_10.1.2.3")), kInvalidPrinterName);
    EXPECT_EQ(spooler->AddPrinter(Printer("Other", "IP_10.9.9.9")), kUnknownPort);
    // Given a standard port that exists, so the missing driver is the one reason left to refuse
    // it.
    PrinterInfo noDriver = Printer("Other", "LPT1:");
    noDriver.driverName = "Missing";
    EXPECT_EQ(spooler->AddPrinter(noDriver), kUnknownPrinterDriver);
    EXPECT_FALSE(spooler->lastMessage().empty());
    EXPECT_EQ(spooler->SetDefaultPrinter("Other"), kInvalidPrinterName);
    // One list at the end covers all the refusals above: no half-made Other may show up.
    EXPECT_EQ(PrinterNames(*spooler), std::vector<std::string>{"Office Laser"});
}

TEST_F(LocalSpooler, ATestPageIsAFileInTheSpoolFolder)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_10.1.2.3")), kSuccess);
    ASSERT_EQ(spooler->PrintTestPage("Office Laser"), kSuccess) << spooler->lastMessage();
    // The second page gets the next number and does not replace the first.
    ASSERT_EQ(spooler->PrintTestPage("Office Laser"), kSuccess);
    const fs::path folder = root.dir() / "drive_c/Windows/System32/spool/PRINTERS";
    const std::string page = ReadText(folder / "TestPage00001.txt");
    // Compared up to the word Printed, since the time after it differs from run to run. A match at
    // position 0 of rfind means that the page starts with this text.
    EXPECT_EQ(page.rfind("TEST PAGE\nPrinter: Office Laser\nDriver: Korvane LX\nPort: IP_10.1.2.3\nPrinted: ", 0), 0u)
        << page;
    EXPECT_TRUE(fs::exists(folder / "TestPage00002.txt"));
    EXPECT_EQ(spooler->PrintTestPage("Nobody"), kInvalidPrinterName);
}

TEST(SpoolerSetting, AnUnknownSettingIsRefused)
{
    TempRoot root;
    // The first names no known back end; the second names CUPS but gives no server address. Both
    // are refused with a reason and do not fall back to the local store.
    for (const char* setting : {"bogus\n", "cups\n"}) {
        std::ofstream(root.dir() / "spooler") << setting;
        std::unique_ptr<Spooler> spooler;
        std::string why;
        EXPECT_EQ(OpenSpooler(spooler, why), kInvalidData) << setting;
        EXPECT_NE(why.find("spooler setting"), std::string::npos);
    }
}

// Runs a cupsd of its own for each test and points the spooler at it through the setting file. The
// helpers below talk to the same server over its socket and go around the spooler, so they can put
// a queue into a state or look at it independently.
class CupsSpooler : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can use the spooler
        // without checking it again.
        if (!cupsd.start())
            GTEST_SKIP() << "no private cupsd here, skipping the CUPS test: " << cupsd.whyNot();
        // The stream is a temporary and closes at the end of this statement, so the setting is on
        // disk before Open reads it.
        std::ofstream(root.dir() / "spooler") << "cups " << cupsd.address() << "\n";
        spooler = Open();
        ASSERT_EQ(spooler->AddPrinterDriver({"Korvane LX", "", "", "", ""}), kSuccess);  // a raw queue
    }

    // A request of the test's own to the queue.
    ipp_status_t Request(ipp_op_t operation, const char* queue)
    {
        // Connects to the socket in blocking mode and gives up after five seconds.
        http_t* http = httpConnect2(cupsd.socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     (std::string("ipp://localhost/printers/") + queue).c_str());
        // cupsDoRequest frees the request itself, so just the response is left to delete. The
        // outcome is then taken from cupsLastError, which keeps the status of the last request.
        ippDelete(cupsDoRequest(http, request, "/admin/"));
        httpClose(http);
        return cupsLastError();
    }

    // How many requests of the operation cupsd has answered. cupsd notes a
    // request after its answer but before it reads the next one, so one
    // request of the test's own goes first.
    int Answered(const char* operation)
    {
        http_t* http = httpConnect2(cupsd.socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        // This operation is not among those the tests count, so it does not add to the result.
        ippDelete(cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_CLASSES), "/"));
        httpClose(http);
        const std::string log = cupsd.accessLog();
        // The spaces make the operation match as a whole word of the log line and not as part of a
        // longer name.
        const std::string word = std::string(" ") + operation + " ";
        int count = 0;
        for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1))
            ++count;
        return count;
    }

    // The two switches are separate in CUPS: a stopped queue can still accept jobs and hold them,
    // and a running one can refuse them.
    struct QueueState {
        bool stopped = false;
        bool accepting = false;
        bool operator==(const QueueState&) const = default;
        // gtest finds this by argument lookup and prints the state in words when a comparison
        // fails.
        friend void PrintTo(const QueueState& state, std::ostream* out)
        {
            *out << (state.stopped ? "stopped" : "idle") << (state.accepting ? ", accepting" : ", refusing");
        }
    };
    // The state of the queue as cupsd keeps it.
    QueueState State(const char* queue)
    {
        http_t* http = httpConnect2(cupsd.socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     (std::string("ipp://localhost/printers/") + queue).c_str());
        ipp_t* response = cupsDoRequest(http, request, "/");
        httpClose(http);
        QueueState state;
        // A missing attribute reads as 0 or false, so a request that got no answer looks like an
        // idle queue that refuses jobs and matches neither state the test expects.
        state.stopped = ippGetInteger(ippFindAttribute(response, "printer-state", IPP_TAG_ENUM), 0) == IPP_PSTATE_STOPPED;
        state.accepting = ippGetBoolean(ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN), 0);
        ippDelete(response);
        return state;
    }

    // All jobs of the queue: a moved job may print (and fail) at once.
    int Jobs(const char* queue)
    {
        http_t* http = httpConnect2(cupsd.socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        cups_job_t* jobs = nullptr;
        // The 0 asks for the jobs of all users and not just those of the one running the test.
        const int count = cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        httpClose(http);
        return count;
    }

    TempRoot root;
    TempDir cupsDir;
    // Members are built in this order and destroyed in reverse: the server needs its directory
    // first, and the spooler goes away before the server it talks to.
    PrivateCupsd cupsd{cupsDir.dir() / "cups"};
    std::unique_ptr<Spooler> spooler;
};

TEST_F(CupsSpooler, QueuesAreAddedSharedMadeDefaultRenamedAndDeleted)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_127.0.0.1")), kSuccess)
        << spooler->lastMessage() << cupsd.errorLog();
    // CUPS queue names cannot hold a space, so it becomes an underscore. The spooler's calls still
    // find the queue by the name with the space.
    EXPECT_EQ(PrinterNames(*spooler), std::vector<std::string>{"Office_Laser"});
    EXPECT_EQ(spooler->AddPrinter(Printer("office laser", "IP_127.0.0.1")), kPrinterAlreadyExists);
    EXPECT_TRUE(HasPort(*spooler, "IP_127.0.0.1"));

    PrinterInfo shared = Printer("Office Laser", "IP_127.0.0.2");
    shared.attributes = kPrinterAttributeShared;
    shared.shareName = "LASER";
    // The name in the record matches the printer's, so this changes the queue in place. The
    // default is set afterwards, to be carried through the rename below.
    ASSERT_EQ(spooler->SetPrinter("Office Laser", shared), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(spooler->SetDefaultPrinter("Office Laser"), kSuccess) << spooler->lastMessage();
    PrinterInfo now;
    ASSERT_EQ(spooler->GetPrinter("Office Laser", now), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(now.portName, "IP_127.0.0.2");
    EXPECT_EQ(now.comment, "front desk");
    EXPECT_EQ(now.location, "room 2");
    EXPECT_EQ(now.attributes, kPrinterAttributeShared | kPrinterAttributeDefault);

    // A job waiting in the paused queue goes along with the rename.
    ASSERT_EQ(Request(IPP_OP_PAUSE_PRINTER, "Office_Laser"), IPP_STATUS_OK);
    // The queue is paused, so the page stays as one waiting job, which the rename then has to
    // bring along.
    ASSERT_EQ(spooler->PrintTestPage("Office Laser"), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(Jobs("Office_Laser"), 1);
    shared.printerName = "Front Laser";
    // The same record under a new name: job, default, share and port must all be found at the new
    // queue, and the old one must be gone from the list.
    ASSERT_EQ(spooler->SetPrinter("Office Laser", shared), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(Jobs("Front_Laser"), 1);
    EXPECT_EQ(PrinterNames(*spooler), std::vector<std::string>{"Front_Laser"});
    std::string name;
    ASSERT_EQ(spooler->GetDefaultPrinter(name), kSuccess);
    EXPECT_EQ(name, "Front_Laser");
    ASSERT_EQ(spooler->GetPrinter("Front Laser", now), kSuccess);
    EXPECT_EQ(now.attributes & kPrinterAttributeShared, kPrinterAttributeShared);
    EXPECT_EQ(now.portName, "IP_127.0.0.2");

    ASSERT_EQ(spooler->DeletePrinter("Front Laser"), kSuccess) << spooler->lastMessage();
    EXPECT_TRUE(PrinterNames(*spooler).empty());
    // With the default queue deleted, the server has no default left to report.
    EXPECT_EQ(spooler->GetDefaultPrinter(name), kFileNotFound);
    EXPECT_EQ(spooler->DeletePrinter("Front Laser"), kInvalidPrinterName);
}

TEST_F(CupsSpooler, ListingThePrintersAsksForTheDefaultOnceForAllQueues)
{
    for (const char* name : {"Laser A", "Laser B", "Laser C"})
        ASSERT_EQ(spooler->AddPrinter(Printer(name, "IP_127.0.0.1")), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(spooler->SetDefaultPrinter("Laser B"), kSuccess) << spooler->lastMessage();

    // Other steps may have asked for the default already, so the count before the listing is taken
    // off and the difference must be one for three queues.
    const int asked = Answered("CUPS-Get-Default");
    std::vector<PrinterInfo> printers;
    ASSERT_EQ(spooler->EnumPrinters(printers), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(Answered("CUPS-Get-Default") - asked, 1);
    ASSERT_EQ(printers.size(), 3u);
    // One answer has to be matched to the right queue: just Laser_B may have the flag.
    for (const PrinterInfo& printer : printers)
        EXPECT_EQ((printer.attributes & kPrinterAttributeDefault) != 0, printer.printerName == "Laser_B")
            << printer.printerName;
}

// An administrator paused the queue and stopped it taking jobs: the
// installer's changes, a rename among them, leave it so, and a change that
// changes nothing is not sent at all.
TEST_F(CupsSpooler, ChangesLeaveAQueueThatIsPausedAndRefusesJobsAsItWas)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_127.0.0.1")), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(State("Office_Laser"), (QueueState{false, true}));  // a new queue prints at once
    ASSERT_EQ(Request(IPP_OP_PAUSE_PRINTER, "Office_Laser"), IPP_STATUS_OK);
    ASSERT_EQ(Request(IPP_OP_CUPS_REJECT_JOBS, "Office_Laser"), IPP_STATUS_OK);
    // Stopped and refusing at the same time. A change that simply restarted the queue afterwards
    // would show up in either field.
    const QueueState held{true, false};
    ASSERT_EQ(State("Office_Laser"), held);

    PrinterInfo printer;
    ASSERT_EQ(spooler->GetPrinter("Office Laser", printer), kSuccess) << spooler->lastMessage();
    // Counted before handing back the record that GetPrinter gave. The number must stay the same,
    // since nothing in the record differs from the queue.
    const int changes = Answered("CUPS-Add-Modify-Printer");
    ASSERT_EQ(spooler->SetPrinter("Office Laser", printer), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(Answered("CUPS-Add-Modify-Printer"), changes);

    // A change is applied to the same record as the one before it, so they add up. The queue given
    // is where the state is read afterwards, which the rename moves to Front_Laser.
    struct Change {
        const char* what;
        void (*apply)(PrinterInfo&);
        const char* queue;
    } const cases[] = {
        {"location", [](PrinterInfo& p) { p.location = "room 3"; }, "Office_Laser"},
        {"port", [](PrinterInfo& p) { p.portName = "IP_127.0.0.2"; }, "Office_Laser"},
        {"share", [](PrinterInfo& p) { p.attributes |= kPrinterAttributeShared, p.shareName = "LASER"; }, "Office_Laser"},
        {"name", [](PrinterInfo& p) { p.printerName = "Front Laser"; }, "Front_Laser"},
    };
    std::string name = "Office Laser";
    for (const Change& change : cases) {
        SCOPED_TRACE(change.what);
        change.apply(printer);
        ASSERT_EQ(spooler->SetPrinter(name, printer), kSuccess) << spooler->lastMessage();
        EXPECT_EQ(State(change.queue), held);
        // SetPrinter looks the printer up by its present name, so the name has to follow the
        // rename.
        name = printer.printerName;
    }
    PrinterInfo now;
    // The earlier changes to location, port and share must have survived the rename that came
    // last.
    ASSERT_EQ(spooler->GetPrinter("Front Laser", now), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(now.location, "room 3");
    EXPECT_EQ(now.portName, "IP_127.0.0.2");
    EXPECT_EQ(now.attributes & kPrinterAttributeShared, kPrinterAttributeShared);
}

// A small printer description with one paper size. Its model name is the one the test registers
// the driver under and expects GetPrinter to report.
constexpr const char* kPpd =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"KORVANE.PPD\"\n*Manufacturer: \"Korvane\"\n"
    "*Product: \"(Korvane LX)\"\n*ModelName: \"Korvane LX PS\"\n*ShortNickName: \"Korvane LX PS\"\n"
    "*NickName: \"Korvane LX PS\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
    "*ColorDevice: False\n*DefaultColorSpace: Gray\n*cupsSNMPSupplies: False\n"
    "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

TEST_F(CupsSpooler, TheDriversPpdGoesWithTheQueueThroughChangesAndRenames)
{
    // The host side of C:\drv\lx.ppd. The file has to be there before the queue is added, as it
    // goes to the server with it.
    fs::create_directories(root.dir() / "drive_c/drv");
    std::ofstream(root.dir() / "drive_c/drv/lx.ppd") << kPpd;
    ASSERT_EQ(spooler->AddPrinterDriver({"Korvane LX PS", "", "", "C:\\drv\\lx.ppd", ""}), kSuccess);
    PrinterInfo printer = Printer("Laser", "IP_127.0.0.1");
    printer.driverName = "Korvane LX PS";
    ASSERT_EQ(spooler->AddPrinter(printer), kSuccess) << spooler->lastMessage() << cupsd.errorLog();

    // What GetPrinter reports can be changed and given back as it is.
    PrinterInfo now;
    // The record must come back with the driver's name, because the next SetPrinter takes it as
    // input and would be refused with an unknown driver.
    ASSERT_EQ(spooler->GetPrinter("Laser", now), kSuccess);
    EXPECT_EQ(now.driverName, "Korvane LX PS");
    now.location = "room 3";
    ASSERT_EQ(spooler->SetPrinter("Laser", now), kSuccess) << spooler->lastMessage();
    now.printerName = "Laser Two";
    // A rename means a queue under another name, so the description has to be brought along with
    // it.
    ASSERT_EQ(spooler->SetPrinter("Laser", now), kSuccess) << spooler->lastMessage();

    ASSERT_EQ(spooler->GetPrinter("Laser Two", now), kSuccess) << spooler->lastMessage();
    EXPECT_EQ(now.driverName, "Korvane LX PS");
    EXPECT_EQ(now.location, "room 3");
    EXPECT_EQ(PrinterNames(*spooler), std::vector<std::string>{"Laser_Two"});
}

TEST_F(CupsSpooler, BadNamesAndPortsAreRefusedWithNothingCreated)
{
    for (const char* name : {"a/b", "x#y", "q?x", "../admin"})
        EXPECT_EQ(spooler->AddPrinter(Printer(name, "IP_127.0.0.1")), kInvalidPrinterName) << name;
    EXPECT_EQ(spooler->AddPrinter(Printer("Laser", "IP_127.0.0.1/x")), kUnknownPort);
    // This server has no parallel backend: CUPS refuses the URI in its own words.
    EXPECT_NE(spooler->AddPrinter(Printer("Laser", "LPT1:")), kSuccess);
    // The attribute's name comes from the server's answer, which shows that the spooler passes the
    // reason on to its caller.
    EXPECT_NE(spooler->lastMessage().find("device-uri"), std::string::npos) << spooler->lastMessage();
    EXPECT_TRUE(PrinterNames(*spooler).empty());
}

TEST_F(CupsSpooler, AQueueOnANamedTcpIpPortPrintsToItsAddress)
{
    // The name is resolved through the record in the store, so the port must be added before the
    // printer that uses it.
    ASSERT_EQ(spooler->AddTcpIpPort("Front Office", "127.0.0.3"), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "Front Office")), kSuccess)
        << spooler->lastMessage() << cupsd.errorLog();
    PrinterInfo now;
    ASSERT_EQ(spooler->GetPrinter("Office Laser", now), kSuccess);
    EXPECT_EQ(now.portName, "IP_127.0.0.3");  // CUPS keeps the address, not the name
    EXPECT_EQ(spooler->DeletePort("Front Office"), kBusy);
}

// Browsing and DNS-SD discovery give the server queues that print to
// another machine's queue: those are the shared printers it sees, with the
// queues it shares itself.
TEST_F(CupsSpooler, TheSharedPrintersAreTheOtherMachinesQueuesAndTheServersShares)
{
    // The server needs a backend for the scheme of a device URI. Without this link it would refuse
    // the ipp queue, as it refuses the parallel port in the test above.
    fs::create_symlink("/usr/lib/cups/backend/ipp", cupsd.filterDir().parent_path() / "backend" / "ipp");
    http_t* http = httpConnect2(cupsd.socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000,
                                nullptr);
    // Built by hand because no port name stands for an ipp URI, so the spooler itself cannot make
    // this queue.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/Remote");
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                 "ipp://printhost.example:631/printers/Front_Desk");
    ippDelete(cupsDoRequest(http, request, "/admin/"));
    httpClose(http);
    ASSERT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
    PrinterInfo shared = Printer("Office Laser", "IP_127.0.0.1");
    shared.attributes = kPrinterAttributeShared;
    shared.shareName = "Office_Laser";
    ASSERT_EQ(spooler->AddPrinter(shared), kSuccess) << spooler->lastMessage();
    // Neither shared nor printing to another queue, so it must be missing from the result.
    ASSERT_EQ(spooler->AddPrinter(Printer("Private Laser", "IP_127.0.0.1")), kSuccess);

    std::vector<SharedPrinter> printers;
    ASSERT_EQ(spooler->EnumSharedPrinters(printers), kSuccess) << spooler->lastMessage();
    std::vector<std::string> paths;
    for (const SharedPrinter& printer : printers)
        paths.push_back(printer.path);
    // The server's own share is listed under this host's name. For the remote queue the host and
    // the last part of the path are taken from its URI, without the port 631.
    std::vector<std::string> expected{"\\\\" + HostName() + "\\Office_Laser", "\\\\printhost.example\\Front_Desk"};
    // Both lists are sorted, so the order in which the server names its queues does not matter.
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected)
        << cupsd.errorLog();
}

TEST_F(CupsSpooler, ATestPageIsAJobOfTheQueue)
{
    ASSERT_EQ(spooler->AddPrinter(Printer("Office Laser", "IP_127.0.0.1")), kSuccess) << spooler->lastMessage();
    ASSERT_EQ(spooler->PrintTestPage("Office Laser"), kSuccess) << spooler->lastMessage() << cupsd.errorLog();
    std::string document;
    // cupsd keeps a job's document in a file starting with d and its attributes in one starting
    // with c, so the first letter picks out the page itself.
    for (const auto& entry : fs::directory_iterator(cupsDir.dir() / "cups" / "spool"))
        if (entry.path().filename().string().rfind("d", 0) == 0)
            document = ReadText(entry.path());
    // The page names the queue as the server knows it, with the underscore, where the local back
    // end prints the name with a space.
    EXPECT_EQ(document.rfind("TEST PAGE\nPrinter: Office_Laser\n", 0), 0u) << document;
}

TEST(CupsSpoolerAway, AServerThatIsNotRunningIsAClearError)
{
    TempRoot root;
    std::ofstream(root.dir() / "spooler") << "cups 127.0.0.1:1\n";
    // Open must succeed although nobody answers at this address: the server is first needed when
    // the printers are listed, and there the error appears.
    std::unique_ptr<Spooler> spooler = Open();
    std::vector<PrinterInfo> printers;
    EXPECT_EQ(spooler->EnumPrinters(printers), kServerUnavailable);
    // The message has to name the address that was tried, so that a wrong setting can be told from
    // a stopped server.
    EXPECT_NE(spooler->lastMessage().find("127.0.0.1:1"), std::string::npos) << spooler->lastMessage();
}

}  // namespace

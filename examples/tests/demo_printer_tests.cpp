// The demo package's printer, installed and removed silently by the setup
// program: on the CUPS back end a queue whose PPD is the package's, named
// and made the default as the package says, and gone again after the
// removal; on the local back end the printer records of the registry. End
// to end: the installed queue prints its test page through the driver to a
// simulated network printer.
#include "app/exit_status.h"
#include "machine/errors.h"
#include "machine/spooler.h"
#include "machine/testing/private_cupsd.h"
#include "machine/testing/temp_root.h"
#include "network_print_rig.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrinter = "Korvane LX-200";
constexpr const char* kDriver = "Korvane LX-200 Series Driver";

// A removal succeeds; the uninstaller program it starts is still running
// when its copy is deleted, which is left for the next start.
bool Removed(int status)
{
    return status == kExitSuccess || status == kExitRebootNeeded;
}

class DemoPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package_ = work_.dir() / "package";
        fs::copy(DEMO_PACKAGE_DIR, package_, fs::copy_options::recursive);
        for (const auto& helper : fs::directory_iterator(HELPERS_DIR))
            fs::copy_file(helper.path(), package_ / "data" / helper.path().filename());
        fs::create_symlink(SETUP_PROGRAM, package_ / "setup");
    }

    // The root's spooler becomes a private cupsd; false where none runs.
    bool StartCups()
    {
        cupsd_ = std::make_unique<PrivateCupsd>(work_.dir() / "cups");
        if (!cupsd_->start())
            return false;
        std::ofstream(root_.dir() / "spooler") << "cups " << cupsd_->address() << "\n";
        return true;
    }

    int RunSetup(const std::vector<std::string>& switches) const
    {
        const std::string program = (package_ / "setup").string();
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& word : switches)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::unique_ptr<machine::Spooler> Spooler()
    {
        std::unique_ptr<machine::Spooler> spooler;
        std::string why;
        EXPECT_EQ(machine::OpenSpooler(spooler, why), machine::kSuccess) << why;
        return spooler;
    }
    static std::vector<machine::PrinterInfo> Printers()
    {
        std::vector<machine::PrinterInfo> printers;
        EXPECT_EQ(Spooler()->EnumPrinters(printers), machine::kSuccess) << Spooler()->lastMessage();
        return printers;
    }
    static std::vector<machine::DriverInfo> Drivers()
    {
        std::vector<machine::DriverInfo> drivers;
        Spooler()->EnumPrinterDrivers(drivers);
        return drivers;
    }
    // The run's log, for a failure's message.
    std::string Logs() const
    {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(root_.dir() / "drive_c" / "Users"))
            if (entry.path().extension() == ".log" || entry.path().extension() == ".LOG") {
                std::ifstream in(entry.path(), std::ios::binary);
                text += std::string((std::istreambuf_iterator<char>(in)), {});
            }
        return text;
    }

    TempRoot root_;
    TempDir work_;
    fs::path package_;
    std::unique_ptr<PrivateCupsd> cupsd_;
};

TEST_F(DemoPrinterTest, OnCupsTheInstallLeavesTheNamedDefaultQueueAndTheRemovalNone)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();

    const std::vector<machine::PrinterInfo> printers = Printers();
    ASSERT_EQ(printers.size(), 1u) << Logs();
    EXPECT_EQ(printers[0].printerName, "Korvane_LX-200");
    EXPECT_EQ(printers[0].driverName, kDriver);  // the PPD's make and model
    EXPECT_TRUE(printers[0].attributes & machine::kPrinterAttributeDefault);
    EXPECT_FALSE(printers[0].attributes & machine::kPrinterAttributeShared);

    EXPECT_TRUE(Removed(RunSetup({"/U", "/S"}))) << Logs();
    EXPECT_TRUE(Printers().empty()) << Logs();
    EXPECT_TRUE(Drivers().empty());
}

TEST_F(DemoPrinterTest, OnTheLocalSpoolerThePrinterIsARegistryRecordThatRemovalTakes)
{
    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();
    machine::PrinterInfo printer;
    ASSERT_EQ(Spooler()->GetPrinter(kPrinter, printer), machine::kSuccess) << Logs();
    EXPECT_EQ(printer.driverName, kDriver);
    std::string defaultPrinter;
    Spooler()->GetDefaultPrinter(defaultPrinter);
    EXPECT_EQ(defaultPrinter, kPrinter);
    ASSERT_EQ(Drivers().size(), 1u);
    EXPECT_NE(Drivers()[0].dataFile.find("KVLX200.PPD"), std::string::npos);

    EXPECT_TRUE(Removed(RunSetup({"/U", "/S"}))) << Logs();
    EXPECT_TRUE(Printers().empty());
    EXPECT_TRUE(Drivers().empty());
}

// A root that already holds a printer of another driver under the demo
// printer's name, on a port of its own: the install leaves it as it is and
// makes the demo printer beside it as "Korvane LX-200 (2)", the default;
// the removal takes only the demo printer and leaves the port.
TEST_F(DemoPrinterTest, AnotherDriversPrinterOfTheSameNameAndItsPortOutliveInstallAndRemoval)
{
    {
        std::unique_ptr<machine::Spooler> spooler = Spooler();
        ASSERT_EQ(spooler->AddPrinterDriver({"Other Driver", "", "", "", ""}), machine::kSuccess);
        ASSERT_EQ(spooler->AddPort("IP_127.0.0.5"), machine::kSuccess);
        machine::PrinterInfo other;
        other.printerName = kPrinter;
        other.driverName = "Other Driver";
        other.portName = "IP_127.0.0.5";
        ASSERT_EQ(spooler->AddPrinter(other), machine::kSuccess) << spooler->lastMessage();
    }
    const auto expectOtherAsItWas = [this] {
        machine::PrinterInfo other;
        ASSERT_EQ(Spooler()->GetPrinter(kPrinter, other), machine::kSuccess) << Logs();
        EXPECT_EQ(other.driverName, "Other Driver");
        EXPECT_EQ(other.portName, "IP_127.0.0.5");
        EXPECT_FALSE(other.attributes & machine::kPrinterAttributeDefault);
    };

    ASSERT_EQ(RunSetup({"/S"}), kExitSuccess) << Logs();
    expectOtherAsItWas();
    const std::string ours = std::string(kPrinter) + " (2)";
    machine::PrinterInfo printer;
    ASSERT_EQ(Spooler()->GetPrinter(ours, printer), machine::kSuccess) << Logs();
    EXPECT_EQ(printer.driverName, kDriver);
    std::string defaultPrinter;
    Spooler()->GetDefaultPrinter(defaultPrinter);
    EXPECT_EQ(defaultPrinter, ours);

    EXPECT_TRUE(Removed(RunSetup({"/U", "/S"}))) << Logs();
    expectOtherAsItWas();
    EXPECT_EQ(Printers().size(), 1u);
    std::vector<machine::PortInfo> ports;
    Spooler()->EnumPorts(ports);
    EXPECT_TRUE(std::any_of(ports.begin(), ports.end(),
                            [](const machine::PortInfo& port) { return port.name == "IP_127.0.0.5"; }));
}

// No printer answers at the address given on the command line (a loopback
// address nothing listens on): it gets no port, and the printer prints to
// FILE:.
TEST_F(DemoPrinterTest, ACommandLineAddressNoPrinterAnswersGetsNoPort)
{
    ASSERT_EQ(RunSetup({"/S", "/P127.0.3.254"}), kExitSuccess) << Logs();
    std::vector<machine::PortInfo> ports;
    Spooler()->EnumPorts(ports);
    for (const machine::PortInfo& port : ports)
        EXPECT_NE(port.name, "IP_127.0.3.254");
    machine::PrinterInfo printer;
    ASSERT_EQ(Spooler()->GetPrinter(kPrinter, printer), machine::kSuccess) << Logs();
    EXPECT_EQ(printer.portName, "FILE:");
}

// A cupsd that went away: the printer item fails with CUPS's words in the
// log and leaves neither queue nor driver; the other items stay installed.
TEST_F(DemoPrinterTest, WithoutItsCupsServerThePrinterItemFailsAndMakesNothing)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    cupsd_.reset();
    EXPECT_EQ(RunSetup({"/S"}), kExitItemFailed);
    const std::string log = Logs();
    EXPECT_NE(log.find("cannot be reached"), std::string::npos) << log;
    EXPECT_TRUE(Drivers().empty());
}

// The whole printer: a silent install on CUPS with the simulated network
// printer's address makes the queue on its TCP/IP port, the queue prints
// the test page through jobhook-filter, the sample filter and the colour
// module, and the printer receives it as a framed page of inks; the
// removal takes the queue away again.
TEST_F(DemoPrinterTest, TheInstalledQueuePrintsItsTestPageToTheNetworkPrinterAsInks)
{
    const TempDir network;  // a directory of its own, which the rig opens to cupsd's filter user
    NetworkPrintRig rig(network.dir(), {JOBHOOK_MODULE_DIR, JOBHOOK_CUPS_DIR, NETPRINTER_SIM});
    if (!rig.Start())
        GTEST_SKIP() << "no private cupsd here: " << rig.whyNot();
    const std::string address = rig.printer().address();
    ASSERT_EQ(RunSetup({"/S", "/P" + address}), kExitSuccess) << Logs();
    machine::PrinterInfo printer;
    ASSERT_EQ(Spooler()->GetPrinter(kPrinter, printer), machine::kSuccess) << Logs();
    EXPECT_EQ(printer.portName, "IP_" + address) << Logs();

    ASSERT_EQ(rig.PrintTestPage(kPrinter), machine::kSuccess) << rig.spooler().lastMessage() << rig.errorLog();
    const std::vector<std::string> jobs = rig.printer().jobs(1, 60);
    ASSERT_EQ(jobs.size(), 1u) << rig.errorLog();
    ReceivedPage page;
    ASSERT_TRUE(SplitReceivedPage(jobs[0], page)) << jobs[0];
    EXPECT_EQ(page.head.rfind("%JOBHOOK-SAMPLE 1\nPAGE 1\n", 0), 0u) << page.head;
    EXPECT_EQ(page.raster, "RASTER 64 8 CMYK");
    EXPECT_EQ(page.tail, "ENDPAGE 1 0 0\nEND 1\n");
    ASSERT_EQ(page.inkRows.size(), 8u);
    // The last colour bar is black: black ink alone.
    const std::string& row = page.inkRows[0];
    ASSERT_EQ(row.size(), 4u * 64);
    EXPECT_EQ(row.substr(4 * 63, 4), std::string("\0\0\0\xff", 4));

    ASSERT_TRUE(Removed(RunSetup({"/U", "/S"}))) << Logs();
    EXPECT_TRUE(Printers().empty());
}

}  // namespace

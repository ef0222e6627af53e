// A machine root of its own per test with a small package in C:\pkg, a
// chosen network helper library (the recording one by default), a
// recording UI port, the printer list and the network ports. The spooler
// is the local one unless a test starts a private cupsd (StartCups).
#pragma once

#include "env/install_env.h"
#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/spooler.h"
#include "machine/testing/private_cupsd.h"
#include "machine/testing/temp_root.h"
#include "printers/my_printer.h"
#include "printers/network_printer.h"
#include "registry/registry.h"
#include "ui/testing/recording_ui_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Gives a printer test its surroundings and the means to look at the results. SetUp prepares the
// log, the driver files and the name of the helper's record file; Start then writes the package
// and builds env_, printers_ and network_ in that order, so a test calls Start before it uses
// those three. Added printers, drivers and ports arrive through links_ in journal_, the helper's
// calls are read back from record_, and message boxes are kept by ui_. Tests that want CUPS call
// StartCups before Start.
class PrintersTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\pkg\\setup";
    static constexpr const char* kPortRecords = "Software\\Korvane\\KV Installer\\Port";
    static constexpr const char* kDriver = "Korvane LX-200 Series Driver";

    void SetUp() override
    {
        record_ = root_.dir() / "helper-calls.txt";
        // Set before Start builds anything, so the variable is already there when the helper
        // library comes into use.
        setenv("KORVANE_HELPER_RECORD", record_.c_str(), 1);
        log_ = std::make_unique<CLog>();
        // The demo package's driver files: its INF names the PPD.
        const std::filesystem::path drivers = std::filesystem::path(DEMO_PACKAGE) / "data" / "Drivers" / "win8up_x64";
        std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\Drivers"));
        for (const char* file : {"kvlx200.inf", "KVLX200.PPD"})
            std::filesystem::copy_file(drivers / file, machine::ToHostPath(std::string("C:\\pkg\\Drivers\\") + file));
    }
    void TearDown() override
    {
        // Taken down in the reverse of the order Start builds them: network_ was given printers_
        // and env_, and env_ was given the log.
        network_.reset();
        printers_.reset();
        env_.reset();
        log_.reset();
        unsetenv("KORVANE_HELPER_RECORD");
    }

    static void WriteFile(const std::string& windowsPath, const std::string& text)
    {
        const std::filesystem::path host = machine::ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }

    // Builds the package and the printer objects; `networkInfo` and
    // `messages` are the bodies of NETWORK_PRINTER_INFO and COMMON_MESSAGES.
    void Start(const std::string& networkInfo = {}, const std::string& messages = {},
               const char* networkHelper = RECORDING_HELPER)
    {
        // A test may call Start several times. The objects of the last round go first, so that
        // none of them is alive while the library and the package files are overwritten.
        network_.reset();
        printers_.reset();
        env_.reset();
        std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
        std::filesystem::copy_file(networkHelper, machine::ToHostPath("C:\\pkg\\lib\\net.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        // The text of networkInfo ends the file, so it may hold several lines: "MONITOR_NAME =
        // A\nNET_MUTEX_NAME = B" becomes two entries of NETWORK_PRINTER_INFO.
        WriteFile("C:\\pkg\\setup.dat",
                  "[PROGRAM_INFO]\nMFG=Korvane\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\n"
                  "PROGRAM_NAME=KV Installer\n[OS_DEFINE]\n0X00020602.64=W10\n"
                  "[INSTALLER_FILE_INFO]\nNETWORKMAN_DLL=C:\\pkg\\lib\\net.so\n"
                  "[NETWORK_PRINTER_INFO]\n" + networkInfo + "\n");
        WriteFile("C:\\pkg\\data\\zninst.zni", "[COMMON_MESSAGES]\n" + messages + "\n");
        WriteFile("C:\\pkg\\data\\zninst.cmd", "[X]\n");
        WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nMSG_HELLO=Hello\n");
        env_ = std::make_unique<CInstallEnv>(*log_, ui_);
        ASSERT_TRUE(env_->Initialize(kProgram));
        printers_ = std::make_unique<CMyPrinter>(*env_);
        const auto record = [this](const char* what) {
            return [this, what](const std::string& name) {
                journal_.push_back(what + name);
                return journalWorks_;
            };
        };
        links_.printerAdded = record("printer ");
        links_.driverAdded = record("driver ");
        links_.portAdded = record("port ");
        printers_->SetLinks(links_);
        network_ = std::make_unique<CNetworkPrinter>(*env_, ui_, *printers_);
        // Takes the address of links_, which is declared before network_ and so outlives it.
        network_->SetLinks(&links_);
        network_->LoadCommonMessages();
        network_->LoadNetworkInfo("NETWORK_PRINTER_INFO");
        // Drops what the helper recorded while the objects were built, so HelperCalls begins with
        // the test's own calls.
        std::filesystem::remove(record_);
    }

    // The spooler of the root goes to a private cupsd; false (the test
    // skips) where none can run.
    bool StartCups()
    {
        // Kept in the member even when the start fails, because the skipping test asks it for
        // whyNot().
        cupsd_ = std::make_unique<PrivateCupsd>(cupsDir_.dir() / "cups");
        if (!cupsd_->start())
            return false;
        // Written only once cupsd runs; after a failed start the root still has its local spooler.
        std::ofstream(root_.dir() / "spooler") << "cups " << cupsd_->address() << "\n";
        return true;
    }

    // Opens a new spooler for each call. A failure is reported with EXPECT, since ASSERT cannot be
    // used in a function that returns a value.
    static std::unique_ptr<machine::Spooler> Spooler()
    {
        std::unique_ptr<machine::Spooler> spooler;
        std::string why;
        EXPECT_EQ(machine::OpenSpooler(spooler, why), machine::kSuccess) << why;
        return spooler;
    }
    static std::vector<std::string> PrinterNames()
    {
        std::vector<machine::PrinterInfo> printers;
        Spooler()->EnumPrinters(printers);
        std::vector<std::string> names;
        for (const auto& printer : printers)
            names.push_back(printer.printerName);
        return names;
    }

    // One printer-driver item's record, as the item list hands it over.
    static ItemPrinterRecord Item(int32_t index, const std::string& printerName)
    {
        // The INF path is the copy SetUp made, so the record points to a file that exists under
        // the root.
        ItemPrinterRecord record;
        record.driverName = kDriver;
        record.printerName = printerName;
        record.portName = "LPT1:";
        record.destInfFile = "C:\\pkg\\Drivers\\kvlx200.inf";
        record.shareName = "LX200";
        record.itemIndex = index;
        return record;
    }

    // One entry per line of the record file, in the order written. Without a file the list is
    // empty, which is how a test sees that the helper was not called.
    std::vector<std::string> HelperCalls() const
    {
        std::vector<std::string> calls;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return calls;
    }
    static bool Logged(const std::string& line) { return LogHasEntry("printers_tests", line); }
    static std::string LogText()
    {
        std::ifstream in(machine::ToHostPath(machine::TempDirectory() + "printers_tests.log"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    static std::string Text(const std::string& key, const char* name)
    {
        // GetValue answers 0 on success. Anything else becomes "<missing>", so a test can tell an
        // absent value from an empty one.
        char buffer[4096] = {};
        return CRegistry::GetValue(key.c_str(), name, buffer, HKEY_LOCAL_MACHINE, sizeof buffer) == 0 ? buffer
                                                                                                      : "<missing>";
    }

    // Declared first and so destroyed last, after the objects that work on files below it.
    TempRoot root_;
    TempDir cupsDir_;
    // Stands after cupsDir_, so the server object is destroyed before its directory.
    std::unique_ptr<PrivateCupsd> cupsd_;
    std::filesystem::path record_;
    std::unique_ptr<CLog> log_;
    CRecordingUiPort ui_;
    std::unique_ptr<CInstallEnv> env_;
    CPrinterLinks links_;
    // Holds all three kinds in the order they were reported. Start does not clear it, so entries
    // from an earlier Start in the same test remain.
    std::vector<std::string> journal_;
    bool journalWorks_ = true;  // what the journal slots answer
    std::unique_ptr<CMyPrinter> printers_;
    std::unique_ptr<CNetworkPrinter> network_;
};

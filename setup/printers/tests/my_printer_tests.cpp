/*
 * Exercises the printer list, the parameter texts built from it, and the steps that make, rename,
 * share and connect printers through a spooler. The tests that use printers_ call Start() first,
 * add items made by Item(), run the steps, and then compare the spooler's state, journal_ and the
 * log with what is expected. InstallAndApply holds the step order that several tests share. The
 * CUPS tests run against a private cupsd and are skipped when it cannot be started.
 * SameNamePrintersTest adds printers of another driver to show that they stay untouched.
 */
#include "printers_fixture.h"

#include <algorithm>
#include <iterator>

using machine::PrinterInfo;

TEST_F(PrintersTest, TheListHoldsTenPrintersAndBuildsTheDriverInstallersParameters)
{
    Start();
    // Fills the list to its limit of ten, so the AddPrinter calls that follow find no room.
    for (int i = 0; i < CMyPrinter::kMaxPrinters; ++i)
        printers_->Add(Item(i, "Office " + std::to_string(i)));
    PrinterData extra;
    EXPECT_FALSE(printers_->AddPrinter(&extra));
    EXPECT_FALSE(printers_->AddPrinter(nullptr));
    EXPECT_EQ(printers_->Count(), 10);
    PrinterData record;
    // Valid positions run from 0 to 9, which makes 10 the first one outside.
    EXPECT_FALSE(printers_->GetPrinterData(10, record));
    ASSERT_TRUE(printers_->GetPrinterData(3, record));
    EXPECT_EQ(record.number, 3);

    std::string text;
    ASSERT_TRUE(printers_->GetInstallParam(0, text));
    // Without setPort the text names FILE: as the port; the second half of the test turns it on
    // and gets the record's LPT1: instead.
    EXPECT_EQ(text, "\"C:\\pkg\\Drivers\\kvlx200.inf\" /M\"KV-100\" /V\"VID_1234&PID_0001\" /L\"EN\" "
                    "/N\"Office 0\" /P\"FILE:\"");
    // Cleared first, so nothing of record 3 is carried over into record 1.
    record = {};
    printers_->GetPrinterData(1, record);
    record.isDefault = record.share = true;
    record.setPort = true;
    // GetPrinterData fills a copy, so the changed flags count only once they are put back.
    printers_->PutPrinterData(record);
    // The third argument replaces the language, EN by GR. The default flag adds /D, and sharing
    // adds /S with the share name.
    ASSERT_TRUE(printers_->GetInstallParam(1, text, "GR"));
    EXPECT_EQ(text, "\"C:\\pkg\\Drivers\\kvlx200.inf\" /M\"KV-100\" /V\"VID_1234&PID_0001\" /L\"GR\" "
                    "/N\"Office 1\" /D /S\"LX200\" /P\"LPT1:\"");
    ASSERT_TRUE(printers_->GetUninstallParam(1, text));
    // Removal needs just the INF path and /U, with no model, name or port.
    EXPECT_EQ(text, "\"C:\\pkg\\Drivers\\kvlx200.inf\" /U");
    EXPECT_FALSE(printers_->GetInstallParam(42, text));

    // An empty port name is refused, so the ports keep their values until the next call.
    EXPECT_FALSE(printers_->SetAllPorts("", true));
    ASSERT_TRUE(printers_->SetAllPorts("IP_10.0.0.5", true));
    // Any position would do here; 7 was not touched by the steps above, so its port can only come
    // from SetAllPorts.
    EXPECT_TRUE(printers_->GetPort(7, text));
    EXPECT_EQ(text, "IP_10.0.0.5");
    EXPECT_TRUE(Logged("Set all printer port as IP_10.0.0.5 , 1"));
}

TEST_F(PrintersTest, InstalledPrinterNamesStopAtSixteenKilobytes)
{
    Start();
    for (int i = 0; i < 2; ++i) {
        // Each name takes 9000 characters and a terminator. Two of them need 18002 bytes, more
        // than 16384, while either one alone fits.
        ItemPrinterRecord item = Item(i, std::string(9000, static_cast<char>('a' + i)));
        // MarkPrinterFound is given a driver name, so each item needs one of its own to be told
        // apart.
        item.driverName = "Driver " + std::to_string(i);
        printers_->Add(item);
        printers_->MarkPrinterFound(item.driverName);
    }
    std::string list;
    // A list that does not fit is reported as -1, not cut short.
    EXPECT_EQ(printers_->MyGetInstalledPrinter(list), -1);
    PrinterData record;
    printers_->GetPrinterData(1, record);
    record.printerName = "short";
    printers_->PutPrinterData(record);
    // With "short" in second place the list needs 9001 + 6 = 9007 bytes, and the number of names
    // is returned.
    EXPECT_EQ(printers_->MyGetInstalledPrinter(list), 2);
    // Every name ends with a zero, the last one included, and no extra zero closes the list.
    EXPECT_EQ(list, std::string(9000, 'a') + '\0' + "short" + '\0');
}

TEST_F(PrintersTest, TheDriversDataFileIsTheOneItsInfNames)
{
    // The result joins the INF's own directory with the file name found through the driver's
    // entry.
    EXPECT_EQ(CMyPrinter::DriverDataFile("C:\\pkg\\Drivers\\kvlx200.inf", kDriver), "C:\\pkg\\Drivers\\KVLX200.PPD");
    // A driver name without an entry and an INF that does not exist both give an empty text.
    EXPECT_EQ(CMyPrinter::DriverDataFile("C:\\pkg\\Drivers\\kvlx200.inf", "Another Driver"), "");
    EXPECT_EQ(CMyPrinter::DriverDataFile("C:\\pkg\\Drivers\\missing.inf", kDriver), "");
}

// A semicolon starts a comment only outside quotes, and a section header may
// have blanks inside its brackets, as in the INF files drivers come with.
TEST_F(PrintersTest, TheDataFileIsFoundWhateverTheInfsQuotesAndBlanks)
{
    // The driver name and the data file each hold a semicolon inside quotes, and the model line
    // ends with a real comment. The quoted section name has to lead to the header with blanks
    // inside its brackets.
    WriteFile("C:\\pkg\\Odd\\odd.inf",
              "[Models]\r\n"
              "\"Korvane LX-200; PostScript\" = \"PS SECTION\", USBPRINT\\KorvaneLX-200 ; the PS model\r\n"
              "[ PS SECTION ]\r\n"
              "DataFile = \"KVPS;1.PPD\"\r\n");
    EXPECT_EQ(CMyPrinter::DriverDataFile("C:\\pkg\\Odd\\odd.inf", "Korvane LX-200; PostScript"),
              "C:\\pkg\\Odd\\KVPS;1.PPD");
    // The part before the semicolon is no driver name of its own; it would match if the quoted
    // text were cut there.
    EXPECT_EQ(CMyPrinter::DriverDataFile("C:\\pkg\\Odd\\odd.inf", "Korvane LX-200"), "");
}

// The item installed under the driver name is found by its item, then the
// settings of the run are applied in the order of an installation: the
// default and the share first, the name last, the default again by name.
static void InstallAndApply(CMyPrinter& printers)
{
    // A failing ASSERT leaves only this function. The calling test goes on, with none of the
    // settings applied.
    ASSERT_TRUE(printers.PrinterItemInstalled(4));
    printers.ApplyDefault(false);
    printers.ApplyShares();
    printers.ApplyPorts();
    printers.ApplyNames();
    printers.ApplyDefault(true);
}

TEST_F(PrintersTest, AnInstalledItemsPrinterIsMadeAndGetsItsNameShareDefaultAndPort)
{
    Start();
    ItemPrinterRecord item = Item(4, "Office KV");
    // The three flags ask for the default, the share and the item's own port, so each Apply step
    // has something to do.
    item.defaultPrinter = item.sharePrinter = item.portKnown = true;
    printers_->Add(item);
    InstallAndApply(*printers_);

    PrinterInfo printer;
    // Looked up by the final name, which shows that the rename reached the spooler.
    ASSERT_EQ(Spooler()->GetPrinter("Office KV", printer), machine::kSuccess);
    EXPECT_EQ(printer.driverName, kDriver);
    EXPECT_EQ(printer.portName, "LPT1:");
    EXPECT_EQ(printer.shareName, "LX200");
    EXPECT_TRUE(printer.attributes & machine::kPrinterAttributeShared);
    std::string defaultPrinter;
    Spooler()->GetDefaultPrinter(defaultPrinter);
    EXPECT_EQ(defaultPrinter, "Office KV");
    // One entry proves that the printer was renamed and that none was left behind under the driver
    // name.
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Office KV"});
    // Journaled before each change: removal finds the printer by either name.
    EXPECT_EQ(journal_, (std::vector<std::string>{"driver " + std::string(kDriver), "printer " + std::string(kDriver),
                                                  "printer Office KV"}));
    std::vector<machine::DriverInfo> drivers;
    Spooler()->EnumPrinterDrivers(drivers);
    ASSERT_EQ(drivers.size(), 1u);
    // The spooler's driver carries the data file that the INF names, with its full path.
    EXPECT_EQ(drivers[0].dataFile, "C:\\pkg\\Drivers\\KVLX200.PPD");

    // A second run (a repair) finds the renamed printer and adds nothing.
    journal_.clear();
    // Succeeds although no printer has the driver's name any more, since the item's own name is
    // found.
    EXPECT_TRUE(printers_->PrinterItemInstalled(4));
    printers_->ApplyNames();
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Office KV"});
}

// The spooler opened for the first printer serves every later step: a
// setting that changes under the run, here to one that names no spooler,
// is not read again.
TEST_F(PrintersTest, OneSpoolerServesTheWholeRun)
{
    Start();
    printers_->Add(Item(4, "Office KV"));
    ASSERT_TRUE(printers_->PrinterItemInstalled(4));
    // A second opening would read this name, fail and log "Open spooler fail", which the check
    // below looks for.
    std::ofstream(root_.dir() / "spooler") << "elsewhere\n";
    printers_->ApplyNames();
    std::string list;
    EXPECT_EQ(printers_->MyGetPrinterInPC(list), 1);
    EXPECT_EQ(LogText().find("Open spooler fail"), std::string::npos) << LogText();
    // The setting is taken away again before PrinterNames() looks at the result.
    std::filesystem::remove(root_.dir() / "spooler");
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Office KV"});
}

TEST_F(PrintersTest, PrinterNamesTheSpoolerRefusesCreateNothing)
{
    Start();
    ItemPrinterRecord item = Item(0, "Office KV");
    // The printer is first made under its driver name, so a refused driver name fails the whole
    // item, however good the printer name is.
    item.driverName = "KV #1";
    printers_->Add(item);
    EXPECT_FALSE(printers_->PrinterItemInstalled(0));
    EXPECT_TRUE(Logged("The printer name \"KV #1\" is refused by the spooler"));
    EXPECT_TRUE(PrinterNames().empty());
    // The refusal comes before any journal entry, for the driver as well as the printer.
    EXPECT_TRUE(journal_.empty());

    // Here the driver name is accepted and only the later rename is refused, so the printer stays
    // under the driver's name.
    printers_->Add(Item(1, "Bad 'name'"));
    ASSERT_TRUE(printers_->PrinterItemInstalled(1));
    printers_->ApplyNames();
    EXPECT_TRUE(Logged("The printer name \"Bad 'name'\" is refused by the spooler"));
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{kDriver});
}

// A printer or driver whose journal entry cannot be written is not made,
// so nothing stays that a removal would not find.
TEST_F(PrintersTest, WhatCannotBeJournaledIsNotMade)
{
    Start();
    printers_->Add(Item(2, "Office KV"));
    // Makes the fixture's journal refuse entries from here on.
    journalWorks_ = false;
    EXPECT_FALSE(printers_->PrinterItemInstalled(2));
    EXPECT_TRUE(PrinterNames().empty());
    std::vector<machine::DriverInfo> drivers;
    Spooler()->EnumPrinterDrivers(drivers);
    // The driver is missing too: its entry is asked for before it is added, and the failure ends
    // the item there.
    EXPECT_TRUE(drivers.empty());
    EXPECT_TRUE(Logged("Add printer driver " + std::string(kDriver) + " fail: it cannot be recorded"));
}

TEST_F(PrintersTest, PortListsLeaveOutSerialPortsInAnyCase)
{
    Start();
    ASSERT_EQ(Spooler()->AddPort("IP_10.0.0.7"), machine::kSuccess);
    std::string list;
    int count = 0;
    ASSERT_TRUE(printers_->GetPortList(list, count));
    EXPECT_EQ(list.find("COM"), std::string::npos);
    // The terminator is part of the search, so LPT1: has to end its entry and cannot be the start
    // of a longer name.
    EXPECT_NE(list.find(std::string("LPT1:") + '\0'), std::string::npos);
    EXPECT_NE(list.find(std::string("IP_10.0.0.7") + '\0'), std::string::npos);
    // The count has to agree with the text, which holds one terminator for each port.
    EXPECT_EQ(count, static_cast<int>(std::count(list.begin(), list.end(), '\0')));
    // Port names are compared without regard to case.
    EXPECT_TRUE(printers_->PortExists("ip_10.0.0.7"));
    EXPECT_FALSE(printers_->PortExists("IP_10.0.0.8"));
}

// The demo package's driver on CUPS: a queue whose PPD is the driver's
// data file, renamed by the run with every setting kept.
TEST_F(PrintersTest, OnCupsTheItemsPrinterIsAQueueWithTheDriversPpdRenamedWithItsSettings)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    Start();
    ItemPrinterRecord item = Item(4, "Office KV");
    item.defaultPrinter = item.sharePrinter = item.portKnown = true;
    // Names a TCP/IP port in place of the LPT1: that the item has in the simpler test.
    item.portName = "IP_127.0.0.1";
    printers_->Add(item);
    InstallAndApply(*printers_);

    EXPECT_TRUE(Logged("The printer Korvane LX-200 Series Driver is named Korvane_LX-200_Series_Driver by the spooler"));
    // A CUPS queue name cannot hold blanks, so "Office KV" becomes "Office_KV". The lookup below
    // still takes the name with the blank.
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Office_KV"});
    PrinterInfo printer;
    ASSERT_EQ(Spooler()->GetPrinter("Office KV", printer), machine::kSuccess);
    EXPECT_EQ(printer.portName, "IP_127.0.0.1");
    EXPECT_TRUE(printer.attributes & machine::kPrinterAttributeShared);
    // Share, default and port were set before ApplyNames ran, so finding them here shows that the
    // rename carried them over.
    EXPECT_TRUE(printer.attributes & machine::kPrinterAttributeDefault);
    // The queue reports the make and model of the package's PPD (a raw
    // queue has none of its own).
    EXPECT_EQ(printer.driverName, "Korvane LX-200 Series Driver");
}

TEST_F(PrintersTest, ACupsServerThatIsAwayFailsTheItemWithItsWordsAndMakesNothing)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    // Started first and then stopped, so the steps below meet a server that no longer answers.
    cupsd_.reset();  // stopped
    Start();
    printers_->Add(Item(0, "Office KV"));
    EXPECT_FALSE(printers_->PrinterItemInstalled(0));
    EXPECT_NE(LogText().find("cannot be reached"), std::string::npos) << LogText();
    // The later steps fail as well, each with its own return value, instead of passing over the
    // missing server.
    EXPECT_FALSE(printers_->SetPrinterName(kDriver, "Other"));
    EXPECT_FALSE(printers_->SetDefaultPrinter("Other"));
    EXPECT_TRUE(Logged("Set Default Printer (Other) fail"));
}

TEST_F(PrintersTest, WithTwoDefaultPrintersTheLaterOneBecomesTheDefault)
{
    Start();
    for (int i = 0; i < 2; ++i) {
        ItemPrinterRecord item = Item(i, "Office " + std::to_string(i));
        // Different driver names give two printers; with a shared one the second item would find
        // the first item's printer.
        item.driverName = "KV Driver " + std::to_string(i);
        item.defaultPrinter = true;
        printers_->Add(item);
        ASSERT_TRUE(printers_->PrinterItemInstalled(i));
    }
    printers_->ApplyNames();
    // The defaults are applied in list order, so the last one set stays in force.
    ASSERT_TRUE(printers_->ApplyDefault(true));
    std::string name;
    ASSERT_TRUE(printers_->MyGetDefaultPrinter(name));
    EXPECT_EQ(name, "Office 1");
    // Reads the list, whereas MyGetDefaultPrinter asks the spooler, which is why the two names
    // differ.
    EXPECT_EQ(printers_->GetDefaultPrinterName(), "Office 0");  // the list's first default
    // The second argument is the printer to leave out of the check. "office 1" is in use beside
    // "Office 0", but "Office 1" is not in use beside itself, whatever the case.
    EXPECT_TRUE(printers_->IsPrinterNameUsed("office 1", "Office 0"));
    EXPECT_FALSE(printers_->IsPrinterNameUsed("Office 1", "OFFICE 1"));
    EXPECT_TRUE(printers_->SetPrinterName("Office 1", "OFFICE 1"));  // the same name: nothing to do
    printers_->RememberStartDefault();
    // RememberStartDefault keeps the default in force when it is called, here the spooler's
    // "Office 1".
    EXPECT_EQ(printers_->StartDefaultPrinter(), "Office 1");
}

TEST_F(PrintersTest, TheDriverSourcePathKeepsTheSystemsValueOfTheFirstChangeOnly)
{
    Start();
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
    // Stands for the value the system had before the first change.
    CRegistry::SetValue(key.c_str(), "SourcePath", "D:\\I386", HKEY_LOCAL_MACHINE);
    ASSERT_EQ(printers_->SetSourcePath("C:\\Drivers\\One"), 0u);
    ASSERT_EQ(printers_->SetSourcePath("C:\\Drivers\\Two"), 0u);
    // Each change saves the value it replaces, so the second one leaves the first path here. Paths
    // are stored in upper case.
    EXPECT_EQ(Text(key, "SourcePath_ORG"), "C:\\DRIVERS\\ONE");  // the system's own value is gone
    // An empty path is refused and changes neither value, as the restore below shows.
    EXPECT_EQ(printers_->SetSourcePath(""), machine::kInvalidParameter);
    EXPECT_EQ(printers_->RestoreSourcePath(), 0u);
    EXPECT_EQ(Text(key, "SourcePath"), "C:\\DRIVERS\\ONE");
    // Restoring puts the saved value back and removes the entry that held it.
    EXPECT_EQ(Text(key, "SourcePath_ORG"), "<missing>");
}

TEST_F(PrintersTest, AnInfIsSignedWhenTheCatalogItNamesLiesBesideIt)
{
    Start();
    // The comment after the catalog's name has to be dropped, or the file looked for would not be
    // kv.cat.
    WriteFile("C:\\pkg\\Signed\\kv.inf", "[Version]\nClass=Printer\nCatalogFile = kv.cat ; signed\n");
    // Naming a catalog is not enough while the file is absent.
    EXPECT_FALSE(printers_->IsInfSigned("C:\\pkg\\Signed\\kv.inf"));
    // The content is plain text, so what counts here is that the file is there.
    WriteFile("C:\\pkg\\Signed\\kv.cat", "catalog");
    EXPECT_TRUE(printers_->IsInfSigned("C:\\pkg\\Signed\\kv.inf"));
    EXPECT_FALSE(printers_->IsInfSigned("C:\\pkg\\Drivers\\kvlx200.inf"));
    EXPECT_FALSE(printers_->IsInfSigned("C:\\pkg\\missing.inf"));
    EXPECT_TRUE(Logged("[C:\\pkg\\Signed\\kv.inf] inf is signed"));
}

// A printer that has one of the product's names but another driver is
// someone else's: it keeps its name, driver, port and share, never becomes
// the default, and the journal never names it; the product's printer is
// made and named beside it under the next free copy name.
class SameNamePrintersTest : public PrintersTest {
protected:
    // Another maker's driver, whose PPD (for CUPS) names it.
    void AddOtherDriver()
    {
        std::ifstream in(machine::ToHostPath("C:\\pkg\\Drivers\\KVLX200.PPD"), std::ios::binary);
        std::string ppd((std::istreambuf_iterator<char>(in)), {});
        for (const char* line : {"*ModelName: \"Korvane LX-200 Series\"", "*NickName: \"Korvane LX-200 Series Driver\""}) {
            // The key is the text up to and including the first blank, so the line *ModelName:
            // "Korvane LX-200 Series" becomes *ModelName: "Other Driver".
            const std::string key = std::string(line).substr(0, std::string(line).find(' ') + 1);
            // Both lines have to be in the package's PPD word for word; if find fails, replace
            // throws std::out_of_range.
            ppd.replace(ppd.find(line), std::string(line).size(), key + "\"Other Driver\"");
        }
        WriteFile("C:\\pkg\\Drivers\\other.ppd", ppd);
        ASSERT_EQ(Spooler()->AddPrinterDriver({"Other Driver", "", "", "C:\\pkg\\Drivers\\other.ppd", ""}),
                  machine::kSuccess);
    }
    static void AddOtherPrinter(const std::string& name)
    {
        PrinterInfo other;
        other.printerName = name;
        other.driverName = "Other Driver";
        // A port that differs from the one our items use, so a mix-up would show. The callers add
        // it to the spooler first.
        other.portName = "IP_127.0.0.9";
        ASSERT_EQ(Spooler()->AddPrinter(other), machine::kSuccess) << Spooler()->lastMessage();
    }
    static void ExpectOtherPrinterAsItWas(const std::string& name)
    {
        PrinterInfo other;
        ASSERT_EQ(Spooler()->GetPrinter(name, other), machine::kSuccess) << name;
        EXPECT_EQ(other.driverName, "Other Driver");
        EXPECT_EQ(other.portName, "IP_127.0.0.9");
        // Our item asks for both the share and the default, so either bit here would mean it was
        // set on the wrong printer.
        EXPECT_FALSE(other.attributes & (machine::kPrinterAttributeShared | machine::kPrinterAttributeDefault));
    }
    void OthersPrintersOfTheSameNameStayAsTheyAre();
};

void SameNamePrintersTest::OthersPrintersOfTheSameNameStayAsTheyAre()
{
    const std::string driver = kDriver;
    // The cases cover a taken driver name, a taken printer name, and both. In the first, our
    // printer is made as the driver name with " (2)" and then gets the free "Office KV"; in the
    // second, it is made under the driver name and becomes "Office KV (2)". The journal lists both
    // names in that order.
    const struct {
        std::vector<std::string> others;
        std::string ours;
        std::vector<std::string> journaled;
    } cases[] = {
        {{driver}, "Office KV", {"printer " + driver + " (2)", "printer Office KV"}},
        {{"Office KV"}, "Office KV (2)", {"printer " + driver, "printer Office KV (2)"}},
        {{driver, "Office KV"}, "Office KV (2)", {"printer " + driver + " (2)", "printer Office KV (2)"}},
    };
    std::unique_ptr<machine::Spooler> spooler = Spooler();
    for (const char* port : {"IP_127.0.0.1", "IP_127.0.0.9"})
        ASSERT_EQ(spooler->AddPort(port), machine::kSuccess);
    AddOtherDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ours + " beside " + c.others.back());
        std::vector<PrinterInfo> existing;
        // Clears away what the previous case left, so each case starts with just its own printers.
        // The deletion walks a copied list, which it cannot disturb.
        spooler->EnumPrinters(existing);
        for (const PrinterInfo& printer : existing)
            ASSERT_EQ(spooler->DeletePrinter(printer.printerName), machine::kSuccess);
        for (const std::string& name : c.others)
            AddOtherPrinter(name);
        // The same item number 4 is added for every case, so the old entry has to go first.
        printers_->ClearPrinters();
        ItemPrinterRecord item = Item(4, "Office KV");
        item.defaultPrinter = item.sharePrinter = item.portKnown = true;
        item.portName = "IP_127.0.0.1";
        printers_->Add(item);
        // Cleared after the setup, so only this case's entries are compared.
        journal_.clear();
        InstallAndApply(*printers_);

        for (const std::string& name : c.others)
            ExpectOtherPrinterAsItWas(name);
        PrinterInfo ours;
        ASSERT_EQ(spooler->GetPrinter(c.ours, ours), machine::kSuccess) << c.ours;
        EXPECT_EQ(ours.driverName, driver);
        EXPECT_EQ(ours.portName, "IP_127.0.0.1");
        EXPECT_TRUE(ours.attributes & machine::kPrinterAttributeShared);
        std::string defaultPrinter;
        spooler->GetDefaultPrinter(defaultPrinter);
        // SystemName gives the name as the spooler keeps it, so the same check works on CUPS,
        // where blanks are replaced.
        EXPECT_EQ(defaultPrinter, spooler->SystemName(c.ours));
        std::vector<std::string> printersJournaled;
        // Driver entries are left out, so a case need not say whether the driver was already
        // there.
        std::copy_if(journal_.begin(), journal_.end(), std::back_inserter(printersJournaled),
                     [](const std::string& entry) { return entry.rfind("printer ", 0) == 0; });
        EXPECT_EQ(printersJournaled, c.journaled);
        PrinterData record;
        // The position in the list is 0, although the item's number is 4.
        printers_->GetPrinterData(0, record);
        EXPECT_EQ(record.printerName, c.ours);  // the name it got
    }
}

TEST_F(SameNamePrintersTest, AnotherDriversPrinterOfTheSameNameStaysAndOursIsMadeBeside)
{
    Start();
    OthersPrintersOfTheSameNameStayAsTheyAre();
    // The message for the name the printer is made under and the one for its final name come from
    // different steps, so both are looked for.
    EXPECT_TRUE(Logged("The printer Korvane LX-200 Series Driver has another driver and is left as it is; "
                       "this printer is made as Korvane LX-200 Series Driver (2)"));
    EXPECT_TRUE(Logged("The printer name Office KV is another printer's, which is left as it is; "
                       "this printer is named Office KV (2)"));
}

TEST_F(SameNamePrintersTest, OnCupsAnotherDriversQueueOfTheSameNameStaysAndOursIsMadeBeside)
{
    if (!StartCups())
        GTEST_SKIP() << "no private cupsd here: " << cupsd_->whyNot();
    Start();
    // Runs the same three cases as the test above, this time with real queues, whose driver is
    // told by the PPD that AddOtherDriver writes.
    OthersPrintersOfTheSameNameStayAsTheyAre();
}

// The single operations refuse another driver's printer, and a rename to a
// name another printer has is refused before it is journaled.
TEST_F(SameNamePrintersTest, OnlyTheInstallationsOwnPrintersAreChanged)
{
    Start();
    ASSERT_EQ(Spooler()->AddPort("IP_127.0.0.9"), machine::kSuccess);
    AddOtherDriver();
    AddOtherPrinter("Front Desk");
    printers_->Add(Item(0, "Office KV"));
    ASSERT_TRUE(printers_->PrinterItemInstalled(0));
    // Drops the entries of the installation itself, so the empty journal below speaks for the
    // refused calls alone.
    journal_.clear();

    // The first three calls name a printer of the other driver, and the driver alone decides,
    // whatever is to be changed.
    EXPECT_FALSE(printers_->SetPrinterName("Front Desk", "Lobby"));
    EXPECT_FALSE(printers_->SharePrinter("Front Desk", "DESK"));
    EXPECT_FALSE(printers_->SetPrinterPort("Front Desk", "LPT1:"));
    // Here the printer is ours but the new name is taken. A single rename is refused, where the
    // installation would have picked a name with " (2)".
    EXPECT_FALSE(printers_->SetPrinterName(kDriver, "Front Desk"));
    EXPECT_TRUE(Logged("The printer Front Desk has the driver Other Driver, not this installation's: "
                       "it is left as it is"));
    EXPECT_TRUE(Logged("The printer name Front Desk is another printer's: " + std::string(kDriver) +
                       " keeps its name"));
    EXPECT_TRUE(journal_.empty());
    ExpectOtherPrinterAsItWas("Front Desk");
    // Our printer and "Front Desk" remain, with nothing made or lost by the refused calls.
    EXPECT_EQ(PrinterNames().size(), 2u);
}

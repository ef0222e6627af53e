// The port and naming pages against a real search and a real spooler: the
// network printer list finds netprinter-sim on a loopback address through
// the package's network helpers, a search that finds nothing says so, the
// new-port page refuses addresses that are not four numbers of 0..255, and
// the naming pages rename, share and choose the default printer on the
// machine's local spooler.
#include "wizard_fixture.h"

#include "app/install_run.h"
#include "items/item.h"
#include "records/install_records.h"
#include "registry/registry.h"
#include "machine/errors.h"
#include "machine/spooler.h"
#include "printers/my_printer.h"
#include "printers/network_printer.h"
#include "printers/printer_search.h"
#include "sim_process.h"
#include "wizard/pages/printer_browser.h"
#include "wizard/pages/search_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <optional>

namespace {

const char* const kConfigure = R"([INSTALL_START_INFO]
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.END

[DLG_COMMON]
CAPTION = KV Setup

[COMMON_MESSAGES]
FIXED_IP_ERROR = No printer can have the address %s.

[PAGE.PORT]
FIXED_NEXT     = FIXED.NEXT
FIXED_CTL_LIST = FIXED.LIST
FIXED_UPDATE   = FIXED.UPDATE

[SELECT_NET_PRINTER.LIST]
BASE_ON = PAGE.PORT

[SELECT_NET_PRINTER1.KIND]
BASE_ON                  = PAGE.PORT
FIXED_RADIO_TCPIP        = FIXED.RADIO
FIXED_NOT_FOUND_PORT_MSG = No printer was found

[SELECT_NET_PRINTER1.ALL]
BASE_ON                  = PAGE.PORT
FIXED_RADIO_TCPIP        = FIXED.RADIO
FIXED_RADIO_UNC          = FIXED.RADIO
FIXED_RADIO_ADDPORT      = FIXED.RADIO
FIXED_STATIC_UNC         = FIXED.UNC
FIXED_EDIT_UNCNAME       = FIXED.EDIT
FIXED_BTN_UNCBROWSE      = FIXED.BROWSE
FIXED_EDIT_IP            = FIXED.EDIT
FIXED_EDIT_PORTNAME      = FIXED.EDIT

[SET_IP.ADDRESS]
BASE_ON                 = PAGE.PORT
FIXED_EDIT_MACADDR      = FIXED.EDIT
FIXED_IPADDRESS         = FIXED.EDIT
FIXED_SUBNET            = FIXED.EDIT
FIXED_GATEWAY           = FIXED.EDIT
FIXED_BTN_SETIP         = FIXED.SETIP
FIXED_SETIP_CONFIRM_MSG = Give the printer %s?
FIXED_SETIP_SUCCESS_MSG = The printer took its new address.
FIXED_SETIP_FAIL_MSG    = The printer kept its address.

[ADD_TCPIP_PORT.NEW]
BASE_ON             = PAGE.PORT
FIXED_EDIT_IP       = FIXED.EDIT
FIXED_EDIT_PORTNAME = FIXED.EDIT

[SET_PRINTER.NAMES]
FIXED_NEXT               = FIXED.NEXT
FIXED_CTL_LIST           = FIXED.LIST
FIXED_INSTALL_SERVER     = FIXED.RADIO
STR_WARNING_SAME_PRINTER = That name is taken

[SET_PRINTER1.NAME]
FIXED_NEXT              = FIXED.NEXT
FIXED_EDIT_SETDEFAULT   = FIXED.EDIT
FIXED_STATIC_SETDEFAULT = FIXED.RADIO
FIXED_RADIO_0           = FIXED.RADIO
FIXED_RADIO_1           = FIXED.RADIO
FIXED_MSG_SAMEPRINTER   = That name is taken

[NORMAL.END]

[FIXED.NEXT]
NAME       = Next
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.END

[FIXED.LIST]
COLUMN_NAME_0 = Printer
COLUMN_NAME_1 = Address

[FIXED.UPDATE]
NAME = Update

[FIXED.RADIO]
NAME = Choice

[FIXED.EDIT]

[FIXED.UNC]
NAME = Shared printer

[FIXED.BROWSE]
NAME = Browse...

[FIXED.SETIP]
NAME = Set Configure
)";

class PrinterPagesTest : public WizardTest {
protected:
    static constexpr const char* kDriver = "Korvane LX-200 Series Driver";

    void TearDown() override
    {
        search_.reset();  // waits for a search still running
        // The pages use the run's objects, and those use the environment:
        // the wizard goes first, the environment last.
        port_.SetTarget(nullptr);
        qtPort_.reset();
        wizard_.reset();
        run_.reset();
        records_.reset();
        items_.reset();
        network_.reset();
        printers_.reset();
        WizardTest::TearDown();
    }

    // The package with the network helpers, and the printer objects the
    // pages work on.
    void StartPrinters(const std::string& moreConfigure = {}, const std::string& options = {})
    {
        std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
        for (const auto& [from, to] : {std::pair{NETWORK_HELPER, "net.so"}, std::pair{SETIP_HELPER, "setip.so"}})
            std::filesystem::copy_file(from, machine::ToHostPath(std::string("C:\\pkg\\lib\\") + to),
                                       std::filesystem::copy_options::overwrite_existing);
        Start(kConfigure + moreConfigure, options, {},
              "[INSTALLER_FILE_INFO]\nNETWORKMAN_DLL=C:\\pkg\\lib\\net.so\nSETIP_DLL=C:\\pkg\\lib\\setip.so\n"
              "[NETWORK_PRINTER_INFO]\n"
              "[ITEM_INFO]\nPRINTER.A=1\nPRINTER.B=1\n"
              "[PRINTER.A]\nDISPLAY_NAME=LX-200 A\nINST_CMD=C:\\pkg\\lib\\net.so\n"
              "[PRINTER.B]\nDISPLAY_NAME=LX-200 B\nINST_CMD=C:\\pkg\\lib\\net.so\n");
        printers_ = std::make_unique<CMyPrinter>(*env_);
        network_ = std::make_unique<CNetworkPrinter>(*env_, port_, *printers_);
        network_->LoadCommonMessages();
        network_->LoadNetworkInfo("NETWORK_PRINTER_INFO");
        search_ = std::make_unique<CPrinterSearch>(*env_, *network_);
        wizard_->Context().printers = printers_.get();
        wizard_->Context().network = network_.get();
        wizard_->Context().printerSearch = search_.get();
    }

    // The package's items and an installation run over them, for the pages
    // that write the items' records; PRINTER.A and PRINTER.B are the items
    // of the first two printers InstallPrinter makes.
    void StartItems()
    {
        items_ = std::make_unique<CItem>(*env_);
        ASSERT_TRUE(items_->LoadItems());
        ASSERT_EQ(items_->GetItemCount(), 2);
        records_ = std::make_unique<CInstallRecords>(*env_, CItemQueries{}, CRecordsActions{});
        run_ = std::make_unique<CInstallRun>(*env_, *items_, *records_, *commands_, *printers_);
        wizard_->Context().installRun = run_.get();
    }

    std::optional<uint32_t> ItemRecordNumber(const char* item, const char* name) const
    {
        const std::string key = env_->RegistryKeys().installing + "\\Items\\" + item;
        uint32_t value = 0;
        if (CRegistry::GetValue(key.c_str(), name, &value, HKEY_LOCAL_MACHINE, sizeof value) != 0)
            return std::nullopt;
        return value;
    }

    // The addresses the network helpers search; no DNS-SD.
    void SearchAt(const std::string& lines)
    {
        std::ofstream(root_.dir() / "network-search") << lines << "timeout-ms 500\ndns-sd off\n";
    }

    // Waits until the page's search result has arrived.
    bool WaitForResult()
    {
        auto* page = dynamic_cast<CSearchPage*>(Current());
        for (int i = 0; i < 3000 && page && page->IsWaiting(); ++i)
            QTest::qWait(10);
        ProcessEvents();
        return page && !page->IsWaiting();
    }

    // Answers the next system message box with OK; its text once shown.
    static std::shared_ptr<std::string> AnswerSystemBox()
    {
        auto text = std::make_shared<std::string>("<not shown>");
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [text, poll]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(5, *poll);
                return;
            }
            *text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        };
        QTimer::singleShot(0, *poll);
        return text;
    }

    // Answers the next `count` system message boxes with OK, one after
    // the other; their texts as they are shown.
    static std::shared_ptr<std::vector<std::string>> AnswerSystemBoxes(int count)
    {
        auto texts = std::make_shared<std::vector<std::string>>();
        auto answered = std::make_shared<QPointer<QMessageBox>>();
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [texts, answered, poll, count]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == answered->data()) {
                QTimer::singleShot(5, *poll);
                return;
            }
            texts->push_back(box->text().toStdString());
            *answered = box;
            box->button(QMessageBox::Ok)->click();
            if (static_cast<int>(texts->size()) < count)
                QTimer::singleShot(5, *poll);
        };
        QTimer::singleShot(0, *poll);
        return texts;
    }

    static std::vector<std::pair<std::string, std::string>> Rows(QTreeWidget* list)
    {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
        return rows;
    }

    static std::unique_ptr<machine::Spooler> Spooler()
    {
        std::unique_ptr<machine::Spooler> spooler;
        std::string why;
        EXPECT_EQ(machine::OpenSpooler(spooler, why), machine::kSuccess) << why;
        return spooler;
    }

    // A printer of the run on the local spooler, installed under the
    // driver's name and found, as after its driver installation.
    void InstallPrinter(const std::string& systemName, const std::string& shareName)
    {
        std::unique_ptr<machine::Spooler> spooler = Spooler();
        machine::DriverInfo driver;
        driver.name = kDriver;
        spooler->AddPrinterDriver(driver);
        spooler->AddPort("LPT1:");
        machine::PrinterInfo info;
        info.printerName = systemName;
        info.driverName = kDriver;
        info.portName = "LPT1:";
        ASSERT_EQ(spooler->AddPrinter(info), machine::kSuccess) << spooler->lastMessage();
        ItemPrinterRecord item;
        item.driverName = kDriver;
        item.printerName = systemName;
        item.portName = "LPT1:";
        item.shareName = shareName;
        item.itemIndex = printers_->Count();
        printers_->Add(item);
        ASSERT_TRUE(printers_->PrinterItemInstalled(item.itemIndex));
    }

    std::unique_ptr<CMyPrinter> printers_;
    std::unique_ptr<CNetworkPrinter> network_;
    std::unique_ptr<CPrinterSearch> search_;
    std::unique_ptr<CItem> items_;
    std::unique_ptr<CInstallRecords> records_;
    std::unique_ptr<CInstallRun> run_;
};

TEST_F(PrinterPagesTest, TheNetworkListFindsTheSimulatedPrinterAndMakesItsPort)
{
    SimulatedPrinter sim(NETPRINTER_SIM, root_.dir() / "jobs", {"--name", "LX-200 Office"});
    ASSERT_TRUE(sim.running()) << sim.whyNot();
    StartPrinters();
    SearchAt("address " + sim.address() + "\nraw-port " + std::to_string(sim.rawPort()) + "\ninfo-port " +
             std::to_string(sim.infoPort()) + "\n");

    ASSERT_TRUE(Run("CT_OPEN_DLG", "SELECT_NET_PRINTER.LIST"));
    ASSERT_EQ(CurrentSection(), "SELECT_NET_PRINTER.LIST");
    ASSERT_TRUE(WaitForResult());
    auto* list = Control<QTreeWidget>("1031");
    ASSERT_EQ(Rows(list), (std::vector<std::pair<std::string, std::string>>{{"LX-200 Office", sim.address()}}));
    EXPECT_EQ(list->headerItem()->text(1), "Address");

    QWidget* next = Control("1004");
    EXPECT_FALSE(next->isEnabled());
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(next->isEnabled());
    Click(next);
    EXPECT_EQ(env_->Paths().port, "IP_" + sim.address());
    EXPECT_EQ(CurrentSection(), "NORMAL.END");
    // The result stays: the kind page shows it without searching again.
    EXPECT_TRUE(search_->MatchedNetwork());
}

TEST_F(PrinterPagesTest, ASearchThatFindsNothingShowsTheNotFoundRow)
{
    StartPrinters();
    SearchAt("");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SELECT_NET_PRINTER1.KIND"));
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(Rows(Control<QTreeWidget>("1031")),
              (std::vector<std::pair<std::string, std::string>>{{"KV Installer", "No printer was found"}}));
    EXPECT_FALSE(Control("1004")->isEnabled());
    EXPECT_TRUE(Current()->isEnabled());
}

TEST_F(PrinterPagesTest, LeavingAWaitingPageStopsTheWaitAndDropsTheLateResult)
{
    SimulatedPrinter sim(NETPRINTER_SIM, root_.dir() / "jobs", {"--answer", "hang", "--name", "Late"});
    ASSERT_TRUE(sim.running()) << sim.whyNot();
    StartPrinters();
    SearchAt("address " + sim.address() + "\nraw-port " + std::to_string(sim.rawPort()) + "\ninfo-port " +
             std::to_string(sim.infoPort()) + "\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SELECT_NET_PRINTER1.KIND"));
    auto* page = dynamic_cast<CSearchPage*>(Current());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsWaiting());
    EXPECT_FALSE(page->isEnabled());
    auto* list = Control<QTreeWidget>("1031");

    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.END"));
    EXPECT_FALSE(page->IsWaiting());
    for (int i = 0; i < 3000 && search_->Running(); ++i)
        QTest::qWait(10);
    ProcessEvents();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(CurrentSection(), "NORMAL.END");
}

// Entering a page raises the wizard; the searching window is a dialog of
// the wizard's window, so window managers keep it in front, and it sits
// over the wizard's middle where no window manager places it.
TEST_F(PrinterPagesTest, TheSearchingWindowIsADialogOfTheWizardOverItsMiddle)
{
    SimulatedPrinter sim(NETPRINTER_SIM, root_.dir() / "jobs", {"--answer", "hang", "--name", "Late"});
    ASSERT_TRUE(sim.running()) << sim.whyNot();
    StartPrinters("[SELECT_NET_PRINTER1.SEARCHING]\nBASE_ON = PAGE.PORT\nFIXED_RADIO_TCPIP = FIXED.RADIO\n"
                  "SEARCH_DLG = SEARCH_AVI.WAIT\n[SEARCH_AVI.WAIT]\n");
    SearchAt("address " + sim.address() + "\nraw-port " + std::to_string(sim.rawPort()) + "\ninfo-port " +
             std::to_string(sim.infoPort()) + "\n");
    wizard_->move(300, 200);
    wizard_->show();
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SELECT_NET_PRINTER1.SEARCHING"));
    ASSERT_TRUE(dynamic_cast<CSearchPage*>(Current()) && dynamic_cast<CSearchPage*>(Current())->IsWaiting());
    QWidget* searching = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "SEARCH_AVI.WAIT" && window->isVisible())
            searching = window;
    ASSERT_NE(searching, nullptr);
    EXPECT_EQ(searching->parentWidget(), wizard_.get());
    EXPECT_TRUE(searching->windowFlags().testFlag(Qt::Dialog));
    const QPoint offset = searching->geometry().center() - wizard_->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 6) << offset.x() << "," << offset.y();  // rounding of the centres
    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.END"));
    EXPECT_FALSE(searching->isVisible());
}

TEST_F(PrinterPagesTest, TheNewPortPageRefusesAddressesThatAreNotFourNumbersUpTo255)
{
    StartPrinters();
    ASSERT_TRUE(Run("CT_OPEN_DLG", "ADD_TCPIP_PORT.NEW"));
    for (const char* address : {"999.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "256.0.0.1", ""}) {
        Control<QLineEdit>("1040")->setText(address);
        const auto shown = AnswerSystemBox();
        Click(Control("1004"));
        EXPECT_EQ(*shown, std::string("No printer can have the address ") + address + ".");
        EXPECT_EQ(CurrentSection(), "ADD_TCPIP_PORT.NEW") << address;
    }
    EXPECT_TRUE(env_->Paths().port.empty() || env_->Paths().port.rfind("IP_", 0) != 0);
}

// In a right-to-left language the address goes into the message between
// the Unicode isolates FSI and PDI, so it keeps its order; a left-to-right
// message takes it as it is.
TEST_F(PrinterPagesTest, AnAddressInARightToLeftMessageKeepsItsOrder)
{
    const struct {
        const char* options;
        const char* shownAddress;
    } cases[] = {
        {"", "10.0.0.256"},
        {"RIGHT_ALIGN = 1\n", "\u2068" "10.0.0.256" "\u2069"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        StartPrinters({}, c.options);
        ASSERT_TRUE(Run("CT_OPEN_DLG", "ADD_TCPIP_PORT.NEW"));
        Control<QLineEdit>("1040")->setText("10.0.0.256");
        const auto shown = AnswerSystemBox();
        Click(Control("1004"));
        EXPECT_EQ(*shown, std::string("No printer can have the address ") + c.shownAddress + ".");
        TearDown();
        SetUp();
    }
}

// Sending new settings searches the network for the device, so it runs on
// the search's worker: the click returns with the page waiting, and the
// answer comes as a message.
TEST_F(PrinterPagesTest, SetIpSendsTheSettingsOnTheSearchWorkerWhileThePageWaits)
{
    SimulatedPrinter sim(NETPRINTER_SIM, root_.dir() / "jobs",
                         {"--name", "LX-200 Office", "--mac", "02004B56A0B1", "--mask", "255.255.0.0", "--gateway", "127.0.0.1"});
    ASSERT_TRUE(sim.running()) << sim.whyNot();
    StartPrinters();
    const std::string moved = "127.0.1." + sim.address().substr(sim.address().rfind('.') + 1);
    SearchAt("address " + sim.address() + "\naddress " + moved + "\nraw-port " + std::to_string(sim.rawPort()) +
             "\ninfo-port " + std::to_string(sim.infoPort()) + "\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SET_IP.ADDRESS"));
    ASSERT_TRUE(WaitForResult());
    auto* list = Control<QTreeWidget>("1031");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_FALSE(Control("1004")->isEnabled());  // no address to make a port for yet
    list->setCurrentItem(list->topLevelItem(0));
    ProcessEvents();
    EXPECT_EQ(Control<QLineEdit>("1043")->text().toStdString(), sim.address());
    EXPECT_TRUE(Control("1004")->isEnabled());
    QTest::keyClicks(Control<QLineEdit>("1043"), "x");  // an edit, then the new address
    Control<QLineEdit>("1043")->setText(QString::fromStdString(moved));
    QWidget* setConfigure = Control("1034");
    ASSERT_TRUE(setConfigure->isEnabled());

    auto* page = dynamic_cast<CSearchPage*>(Current());
    const auto shown = AnswerSystemBoxes(2);
    QTest::mouseClick(setConfigure, Qt::LeftButton);
    // The confirmation was asked; the device's answer has not come yet.
    EXPECT_EQ(*shown, std::vector<std::string>{"Give the printer " + moved + "?"});
    EXPECT_TRUE(page->IsWaiting());
    EXPECT_FALSE(page->isEnabled());

    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(*shown, (std::vector<std::string>{"Give the printer " + moved + "?", "The printer took its new address."}));
    ASSERT_EQ(Rows(list).size(), 1u);
    EXPECT_EQ(Rows(list)[0].second, moved);  // the search after it finds the device there
}

// A port name of the user's own is kept and made; the address may be
// typed with leading zeros, as the helper reads it the same way.
TEST_F(PrinterPagesTest, TheNewPortKindKeepsAPortNameOfTheUsersOwn)
{
    SimulatedPrinter sim(NETPRINTER_SIM, root_.dir() / "jobs", {"--name", "LX-200 Office"});
    ASSERT_TRUE(sim.running()) << sim.whyNot();
    StartPrinters();
    SearchAt("raw-port " + std::to_string(sim.rawPort()) + "\ninfo-port " + std::to_string(sim.infoPort()) + "\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SELECT_NET_PRINTER1.ALL"));
    ASSERT_TRUE(WaitForResult());
    Click(Control<QRadioButton>("1038"));
    auto* address = Control<QLineEdit>("1043");
    auto* portName = Control<QLineEdit>("1039");
    ASSERT_TRUE(address->isVisibleTo(Current()));
    const std::string last = sim.address().substr(sim.address().rfind('.') + 1);
    const std::string padded = "127.000.000." + last;
    QTest::keyClicks(address, QString::fromStdString(padded));
    EXPECT_EQ(portName->text().toStdString(), "IP_" + sim.address());  // proposed while the name is of that form
    portName->setText("Front Desk");
    QTest::keyClicks(address, QStringLiteral("\b") + QString::fromStdString(last.substr(last.size() - 1)));
    EXPECT_EQ(portName->text(), "Front Desk");  // the user's name stays

    ASSERT_TRUE(Control("1004")->isEnabled());
    Click(Control("1004"));
    EXPECT_EQ(CurrentSection(), "NORMAL.END");
    EXPECT_EQ(env_->Paths().port, "Front Desk");
    EXPECT_EQ(env_->Paths().ipAddress, sim.address());
    EXPECT_TRUE(printers_->PortExists("Front Desk"));
}

// Browse lists the shared printers the machine can see and puts the
// chosen one's path into the edit.
TEST_F(PrinterPagesTest, BrowseFillsTheSharedPrinterChosenInThePrinterBrowser)
{
    StartPrinters();
    SearchAt("");
    InstallPrinter("LX-200 A", "LXA");
    machine::PrinterInfo shared;
    ASSERT_EQ(Spooler()->GetPrinter("LX-200 A", shared), machine::kSuccess);
    shared.attributes |= machine::kPrinterAttributeShared;
    shared.shareName = "LXA";
    ASSERT_EQ(Spooler()->SetPrinter("LX-200 A", shared), machine::kSuccess);
    std::vector<machine::SharedPrinter> visible;
    ASSERT_EQ(Spooler()->EnumSharedPrinters(visible), machine::kSuccess);
    ASSERT_EQ(visible.size(), 1u);

    ASSERT_TRUE(Run("CT_OPEN_DLG", "SELECT_NET_PRINTER1.ALL"));
    ASSERT_TRUE(WaitForResult());
    Click(Control<QRadioButton>("1035"));
    QWidget* browse = Control("1037");
    ASSERT_TRUE(browse->isVisibleTo(Current()));
    EXPECT_FALSE(Control("1004")->isEnabled());
    auto rows = std::make_shared<int>(-1);
    QTimer::singleShot(0, [rows]() {
        auto* browser = qobject_cast<CPrinterBrowser*>(QApplication::activeModalWidget());
        if (!browser) {
            ADD_FAILURE() << "no printer browser";
            return;
        }
        *rows = browser->List()->topLevelItemCount();
        browser->List()->setCurrentItem(browser->List()->topLevelItem(0));
        browser->OkButton()->click();
    });
    Click(browse);
    EXPECT_EQ(*rows, 1);
    EXPECT_EQ(Control<QLineEdit>("1036")->text().toStdString(), visible[0].path);
    EXPECT_TRUE(Control("1004")->isEnabled());
}

TEST_F(PrinterPagesTest, TheNamingPagesRenameShareAndChooseTheDefaultOnTheSpooler)
{
    StartPrinters();
    InstallPrinter("LX-200 A", "LXA");
    InstallPrinter("LX-200 B", "LXB");

    // The list page: names and shares go to the printer list on Next.
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SET_PRINTER.NAMES"));
    ASSERT_EQ(CurrentSection(), "SET_PRINTER.NAMES");
    auto* firstName = Control<QLineEdit>("4096");
    ASSERT_NE(firstName, nullptr);
    // Two rows of the same name stop Next.
    firstName->setText("lx-200 b ");
    auto shown = AnswerSystemBox();
    Click(Control("1004"));
    EXPECT_EQ(*shown, "That name is taken");
    EXPECT_EQ(CurrentSection(), "SET_PRINTER.NAMES");

    firstName->setText("Front Desk");
    Click(Control<QCheckBox>("12288"));  // row 0 shared
    Control<QLineEdit>("16384")->setText("DESK");
    Click(Control<QCheckBox>("12289"));  // row 1 shared under the same name
    Control<QLineEdit>("16385")->clear();
    QTest::keyClicks(Control<QLineEdit>("16385"), "desk");
    Click(Control<QRadioButton>("8193"));  // row 1 the default
    Click(Control("1004"));
    EXPECT_EQ(CurrentSection(), "NORMAL.END");
    PrinterData first;
    PrinterData second;
    printers_->GetPrinterData(0, first);
    printers_->GetPrinterData(1, second);
    EXPECT_EQ(first.printerName, "Front Desk");
    EXPECT_TRUE(first.share);
    EXPECT_EQ(first.shareName, "DESK");
    EXPECT_EQ(second.shareName, "DESK1");
    EXPECT_FALSE(first.isDefault);
    EXPECT_TRUE(second.isDefault);
    printers_->ApplyShares();
    printers_->ApplyNames();
    machine::PrinterInfo info;
    ASSERT_EQ(Spooler()->GetPrinter("Front Desk", info), machine::kSuccess);
    EXPECT_EQ(info.shareName, "DESK");

    // The single-printer page renames the default printer at once and makes
    // it the default; the machine's only printers are the run's, so the
    // question is not asked and its first answer ("Yes") holds.
    ASSERT_TRUE(Run("CT_OPEN_DLG", "SET_PRINTER1.NAME"));
    auto* name = Control<QLineEdit>("1073");
    EXPECT_EQ(name->text(), "LX-200 B");
    name->setText("Front Desk");  // taken by the other printer
    shown = AnswerSystemBox();
    Click(Control("1004"));
    EXPECT_EQ(*shown, "That name is taken");
    name->setText("Back Office");
    EXPECT_FALSE(Control("1071")->isVisibleTo(Current()));
    Click(Control("1004"));
    EXPECT_EQ(CurrentSection(), "NORMAL.END");
    std::string defaultPrinter;
    Spooler()->GetDefaultPrinter(defaultPrinter);
    EXPECT_EQ(defaultPrinter, "Back Office");
    printers_->GetPrinterData(1, second);
    EXPECT_EQ(second.printerName, "Back Office");
}

// The list page's Next writes each printer's share choice into the record
// of its item, where the item's installer reads it: a printer shared on
// the page is recorded as shared, one left unshared as not shared, whatever
// the record said before.
TEST_F(PrinterPagesTest, TheListPageRecordsEachPrintersShareInItsItemsRecord)
{
    StartPrinters();
    StartItems();
    InstallPrinter("LX-200 A", "LXA");
    InstallPrinter("LX-200 B", "LXB");
    const std::string recordB = env_->RegistryKeys().installing + "\\Items\\PRINTER.B";
    ASSERT_EQ(CRegistry::SetValue(recordB.c_str(), "Share", 1u, HKEY_LOCAL_MACHINE), 0u);

    ASSERT_TRUE(Run("CT_OPEN_DLG", "SET_PRINTER.NAMES"));
    Click(Control<QCheckBox>("12288"));  // row 0 shared, row 1 not
    Click(Control("1004"));
    EXPECT_EQ(CurrentSection(), "NORMAL.END");

    EXPECT_EQ(ItemRecordNumber("PRINTER.A", "Share"), 1u);
    EXPECT_EQ(ItemRecordNumber("PRINTER.B", "Share"), 0u);
    PrinterData first;
    printers_->GetPrinterData(0, first);
    EXPECT_TRUE(first.share);
    EXPECT_EQ(first.shareName, "LXA");
}

}  // namespace

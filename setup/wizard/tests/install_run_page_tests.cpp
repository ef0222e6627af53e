// The installation page and its worker on an application object whose
// installer library is the recording helper (every MyInstall succeeds and
// is written down): the worker goes on to the next item only once the
// page has taken the previous item's end; a cancel releases a worker that
// waits for the page; and each printer-driver item's installer is told
// the printer name chosen for it.
#include "app/setup_app.h"
#include "machine/cancel.h"
#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"
#include "wizard/pages/install_page.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard.h"
#include "wizard/wizard_event.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPage = "INSTALL.RUN";

const char* const kConfigure = R"([INSTALL_START_INFO]

[INSTALL.RUN]
FIXED_NEXT = FIXED.NEXT

[FIXED.NEXT]
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.DONE

[NORMAL.DONE]
)";

const char* const kData = R"([PROGRAM_INFO]
MFG=Korvane
MDL=KV-100
VIDPID=VID_1234&PID_0001
PROGRAM_NAME=KV Installer
[OS_DEFINE]
DEF_WIN2KS=WIN10
[ITEM_INFO]
TOOL
DRIVER
[TOOL]
DISPLAY_NAME=Tool
INST_CMD=C:\pkg\bin\tool.exe
INST_PARAM=/quiet
DEFAULT_INST_TYPE=CHK
[DRIVER]
DISPLAY_NAME=Driver
INST_CMD=C:\pkg\bin\driver.exe
INST_PARAM=install
DRIVER_NAME=KV Driver
PRINTER_NAME=KV Printer
DEFAULT_INST_TYPE=CHK
)";

// Stops the page's handling of an item's end to look at what the
// installer library has been asked so far.
class ItemEndWatch : public QObject {
public:
    explicit ItemEndWatch(std::function<void()> atFirstEnd) : atFirstEnd_(std::move(atFirstEnd)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (seen_ || event->type() != CWizardEvent::Type())
            return false;
        const auto* message = static_cast<CWizardEvent*>(event);
        const int state = static_cast<int>(message->Param() & 0xF);
        if (message->Message() == CInstallRunPage::kWmInstallItemState &&
            (state == CInstallRunPage::kItemSucceeded || state == CInstallRunPage::kItemFailed)) {
            seen_ = true;
            atFirstEnd_();
        }
        return false;
    }

private:
    std::function<void()> atFirstEnd_;
    bool seen_ = false;
};

class InstallRunPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::RootDirectory();
        record_ = root_.dir() / "calls.txt";
        setenv("KORVANE_HELPER_RECORD", record_.c_str(), 1);
        Write("C:\\pkg\\setup.dat", kData);
        Write("C:\\pkg\\data\\zninst.zni", kConfigure);
        Write("C:\\pkg\\data\\zninst.cmd", "[END]\n");
        Write("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\n");
        // An item whose program is missing is not offered.
        Write("C:\\pkg\\bin\\tool.exe", "");
        Write("C:\\pkg\\bin\\driver.exe", "");
        fs::copy_file(RECORDING_HELPER, machine::ToHostPath("C:\\pkg\\data\\Znrun.dll"));
        app_ = std::make_unique<CSetupApp>();
        ASSERT_TRUE(app_->Env().Initialize("C:\\pkg\\setup"));
        const std::string& installing = app_->Env().RegistryKeys().installing;
        CRegistry::SetValue(installing.c_str(), "Setup_Type", 1u, HKEY_LOCAL_MACHINE);
        CItem& items = app_->Items();
        ASSERT_TRUE(items.LoadItems());
        ASSERT_EQ(items.GetItemCount(), 2);
        for (int i = 0; i < items.GetItemCount(); ++i)
            items.GetItem(i)->Selected = true;
        ASSERT_TRUE(items.WriteAllItemInfo());
        wizard_ = std::make_unique<CWizard>(app_->Env(), app_->Commands());
        wizard_->Context().installRun = &app_->InstallRun();
        port_ = std::make_unique<CQtUiPort>(*wizard_);
        app_->UiPort().SetTarget(port_.get());
        page_ = dynamic_cast<CInstallRunPage*>(wizard_->Page(wizard_->FindOrAddPage(kPage)));
        ASSERT_NE(page_, nullptr);
    }
    void TearDown() override
    {
        machine::ClearCancelRequest();
        app_->UiPort().SetTarget(nullptr);
        port_.reset();
        wizard_.reset();
        app_.reset();
        unsetenv("KORVANE_HELPER_RECORD");
    }

    static void Write(const std::string& windowsPath, const std::string& text)
    {
        const fs::path host = machine::ToHostPath(windowsPath);
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }

    // The items the installer library was asked to install, in order.
    std::vector<std::string> Installed() const
    {
        std::vector<std::string> items;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("MyInstall(", 0) == 0)
                items.push_back(line.substr(line.rfind('\\') + 1, line.find(',', line.rfind('\\')) - line.rfind('\\') - 1));
        return items;
    }

    // Waits, without handling any event, until the library has been asked
    // for `count` items.
    void WaitForInstalls(size_t count) const
    {
        for (int i = 0; i < 4000 && Installed().size() < count; ++i)
            std::this_thread::sleep_for(5ms);
    }

    // Enters the installation page, as its command does, and handles no
    // event yet.
    void EnterPage() const { ASSERT_TRUE(app_->Commands().RunCommand("CT_OPEN_DLG", kPage)); }

    std::string CurrentSection() const
    {
        CWizardPage* page = wizard_->GetCurrentPage();
        return page ? page->SectionName() : "<none>";
    }

    bool RunUntilPageLeft()
    {
        for (int i = 0; i < 2000 && CurrentSection() == kPage; ++i)
            QTest::qWait(10);
        return CurrentSection() != kPage;
    }

    TempRoot root_;
    fs::path record_;
    std::unique_ptr<CSetupApp> app_;
    std::unique_ptr<CWizard> wizard_;
    std::unique_ptr<CQtUiPort> port_;
    CInstallRunPage* page_ = nullptr;
};

TEST_F(InstallRunPageTest, TheNextItemStartsOnlyOnceThePageHasTakenThePreviousItemsEnd)
{
    std::vector<std::string> askedAtFirstEnd;
    ItemEndWatch watch([&]() { askedAtFirstEnd = Installed(); });
    page_->installEventFilter(&watch);
    EnterPage();
    WaitForInstalls(1);
    // A worker that did not wait for the page would go on meanwhile.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Installed(), std::vector<std::string>{"TOOL"});

    ASSERT_TRUE(RunUntilPageLeft());
    EXPECT_EQ(askedAtFirstEnd, std::vector<std::string>{"TOOL"});
    EXPECT_EQ(Installed(), (std::vector<std::string>{"TOOL", "DRIVER"}));
    EXPECT_TRUE(app_->Items().GetItem(0)->Installed);
    EXPECT_EQ(CurrentSection(), "NORMAL.DONE");
}

// A cancel stops the page's work while the worker waits for the page to
// take an item's end: the wait is released, the worker ends before its
// next item, and the page takes the end it reported.
TEST_F(InstallRunPageTest, ACancelReleasesAWorkerThatWaitsForThePage)
{
    EnterPage();
    WaitForInstalls(1);
    machine::RequestCancel();
    wizard_->StopPageWork();
    EXPECT_EQ(Installed(), std::vector<std::string>{"TOOL"});
    EXPECT_TRUE(app_->Items().GetItem(0)->Installed);
}

// The printer name chosen on the naming pages reaches the driver item's
// installer: its install parameters end with /P and the name, in the item
// and in the record its installer reads.
TEST_F(InstallRunPageTest, APrinterDriverItemsInstallerIsToldThePrinterNameChosenForIt)
{
    ASSERT_TRUE(app_->Printers().RenamePrinterRecord("KV Printer", "Office KV"));
    EnterPage();
    ASSERT_TRUE(RunUntilPageLeft());
    const std::string param = app_->Items().GetItem(1)->InstallParam;
    EXPECT_TRUE(param.ends_with(" /P\"Office KV\"")) << param;
    char recorded[512] = {};
    const std::string key = app_->Env().RegistryKeys().installing + "\\Items\\DRIVER";
    ASSERT_EQ(CRegistry::GetValue(key.c_str(), "InstParam", recorded, HKEY_LOCAL_MACHINE, sizeof recorded), 0u);
    EXPECT_EQ(std::string(recorded), param);
    EXPECT_EQ(app_->Items().GetItem(0)->InstallParam, "/quiet");  // not a printer driver
}

}  // namespace

// The device connection page on a machine root whose run/udev folder
// stands for the device manager and a device tree that stands for /sys:
// a printer plugged in while the page waits ends the page by itself once
// the system has installed it; Next without a printer warns; a worker
// whose helper hangs is abandoned within the bound.
#include "wizard_fixture.h"

#include "device/device_messages.h"
#include "machine/testing/temp_root.h"
#include "wizard/message_dlg.h"
#include "wizard/pages/device_connect_page.h"

#include <QPushButton>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kConfigure = R"([INSTALL_START_INFO]

[DEVICE_CONNECT.WAIT]
FIXED_NEXT           = FIXED.NEXT
CONNECT_WARNNING_MSG = Connect the printer and turn it on.

[FIXED.NEXT]
NAME       = Next
CMD_TYPE   = CT_OPEN_DLG
CMD_PARAM1 = NORMAL.DONE
CMD_PARAM2 = NORMAL.SKIPPED

[NORMAL.DONE]
[NORMAL.SKIPPED]
)";

constexpr const char* kPage = "DEVICE_CONNECT.WAIT";

class DevicePageTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        setenv("KORVANE_SYSFS_ROOT", sysfs_.dir().c_str(), 1);
        fs::create_directories(sysfs_.dir() / "class" / "usbmisc");
        fs::create_directories(root_.dir() / "run" / "udev");
    }
    void TearDown() override
    {
        WizardTest::TearDown();
        unsetenv("KORVANE_SYSFS_ROOT");
        unsetenv("KORVANE_HELPER_FAULT");
        unsetenv("KORVANE_HELPER_RELEASE");
    }

    // The package's utility library (Znutil.dll), before Start.
    static void InstallUtility(const char* library)
    {
        const fs::path target = machine::ToHostPath("C:\\pkg\\data\\Znutil.dll");
        fs::create_directories(target.parent_path());
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    }

    // Plugs in the model's printer as the kernel shows it: lp0 in the
    // printer class, whose device links to the USB interface; the entry
    // appears whole.
    void PlugInPrinter()
    {
        const fs::path device = sysfs_.dir() / "devices" / "1-1";
        fs::create_directories(device / "interface");
        std::ofstream(device / "idVendor") << "1234\n";
        std::ofstream(device / "idProduct") << "0001\n";
        std::ofstream(device / "interface" / "ieee1284_id") << "MFG:Korvane;MDL:KV-100;\n";
        const fs::path entry = sysfs_.dir() / "lp0";
        fs::create_directories(entry);
        fs::create_directory_symlink(device / "interface", entry / "device");
        fs::rename(entry, sysfs_.dir() / "class" / "usbmisc" / "lp0");
    }

    void SetInstallsPending(bool pending)
    {
        const fs::path queue = root_.dir() / "run" / "udev" / "queue";
        if (pending)
            std::ofstream(queue) << "";
        else
            fs::remove(queue);
    }

    CDeviceConnnectDlg* Page() const { return dynamic_cast<CDeviceConnnectDlg*>(Current()); }

    // Handles the wizard's events until `done` holds, for at most 20 s.
    static bool WaitUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }

    TempDir sysfs_;
};

TEST_F(DevicePageTest, APrinterPluggedInWhileThePageWaitsEndsItOnceTheSystemHasInstalledIt)
{
    InstallUtility(UTILITY_LIBRARY);
    Start(kConfigure);
    ASSERT_TRUE(Run("CT_OPEN_DLG", kPage));
    ASSERT_NE(Page(), nullptr);
    EXPECT_TRUE(Page()->WorkerRunning(CDeviceConnnectDlg::Worker::Polling));

    SetInstallsPending(true);
    PlugInPrinter();
    // The arrival starts the wait for the installation and ends the polling.
    ASSERT_TRUE(WaitUntil([this]() { return Page() && Page()->WorkerRunning(CDeviceConnnectDlg::Worker::PnpWait); }));
    EXPECT_FALSE(Page()->WorkerRunning(CDeviceConnnectDlg::Worker::Polling));
    QTest::qWait(100);
    EXPECT_EQ(CurrentSection(), kPage);  // the system is still installing

    SetInstallsPending(false);
    EXPECT_TRUE(WaitUntil([this]() { return CurrentSection() == "NORMAL.DONE"; })) << CurrentSection();
    EXPECT_TRUE(Logged("Waiting PNP Process started !!"));
    EXPECT_TRUE(Logged("Terminate Thread (Polling Thread) End"));
    EXPECT_TRUE(env_->Paths().deviceFound);
}

TEST_F(DevicePageTest, WithoutTheHelperNextWarnsAndAsksAgainUntilTheSecondAnswerTakesTheOtherWay)
{
    Start(kConfigure, "USB_ONLY = 1\n");  // and no utility library in the package
    ASSERT_TRUE(Run("CT_OPEN_DLG", kPage));
    EXPECT_FALSE(Page()->WorkerRunning(CDeviceConnnectDlg::Worker::Polling));

    // Yes asks again; No takes the page's second target.
    QStringList texts;
    int boxes = 0;
    std::function<void()> answer = [&]() {
        auto* box = qobject_cast<CMessageDlg*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, answer);
            return;
        }
        texts << box->Text();
        (++boxes == 1 ? box->FirstButton() : box->SecondButton())->click();
        if (boxes == 1)
            QTimer::singleShot(5, answer);
    };
    QTimer::singleShot(0, answer);
    Click(Control("1004"));
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(texts.value(0), QStringLiteral("Connect the printer and turn it on."));
    EXPECT_EQ(CurrentSection(), "NORMAL.SKIPPED");
    EXPECT_TRUE(Control("1004") == nullptr || Control("1004")->isEnabled());
}

TEST_F(DevicePageTest, AnArrivalWhileTheWarningIsOpenDisablesItsButtonsAndClosesItWhenInstalled)
{
    InstallUtility(UTILITY_LIBRARY);
    Start(kConfigure, "USB_ONLY = 1\n");
    ASSERT_TRUE(Run("CT_OPEN_DLG", kPage));
    CDeviceConnnectDlg* page = Page();
    bool buttonsDisabled = false;
    std::function<void()> watch = [&]() {
        CMessageDlg* box = page->WarningBox();
        if (!box) {
            QTimer::singleShot(5, watch);
            return;
        }
        if (!fs::exists(sysfs_.dir() / "class" / "usbmisc" / "lp0")) {
            SetInstallsPending(true);
            PlugInPrinter();
        }
        if (!box->FirstButton()->isEnabled() && !box->SecondButton()->isEnabled()) {
            buttonsDisabled = true;
            SetInstallsPending(false);
            return;
        }
        QTimer::singleShot(5, watch);
    };
    QTimer::singleShot(0, watch);
    Click(Control("1004"));  // returns once the warning has closed
    EXPECT_TRUE(buttonsDisabled);
    EXPECT_EQ(page->WarningBox(), nullptr);
    ProcessEvents();
    EXPECT_EQ(CurrentSection(), "NORMAL.DONE");
}

TEST_F(DevicePageTest, LeavingThePageAbandonsAPollingThreadWhoseHelperHangs)
{
    InstallUtility(FAULTING_HELPER);
    setenv("KORVANE_HELPER_FAULT", "GetDevicePort:hang", 1);
    const fs::path release = root_.dir() / "release";
    setenv("KORVANE_HELPER_RELEASE", release.c_str(), 1);
    Start(kConfigure);
    const int index = wizard_->FindOrAddPage(kPage);
    auto* page = dynamic_cast<CDeviceConnnectDlg*>(wizard_->Page(index));
    ASSERT_NE(page, nullptr);
    CDeviceWaitTimes times;
    times.stopSlice = 10ms;
    times.stopLimit = 200ms;
    page->SetWaitTimes(times);
    ASSERT_TRUE(Run("CT_OPEN_DLG", kPage));
    ASSERT_TRUE(WaitUntil([]() {
        return Logged("Call GetDevicePort(Korvane,KV-100,VID_1234&PID_0001,lpPort,lpdwPortNum)");
    }));

    ASSERT_TRUE(Run("CT_OPEN_DLG", "NORMAL.DONE"));
    EXPECT_EQ(CurrentSection(), "NORMAL.DONE");
    EXPECT_TRUE(Logged("Thread Waiting time is over than MAX Waiting Time"));
    EXPECT_TRUE(Logged("Terminate Thread (Polling Thread) End"));
    EXPECT_FALSE(page->WorkerRunning(CDeviceConnnectDlg::Worker::Polling));

    // The abandoned thread ends once its call returns, and posts nothing.
    std::ofstream(release) << "";
    EXPECT_TRUE(WaitUntil([]() { return Logged("Check Device Connection polling Thread ended!!!"); }));
    ProcessEvents();
    EXPECT_EQ(CurrentSection(), "NORMAL.DONE");
}

// Leaving the page waits for its threads and handles the wizard's events
// meanwhile: a second page change asked for then, as a second click on
// Back or Next asks for it, is ignored, so one page is entered, not two.
TEST_F(DevicePageTest, APageChangeAskedForWhileThePageIsBeingLeftIsIgnored)
{
    InstallUtility(FAULTING_HELPER);
    setenv("KORVANE_HELPER_FAULT", "GetDevicePort:hang", 1);
    const fs::path release = root_.dir() / "release";
    setenv("KORVANE_HELPER_RELEASE", release.c_str(), 1);
    Start(kConfigure);
    auto* page = dynamic_cast<CDeviceConnnectDlg*>(wizard_->Page(wizard_->FindOrAddPage(kPage)));
    ASSERT_NE(page, nullptr);
    CDeviceWaitTimes times;
    times.stopSlice = 10ms;
    times.stopLimit = 200ms;
    page->SetWaitTimes(times);
    const int skipped = wizard_->FindOrAddPage("NORMAL.SKIPPED");
    ASSERT_TRUE(Run("CT_OPEN_DLG", kPage));
    ASSERT_TRUE(WaitUntil([]() {
        return Logged("Call GetDevicePort(Korvane,KV-100,VID_1234&PID_0001,lpPort,lpdwPortNum)");
    }));

    commands_->PostCommand("CT_OPEN_DLG", "NORMAL.DONE");
    commands_->PostCommand("CT_OPEN_DLG", "NORMAL.SKIPPED");
    ProcessEvents();
    EXPECT_EQ(CurrentSection(), "NORMAL.DONE");
    EXPECT_TRUE(Current()->IsEntered());
    EXPECT_FALSE(wizard_->Page(skipped)->IsEntered());
    EXPECT_FALSE(wizard_->Page(skipped)->isVisibleTo(wizard_.get()));
    EXPECT_FALSE(page->isVisibleTo(wizard_.get()));
    EXPECT_TRUE(Logged("A page change is under way: [NORMAL.SKIPPED] is not shown"));

    std::ofstream(release) << "";
    EXPECT_TRUE(WaitUntil([]() { return Logged("Check Device Connection polling Thread ended!!!"); }));
}

}  // namespace

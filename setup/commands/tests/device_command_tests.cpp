// Test pages, plug-and-play helpers, the device checks.
#include "commands_fixture.h"

namespace {

// SpooledPages turns this Windows path into a host path, so the pages are looked up under the
// test's machine root.
constexpr const char* kSpool = "C:\\Windows\\System32\\spool\\TESTPAGES";

class DeviceCommandTest : public CommandsTest {
protected:
    // Both profiles start with empty sections. Tests that need another set of helpers call Start
    // again with a list of them.
    void SetUp() override
    {
        CommandsTest::SetUp();
        Start("[START]\n", "[CMD]\n");
    }

    // The spooled system test pages, in file order.
    static std::vector<std::string> SpooledPages()
    {
        std::vector<std::string> pages;
        // Numbers count up from 1 and the first missing file ends the list, so a page after a gap
        // would not be returned.
        for (unsigned n = 1;; ++n) {
            char name[32];
            // Four digits with leading zeros: n = 1 gives \TESTPAGE_0001.txt.
            std::snprintf(name, sizeof name, "\\TESTPAGE_%04u.txt", n);
            const auto path = machine::ToHostPath(kSpool + std::string(name));
            if (!std::filesystem::exists(path))
                return pages;
            pages.push_back(ReadFile(path));
        }
    }

    std::vector<std::string> PostedPages()
    {
        // Takes the records off the queue without running them, so a second call in the same test
        // returns only what was posted since the first.
        std::vector<std::string> pages;
        for (CommandRecord record; Commands().TakePostedCommand(record);)
            pages.push_back(record.type + " " + record.params[0]);
        return pages;
    }
};

TEST_F(DeviceCommandTest, TestPagesGoToTheHelper)
{
    EXPECT_TRUE(Run("CT_PRINT_TEST_PAGE", "KV-100", "a", "b", "d"));
    EXPECT_TRUE(Run("CT_PRINT_META_TEST_PAGE", "KV-100", "meta.emf"));
    EXPECT_TRUE(Run("CT_PRINT_PRN_TEST_PAGE", "KV-100", "page.prn"));
    // The command's fourth parameter, d, arrives as the helper's fifth argument, with an empty one
    // before it.
    EXPECT_EQ(HelperCalls(), (std::vector<std::string>{"PrintTestPage(KV-100,a,b,,d)",
                                                       "MetaTestPage(KV-100,meta.emf)",
                                                       "PrintPrnFile(KV-100,page.prn)"}));
    EXPECT_TRUE(SpooledPages().empty());  // the helper's 0 means printed
}

TEST_F(DeviceCommandTest, WithoutTheTestPageHelperTheSystemPageIsPrinted)
{
    // Only the utility helper is present here, so the three print commands have to fall back to
    // the system page.
    Start("[START]\n", "[CMD]\n", {"UTILITY_DLL"});
    // The fallback name for a command without a printer: the empty parameter below yields the page
    // "Printer=Office KV".
    CRegistry::SetValue(kInstalling, "Default_Printer", "Office KV", HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(Run("CT_PRINT_TEST_PAGE", "KV-100"));
    EXPECT_TRUE(Run("CT_PRINT_META_TEST_PAGE", ""));
    // The name is only text inside the page. The page is still found under its numbered file name,
    // whatever path the name spells.
    EXPECT_TRUE(Run("CT_PRINT_PRN_TEST_PAGE", "..\\..\\escape"));
    EXPECT_EQ(SpooledPages(), (std::vector<std::string>{"Printer=KV-100\r\n", "Printer=Office KV\r\n",
                                                        "Printer=..\\..\\escape\r\n"}));
}

TEST_F(DeviceCommandTest, PlugAndPlayAndDeviceHelpersGetTheModel)
{
    // The parameter does not reach the helper, which gets KorvaneKV-100 instead.
    EXPECT_TRUE(Run("CT_START_PREVENT_PNP", "ignored"));
    EXPECT_TRUE(Run("CT_END_PREVENT_PNP"));
    EXPECT_TRUE(Run("CT_REMOVE_DEV"));
    EXPECT_EQ(HelperCalls(), (std::vector<std::string>{"StartPreventPnP(KorvaneKV-100)",
                                                       "EndPreventPnP(KorvaneKV-100)",
                                                       "RemoveUnknownDev(KorvaneKV-100,VID_1234&PID_0001)"}));
    // Without helpers these commands still succeed.
    Start("[START]\n", "[CMD]\n", {});
    EXPECT_TRUE(Run("CT_START_PREVENT_PNP"));
    EXPECT_TRUE(Run("CT_REMOVE_DEV"));
}

TEST_F(DeviceCommandTest, FindLocalPrinterRunsALineOrOpensAPage)
{
    // A parameter with an equals sign runs as a command line. It is split at the comma, so only
    // "connected" is stored as the type.
    EXPECT_TRUE(Run("CT_FIND_LOCAL_PRINTER", "ct_set_inst_type = connected, x", "NO.DEVICE"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kInstalling, "Install_Type"), "connected");
    // Without an equals sign the same parameter is a page name.
    EXPECT_TRUE(Run("CT_FIND_LOCAL_PRINTER", "CONNECTED.PAGE", "NO.DEVICE"));
    EXPECT_EQ(ui_.CallsStartingWith("OpenPage"), std::vector<std::string>{"OpenPage(CONNECTED.PAGE)"});

    Start("[START]\n", "[CMD]\n", {});  // no utility helper: no device
    EXPECT_TRUE(Run("CT_FIND_LOCAL_PRINTER", "CONNECTED.PAGE", "NO.DEVICE"));
    EXPECT_EQ(ui_.CallsStartingWith("OpenPage"), std::vector<std::string>{"OpenPage(NO.DEVICE)"});
    ui_.pageOpens = false;
    EXPECT_FALSE(Run("CT_FIND_LOCAL_PRINTER", "CONNECTED.PAGE", ""));
}

TEST_F(DeviceCommandTest, OpenTestPagePostsThePageForTheDeviceState)
{
    // The device is there, but no printer is marked as installed yet, so the second page is
    // chosen.
    EXPECT_TRUE(Run("CT_OPEN_TEST_PAGE", "PRINTED", "NOT.PRINTED"));
    env_->Paths().SetPrinterInstalled(true);
    EXPECT_TRUE(Run("CT_OPEN_TEST_PAGE", "PRINTED", "NOT.PRINTED"));
    EXPECT_EQ(PostedPages(), (std::vector<std::string>{"CT_OPEN_DLG NOT.PRINTED", "CT_OPEN_DLG PRINTED"}));

    Start("[START]\n", "[CMD]\n", {});  // no device
    // The installed mark is set again so that the absent device alone decides for NOT.PRINTED.
    env_->Paths().SetPrinterInstalled(true);
    EXPECT_TRUE(Run("CT_OPEN_TEST_PAGE", "PRINTED", "NOT.PRINTED"));
    // With no second page given, the first is posted even without a device.
    EXPECT_TRUE(Run("CT_OPEN_TEST_PAGE", "PRINTED", ""));
    EXPECT_EQ(PostedPages(), (std::vector<std::string>{"CT_OPEN_DLG NOT.PRINTED", "CT_OPEN_DLG PRINTED"}));
}

}  // namespace

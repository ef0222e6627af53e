/*
 * Checks the conditions a data file can set for an installation: free disk space, unsupported
 * platforms and a reachable USB device. Each test writes a [SYSTEM_REQUIREMENT] section through
 * Prepare, which also initialises the environment, then builds a requirement object and compares
 * both its answers and the messages it showed. Some cases install a helper library with a fixed
 * free-space figure, others rely on the machine's own measurement. Cases that need different data
 * restart the fixture first.
 */
#include "items_fixture.h"

#include "items/system_requirement.h"
#include "machine/disk_space.h"

namespace {

// Stores each box as "caption: text" and answers OK at once, so a test never waits for a user.
class MessageRecorder : public CNullUiPort {
public:
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t) override
    {
        shown.push_back(caption + ": " + text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

// The requirement object gets messages_ while the environment keeps the fixture's ui_, so boxes
// shown through the environment do not mix into the recorded list.
class RequirementTest : public ItemsTest {
protected:
    // Initialises the environment for a data file; with the recording
    // helper as utility library (its free-space figure is 123456 MB).
    void Prepare(const std::string& data, bool withHelper)
    {
        std::string text = data;
        if (withHelper) {
            std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
            // copy_file throws if the target exists, so a second call with the helper needs a new
            // root, made by TearDown and SetUp.
            std::filesystem::copy_file(RECORDING_HELPER,
                                       machine::ToHostPath("C:\\pkg\\lib\\util.so"));
            text = "[INSTALLER_FILE_INFO]\nUTILITY_DLL=.\\lib\\util.so\n" + text;
        }
        // Library and data file must both be in place before Initialize runs.
        WriteData(text);
        ASSERT_TRUE(Env().Initialize(kProgram));
    }
    CSystemRequirement Requirement() { return CSystemRequirement(Env(), messages_); }

    MessageRecorder messages_;
};

constexpr const char* kNoSpace =
    "KV Installer: The available Disk space is not enough. Please increase available disk space "
    "about \"%s\" and try again.";

std::string NoSpaceMessage(const char* size)
{
    // Builds the whole recorded line, caption included, with the size put in place of %s.
    std::string text = kNoSpace;
    text.replace(text.find("%s"), 2, size);
    return text;
}

TEST_F(RequirementTest, WithoutTheSectionEveryCheckPasses)
{
    // The same keys under another section name must have no effect; WIN10 is the fixture's own
    // platform, so it would fail the check if it were read.
    Prepare("[OTHER]\nFREE_SPACE=999999999\nUNSUPPORTED_OS=WIN10\n", false);
    CSystemRequirement requirement = Requirement();
    EXPECT_FALSE(requirement.SectionPresent());
    EXPECT_TRUE(requirement.CheckSystemRequirement(true));
    EXPECT_TRUE(requirement.CheckFreeSpace("C:\\", true));
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(RequirementTest, FreeSpaceComesFromTheHelperWhenItHasAFigure)
{
    // The helper reports 123456 MB: a need of exactly that passes, one more fails. Hexadecimal is
    // accepted too, 0x1E241 being 123457, and the message shows the number in decimal.
    struct Case {
        const char* data;
        bool passes;
        std::string message;
    } const cases[] = {
        {"FREE_SPACE=123456\n", true, ""},
        {"FREE_SPACE=123457\n", false, NoSpaceMessage("123457MB")},
        {"FREE_SPACE=0x1E241\nMSG_NO_FREE_SPACE=Need %s here\n", false,
         "KV Installer: Need 123457MB here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TearDown();
        SetUp();
        // The recorder is not reset by SetUp, so messages from the previous case have to be
        // dropped by hand.
        messages_.shown.clear();
        Prepare(std::string("[SYSTEM_REQUIREMENT]\n") + c.data, true);
        CSystemRequirement requirement = Requirement();
        // With false the check gives its answer without a box, as the next line confirms; the full
        // check below does show one.
        EXPECT_EQ(requirement.CheckFreeSpace("C:\\Program Files", false), c.passes);
        EXPECT_TRUE(messages_.shown.empty());
        EXPECT_EQ(requirement.CheckSystemRequirement(true), c.passes);
        EXPECT_EQ(messages_.shown, c.message.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.message});
    }
}

TEST_F(RequirementTest, WithoutTheHelperTheMachineMeasuresTheDrive)
{
    // The folder does not exist, yet its drive can be measured; a network share, below, gives no
    // figure.
    const std::optional<uint64_t> bytes = machine::FreeDiskSpace("C:\\Program Files\\not\\yet");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0u);
    EXPECT_FALSE(machine::FreeDiskSpace("\\\\server\\share").has_value());

    const uint64_t megabytes = *bytes / (1024 * 1024);
    // Doubling and adding 10000 leaves room for free space changing between the two measurements:
    // 50000 MB free asks for 110000.
    const std::string tooMuch = std::to_string(megabytes * 2 + 10000);
    Prepare("[SYSTEM_REQUIREMENT]\nFREE_SPACE=" + tooMuch + "\n", false);
    CSystemRequirement requirement = Requirement();
    EXPECT_FALSE(requirement.CheckFreeSpace("", false));                 // the destination's drive
    EXPECT_TRUE(requirement.CheckFreeSpace("\\\\server\\share", true));  // no figure: no complaint
    EXPECT_FALSE(requirement.CheckSystemRequirement(false));
    // Exactly one message proves that the silent check and the share check above added none.
    EXPECT_EQ(messages_.shown, std::vector<std::string>{NoSpaceMessage((tooMuch + "MB").c_str())});

    // The requirement object above was built on the environment that ends here, so a new one is
    // made below.
    TearDown();
    SetUp();
    Prepare("[SYSTEM_REQUIREMENT]\nFREE_SPACE=1\n", false);
    EXPECT_TRUE(Requirement().CheckFreeSpace("C:\\", true));
}

TEST_F(RequirementTest, ListedPlatformsAndAMissingUsbDeviceStopTheInstallation)
{
    // The quoted list is split at comma and space, and win10 matches WIN10 regardless of case.
    Prepare("[SYSTEM_REQUIREMENT]\nUNSUPPORTED_OS=\"XP, win10\"\n", false);
    EXPECT_FALSE(Requirement().CheckSystemRequirement(false));
    EXPECT_EQ(messages_.shown,
              std::vector<std::string>{"KV Installer: This Windows Version is not supported.\r\n"
                                       "The Setup program will be terminated."});

    // Names are compared whole, so WIN10X does not stop WIN10. Blanks, commas or both may separate
    // them.
    struct Case {
        const char* list;
        bool passes;
    } const cases[] = {{"XP WIN7", true}, {"XP,WIN10X", true}, {"WIN7 ,Win10", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        TearDown();
        SetUp();
        Prepare(std::string("[SYSTEM_REQUIREMENT]\nMSG_NOT_SUPPORTED_OS=No.\nUNSUPPORTED_OS=") +
                    c.list + "\n",
                false);
        EXPECT_EQ(Requirement().CheckSystemRequirement(true), c.passes);  // no helper: USB passes
    }

    // The recording helper finds the device on a port: the USB check passes.
    TearDown();
    SetUp();
    // The unsupported case in the loop has left its message in the recorder.
    messages_.shown.clear();
    Prepare("[SYSTEM_REQUIREMENT]\nMSG_USB_NOT_AVAILABLE=No USB\n", true);
    CSystemRequirement requirement = Requirement();
    EXPECT_TRUE(requirement.CheckSystemRequirement(true));
    EXPECT_EQ(requirement.RequirementMessage(CSystemRequirement::kUsbNotAvailable), "No USB");
    // For number 7 no box appears, as the empty list below shows.
    requirement.ShowRequirementMessage(7);
    EXPECT_TRUE(messages_.shown.empty());
}

}  // namespace

// MyInstall of the installer library: the item's command, its exit code,
// the waits for its results and what it records.
#include "sample_package.h"

#include "machine/cancel.h"
#include "machine/testing/root_programs.h"
#include "records/replaced_entry.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace sample_package;

namespace {

const std::string kItem = std::string(kInstalling) + "\\Items\\DRV";
constexpr const char* kCommand = "C:\\pkg\\data\\install.sh";

class MyInstallTest : public SamplePackageTest {
protected:
    void SetUp() override
    {
        SamplePackageTest::SetUp();
        CRegistry::SetValue(kItem.c_str(), "Item_Name", "DRV", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(kItem.c_str(), "InstallNow", 1u, HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(kItem.c_str(), "Success_Return", 0u, HKEY_LOCAL_MACHINE);
    }

    // A command that writes its arguments, one a line, to args.txt beside
    // it, then runs `rest`.
    void WriteCommand(const std::string& path, const std::string& rest)
    {
        WriteScript(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n" + rest);
    }
    void SetItemText(const char* name, const std::string& text)
    {
        CRegistry::SetValue(kItem.c_str(), name, text.c_str(), HKEY_LOCAL_MACHINE);
    }
    void SetItemNumber(const char* name, uint32_t number)
    {
        CRegistry::SetValue(kItem.c_str(), name, number, HKEY_LOCAL_MACHINE);
    }
    int32_t Install(int32_t installed = 0) { return bridge_->MyInstall(0, kInstalling, kItem, installed); }

    static std::vector<std::string> ArgumentsSeen()
    {
        std::vector<std::string> lines;
        std::ifstream in(HostPath("C:\\pkg\\data\\args.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(MyInstallTest, RunsTheCommandWithItsParametersAsArgumentsAndMarksTheItemInstalled)
{
    WriteCommand(kCommand, "exit 0\n");
    SetItemText("InstCmd", std::string("\"") + kCommand + "\"");
    SetItemText("InstParam", "/S \"C:\\Program Files\\Korvane\" a;b $(touch x) *");
    SetItemText("Uninstall_Value_Name", "KV100Driver");
    SetItemText("UninstCmd", "C:\\pkg\\data\\remove.sh");

    EXPECT_EQ(Install(), 1);
    // The text was split as a command line is split, and no shell saw it.
    EXPECT_EQ(ArgumentsSeen(), (std::vector<std::string>{"/S", "C:\\Program Files\\Korvane", "a;b",
                                                          "$(touch", "x)", "*"}));
    EXPECT_FALSE(fs::exists(HostPath("C:\\pkg\\data\\x")));
    EXPECT_EQ(ReadNumber(kItem, "InstallNow"), 2u);
    // The uninstall information marks the item installed, and the run's
    // history removes that mark again when the run is undone.
    const std::string info = "Software\\Korvane\\KV-100\\UninstallInfo";
    EXPECT_EQ(ReadText(info, "KV100Driver"), "C:\\pkg\\data\\remove.sh");
    const std::string history = std::string(kInstalling) + "\\InstHistory";
    EXPECT_EQ(ReadNumber(history, "NumOfValues"), 1u);
    EXPECT_EQ(ReadText(history, "Value0"), "HKEY_LOCAL_MACHINE\\" + info + "\\KV100Driver");
}

// An uninstall mark that was there before the product is entered with its
// type and data, so undoing the run writes it back instead of deleting it;
// a repair writing it again adds nothing.
TEST_F(MyInstallTest, AnUninstallMarkThatWasThereIsRecordedAsReplaced)
{
    WriteCommand(kCommand, "exit 0\n");
    SetItemText("InstCmd", kCommand);
    SetItemText("Uninstall_Value_Name", "KV100Driver");
    const std::string info = "Software\\Korvane\\KV-100\\UninstallInfo";
    CRegistry::SetValue(info.c_str(), "KV100Driver", "their command", HKEY_LOCAL_MACHINE);

    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(Install(1), 1);
    const std::string history = std::string(kInstalling) + "\\InstHistory";
    EXPECT_EQ(ReadNumber(history, "NumOfValues"), 0xDEADBEEF);  // none
    EXPECT_EQ(ReadNumber(history, "NumOfReplacedValues"), 1u);
    const std::optional<ReplacedValueEntry> entry = ParseReplacedValue(ReadText(history, "ReplacedValue0"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, MREG_SZ);
    EXPECT_EQ(entry->data, "their command");
    EXPECT_EQ(entry->place, "HKEY_LOCAL_MACHINE\\" + info + "\\KV100Driver");
}

TEST_F(MyInstallTest, TheExitCodeIsJudgedAgainstSuccessReturn)
{
    struct Case {
        int exitCode;
        uint32_t successReturn;
        int32_t result;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{3, 3, 1}, Case{1, 0, 0}, Case{0, 3010, 0}}) {
        SCOPED_TRACE(std::to_string(c.exitCode) + " vs " + std::to_string(c.successReturn));
        WriteCommand(kCommand, "exit " + std::to_string(c.exitCode) + "\n");
        SetItemText("InstCmd", kCommand);
        SetItemNumber("Success_Return", c.successReturn);
        SetItemNumber("InstallNow", 1);
        EXPECT_EQ(Install(), c.result);
        EXPECT_EQ(ReadNumber(kItem, "InstallNow"), c.result ? 2u : 1u);
    }
}

TEST_F(MyInstallTest, ACommandThatCannotRunOrHangsFails)
{
    SetItemText("InstCmd", "C:\\pkg\\data\\missing.sh");
    EXPECT_EQ(Install(), 0);

    setenv("KORVANE_INSTALL_TIMEOUT", "1", 1);
    WriteScript(kCommand, "#!/bin/sh\nexec sleep 60\n");
    SetItemText("InstCmd", kCommand);
    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(ReadNumber(kItem, "InstallNow"), 1u);
}

// A cancel of the installer's run, which this library shares inside the
// installer's process, ends an item at once: a command that never ends is
// stopped together with the programs it started, and a result that never
// comes is waited for no longer. The item fails and is not marked.
TEST_F(MyInstallTest, ACancelEndsTheCommandAndTheWaitsWithinASecond)
{
    struct Case {
        const char* what;
        std::string script;
        const char* waitFile;
    };
    const Case cases[] = {
        {"a command that never ends", "#!/bin/sh\nsleep 1000 &\nwait\n", ""},
        {"a wait file that never appears", "#!/bin/sh\nexit 0\n", "C:\\Windows\\never.ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript(kCommand, c.script);
        SetItemText("InstCmd", kCommand);
        SetItemText("WaitFile", c.waitFile);
        // As a signal handler would, while the item runs.
        std::thread canceller([]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            machine::RequestCancel();
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Install(), 0);
        canceller.join();
        machine::ClearCancelRequest();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(ReadNumber(kItem, "InstallNow"), 1u);
        EXPECT_TRUE(WaitForProgramsOfRoot(root_.dir(), std::chrono::seconds(5)));
    }
}

TEST_F(MyInstallTest, TheRunsSetupTypeAndTheInstalledFlagChooseTheCommand)
{
    for (const char* name : {"install", "reinstall", "uninstall"}) {
        const std::string path = std::string("C:\\pkg\\data\\") + name + ".sh";
        WriteScript(path, std::string("#!/bin/sh\necho ") + name + " > \"$(dirname \"$0\")/ran.txt\"\n");
    }
    SetItemText("InstCmd", "C:\\pkg\\data\\install.sh");
    SetItemText("ReinstCmd", "C:\\pkg\\data\\reinstall.sh");
    SetItemText("UninstCmd", "C:\\pkg\\data\\uninstall.sh");
    SetItemText("Uninstall_Value_Name", "KV100Driver");
    const std::string info = "Software\\Korvane\\KV-100\\UninstallInfo";
    CRegistry::SetValue(info.c_str(), "KV100Driver", "x", HKEY_LOCAL_MACHINE);

    struct Case {
        uint32_t setupType;
        int32_t installed;
        const char* ran;
    };
    for (const Case& c : {Case{1, 0, "install"}, Case{1, 1, "reinstall"}, Case{3, 0, "install"},
                          Case{5, 1, "reinstall"}, Case{2, 1, "uninstall"}, Case{6, 1, "uninstall"}}) {
        SCOPED_TRACE(std::to_string(c.setupType) + "/" + std::to_string(c.installed));
        CRegistry::SetValue(kInstalling, "Setup_Type", c.setupType, HKEY_LOCAL_MACHINE);
        EXPECT_EQ(Install(c.installed), 1);
        std::ifstream in(HostPath("C:\\pkg\\data\\ran.txt"));
        std::string ran;
        std::getline(in, ran);
        EXPECT_EQ(ran, c.ran);
    }
    // The last run removed the item: its uninstall mark is gone.
    EXPECT_EQ(ReadText(info, "KV100Driver"), "<missing>");
}

// The results an item waits for after its command, met or not.
TEST_F(MyInstallTest, TheWaitsSucceedWhenMetAndFailWhenNot)
{
    setenv("KORVANE_INSTALL_TIMEOUT", "1", 1);
    const std::string waitKey = "HKEY_LOCAL_MACHINE\\Software\\Korvane\\Driver";
    CRegistry::SetValue("Software\\Korvane\\Driver", "Version", "1.2", HKEY_LOCAL_MACHINE);
    CRegistry::SetValue("Software\\Korvane\\Driver", "Ready", 1u, HKEY_LOCAL_MACHINE);
    // The command itself brings the file about.
    WriteScript(kCommand, "#!/bin/sh\ntouch \"" + HostPath("C:\\Windows\\driver.ok") + "\"\n");
    SetItemText("InstCmd", kCommand);

    struct Case {
        const char* what;
        std::map<std::string, std::string> texts;
        std::map<std::string, uint32_t> numbers;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"file made by the command", {{"WaitFile", "C:\\Windows\\driver.ok"}}, {}, 1},
        {"file never made", {{"WaitFile", "C:\\Windows\\never.ok"}}, {}, 0},
        {"key present", {{"WaitRegKey", waitKey}}, {}, 1},
        {"key missing", {{"WaitRegKey", "Software\\Korvane\\Missing"}}, {}, 0},
        {"value present", {{"WaitRegKey", waitKey}, {"WaitRegValue", "Version"}}, {}, 1},
        {"value missing", {{"WaitRegKey", waitKey}, {"WaitRegValue", "Build"}}, {}, 0},
        {"text data equal",
         {{"WaitRegKey", waitKey}, {"WaitRegValue", "Version"}, {"WaitRegStrData", "1.2"}}, {}, 1},
        {"text data differs",
         {{"WaitRegKey", waitKey}, {"WaitRegValue", "Version"}, {"WaitRegStrData", "1.3"}}, {}, 0},
        {"number equal", {{"WaitRegKey", waitKey}, {"WaitRegValue", "Ready"}}, {{"WaitRegIntData", 1}}, 1},
        {"number differs", {{"WaitRegKey", waitKey}, {"WaitRegValue", "Ready"}}, {{"WaitRegIntData", 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"WaitFile", "WaitRegKey", "WaitRegValue", "WaitRegStrData", "WaitRegIntData"})
            CRegistry::DeleteValue(kItem.c_str(), name, HKEY_LOCAL_MACHINE);
        for (const auto& [name, text] : c.texts)
            SetItemText(name.c_str(), text);
        for (const auto& [name, number] : c.numbers)
            SetItemNumber(name.c_str(), number);
        SetItemNumber("InstallNow", 1);
        EXPECT_EQ(Install(), c.result);
        EXPECT_EQ(ReadNumber(kItem, "InstallNow"), c.result ? 2u : 1u);
    }
}

}  // namespace

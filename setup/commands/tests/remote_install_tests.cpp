// CT_RUN_REMOTE_INSTALL: the worker's reports and the password's path.
#include "commands_fixture.h"

namespace {

constexpr const char* kPassword = "S3cret-Pa55!";

class RemoteInstallTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        Start("[START]\n", "[CMD]\n");
    }

    static std::string RemoteKey() { return std::string(kInstalling) + "\\Remote_Info"; }

    // The account and `computers` (null: that PC_%d value is left out).
    static void WriteRemoteInfo(const std::vector<const char*>& computers)
    {
        const std::string key = RemoteKey();
        CRegistry::SetValue(key.c_str(), "User_Name", "admin", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "Password", kPassword, HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "Domain", "OFFICE", HKEY_LOCAL_MACHINE);
        CRegistry::SetValue(key.c_str(), "NumOfPCs", static_cast<uint32_t>(computers.size()),
                            HKEY_LOCAL_MACHINE);
        for (size_t n = 0; n < computers.size(); ++n)
            if (computers[n])
                CRegistry::SetValue(key.c_str(), ("PC_" + std::to_string(n)).c_str(), computers[n],
                                    HKEY_LOCAL_MACHINE);
    }

    // The reports to the wizard, their wParam only.
    std::vector<std::string> Reports()
    {
        Commands().RemoteInstall().Wait();
        std::vector<std::string> states;
        for (const std::string& call : ui_.CallsStartingWith("SendToWizard(0x7f5,"))
            states.push_back(call.substr(19, call.size() - 21));
        return states;
    }
    static std::string RegistryFile() { return machine::TempDirectory() + "RtReg.reg"; }
};

TEST_F(RemoteInstallTest, EveryListedComputerIsReportedInTurn)
{
    WriteRemoteInfo({"PC-A", nullptr, "PC-C"});
    WriteFile(RegistryFile(), "left by an earlier run");
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2", "1", "2", "1", "6"}));
    const std::vector<std::string> calls = HelperCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SaveFile(" + RegistryFile() + "," + kInstalling + ",0)");
    EXPECT_EQ(calls[1], "DoRemoteInstall(PC-A,PC-A)");
    EXPECT_EQ(calls[2], "DoRemoteInstall(PC-C,PC-C)");
    EXPECT_FALSE(std::filesystem::exists(machine::ToHostPath(RegistryFile())));
}

TEST_F(RemoteInstallTest, AFailingOrFaultingHelperIsReportedAndTheJobGoesOn)
{
    faultingHelpers_ = {"REMOTE_INSTALL_DLL"};
    setenv("KORVANE_HELPER_FAULT", "DoRemoteInstall:segv", 1);
    Start("[START]\n", "[CMD]\n");
    WriteRemoteInfo({"PC-A", "PC-B"});
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2", "0", "2", "0", "6"}));
    EXPECT_TRUE(Logged("Call DoRemoteInstall() ==> GPF!!!!"));
    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
    unsetenv("KORVANE_HELPER_FAULT");
}

TEST_F(RemoteInstallTest, ThePasswordLeavesNoTrace)
{
    WriteRemoteInfo({"PC-A"});
    EXPECT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
    Reports();
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), "<missing>");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "User_Name"), "admin");

    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
    EXPECT_EQ(ReadFile(record_).find(kPassword), std::string::npos);
    // Everything the store holds, written out as a dump file.
    const std::string dump = "C:\\store-dump.reg";
    ASSERT_EQ(CRegistry::SaveToFile("Software", dump.c_str(), HKEY_LOCAL_MACHINE), 0u);
    const std::string dumped = ReadFile(machine::ToHostPath(dump));
    EXPECT_NE(dumped.find("OFFICE"), std::string::npos);
    EXPECT_EQ(dumped.find(kPassword), std::string::npos);
    // No other file of the machine either. The store's own files are left
    // out: the database keeps pages of deleted values until it reuses them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.dir()))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("registry.db", 0) != 0) {
            EXPECT_EQ(ReadFile(entry.path()).find(kPassword), std::string::npos) << entry.path();
        }
}

TEST_F(RemoteInstallTest, EdgesOfTheJob)
{
    struct Case {
        const char* name;
        std::vector<std::string> helpers;
        bool writeInfo;
        std::vector<const char*> computers;
        bool result;
        std::vector<std::string> reports;
    };
    const std::vector<std::string> all = {"UTILITY_DLL", "REMOTE_INSTALL_DLL"};
    const Case cases[] = {
        {"no computers", all, true, {}, true, {"6"}},
        {"no Remote_Info", all, false, {}, true, {}},
        {"no remote-install helper", {"UTILITY_DLL"}, true, {"PC-A"}, true, {"6"}},
        {"no utility helper to save the records", {"REMOTE_INSTALL_DLL"}, true, {"PC-A"}, false, {}},
    };
    for (const Case& c : cases) {
        Start("[START]\n", "[CMD]\n", c.helpers);
        CRegistry::DeleteKey(kInstalling, false, HKEY_LOCAL_MACHINE);
        if (c.writeInfo)
            WriteRemoteInfo(c.computers);
        EXPECT_EQ(Run("CT_RUN_REMOTE_INSTALL"), c.result) << c.name;
        EXPECT_EQ(Reports(), c.reports) << c.name;
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, RemoteKey(), "Password"), "<missing>") << c.name;
        ui_.ClearCalls();
    }
}

}  // namespace

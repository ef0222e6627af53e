#include "env_fixture.h"

#include "machine/directories.h"
#include "machine/errors.h"
#include "registry/registry.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST_F(EnvTest, InitializeOpensTheFourProfilesAndBuildsTheRecords)
{
    WriteData("[VERSION]\nVERSION=2.1\n[OPTION]\nNETWORK=1\nSET_SOURCE_PATH=0\n");
    ASSERT_TRUE(Initialize());
    const CInstallEnv& env = Env();
    EXPECT_EQ(env.SourceDir(), "C:\\pkg");
    EXPECT_EQ(env.InstallerName(), "setup.exe");
    EXPECT_EQ(env.Version(), "2.1");
    EXPECT_EQ(env.ConfigureFilePath(), "C:\\pkg\\data\\zninst.zni");
    EXPECT_EQ(env.CommandFilePath(), "C:\\pkg\\data\\zninst.cmd");
    EXPECT_EQ(env.StringFilePath(), "C:\\pkg\\data\\String\\Lang_EN.str");
    EXPECT_EQ(env.StringFileName(), "Lang_EN.str");
    EXPECT_EQ(env.RegistryKeys().installing, "Software\\Korvane\\KV Installer\\Installing");
    EXPECT_EQ(env.RegistryKeys().uninstallInfo, "Software\\Korvane\\KV Installer\\UninstallInfo");
    EXPECT_EQ(env.SystemDirs().inf, "C:\\Windows\\Inf");
    EXPECT_TRUE(env.SystemDirs().is64Bit);
    EXPECT_TRUE(env.Options().network);

    // Reading the package made nothing; the run makes the destination
    // chain, journaling each level before it is made.
    EXPECT_EQ(env.Paths().destinationDir, "C:\\Program Files\\Korvane\\KV Installer");
    EXPECT_FALSE(machine::DirectoryExists(env.Paths().destinationDir));
    std::vector<std::string> journaled;
    Env().Paths().SetDirectoryRecorder([&journaled](const std::string& directory) {
        journaled.push_back(directory);
        return true;
    });
    ASSERT_TRUE(Env().Paths().CreateDestination());
    EXPECT_EQ(journaled, env.Paths().CreatedDirectories());
    EXPECT_EQ(env.Paths().CreatedDirectories(),
              (std::vector<std::string>{"C:\\Program Files\\Korvane",
                                        "C:\\Program Files\\Korvane\\KV Installer"}));
    // Without a parallel port and without DEFAULT_PORT: FILE:.
    EXPECT_EQ(env.Paths().port, "FILE:");

    for (const char* line : {"NETWORK Option is ON", "USB ONLY Option is OFF",
                             "SET SOURCE PATH option is OFF", "RIGHT ALIGN Option is OFF"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_FALSE(Logged("INSTALL DEVICE Option is ON"));  // missing: unchanged, not logged
    // The run's description waits until the run is opened.
    uint32_t langCode = 0;
    EXPECT_NE(CRegistry::GetValue(env.RegistryKeys().installing.c_str(), "LangCode", &langCode,
                                  HKEY_LOCAL_MACHINE, 4),
              0u);
    Env().OpenRun();
    EXPECT_EQ(CRegistry::GetValue(env.RegistryKeys().installing.c_str(), "LangCode", &langCode,
                                  HKEY_LOCAL_MACHINE, 4),
              0u);
}

TEST_F(EnvTest, BadPackagesFailOrDegradeAsDocumented)
{
    struct Case {
        const char* name;
        const char* data;
        bool withModel;
        bool configureFile;
        bool succeeds;
        const char* logLine;
    } const cases[] = {
        {"no PROGRAM_INFO", "[OPTION]\n", false, true, false, "Initialize Model Variable fail!!"},
        {"no PROGRAM_INFO, MAIN_ONLY", "[OPTION]\nMAIN_ONLY=1\n", false, true, true,
         "Initialize Model Variable fail!!"},
        {"no configure file", "", true, false, false, "Initialize Profiles fail!!"},
        {"configure file elsewhere", "[INSTALLER_FILE_INFO]\nCONFIGURE_FILE=..\\gone\\x.zni\n", true,
         true, false, "(C:\\gone\\x.zni) file does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteData(c.data, c.withModel);
        if (!c.configureFile)
            std::filesystem::remove(machine::ToHostPath("C:\\pkg\\data\\zninst.zni"));
        EXPECT_EQ(Initialize(), c.succeeds);
        EXPECT_TRUE(Logged(c.logLine));
    }
}

TEST_F(EnvTest, AMissingDataFileFailsInitialisation)
{
    EXPECT_FALSE(Initialize());
    EXPECT_TRUE(Logged("Initialize Profiles fail!!"));
}

TEST_F(EnvTest, ResolveFileNameFollowsTheSourceDirectory)
{
    WriteData("");
    ASSERT_TRUE(Initialize());
    struct Case {
        const char* name;
        const char* path;
    } const cases[] = {
        {"..\\other\\a.dll", "C:\\other\\a.dll"},
        {".\\data\\a.dll", "C:\\pkg\\data\\a.dll"},
        {"data\\a.dll", "C:\\pkg\\data\\a.dll"},
        {"D:", "D:"},
        {"D:\\x\\a.dll", "D:\\x\\a.dll"},
        {"\\\\server\\share\\a.dll", "\\\\server\\share\\a.dll"},
        {"$SRC_DIR$\\a.dll", "C:\\pkg\\a.dll"},
        {"", "C:\\pkg\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Env().ResolveFileName(c.name, false), c.path) << c.name;

    EXPECT_EQ(Env().ResolveFileName(".\\data\\zninst.cmd", true), "C:\\pkg\\data\\zninst.cmd");
    EXPECT_EQ(Env().ResolveFileName(".\\data\\none.dll", true), "");
    EXPECT_TRUE(Logged("(C:\\pkg\\data\\none.dll) file does not exist."));
    EXPECT_EQ(Env().ResolveFileName(".\\data", true), "");  // a directory is no file
}

TEST_F(EnvTest, ReadsReplaceMessagesAndMacros)
{
    WriteData("[T]\nDEST=$DEST_DIR$\\sub\nLOWER=$dest_dir$\nMSG=@MSG_HELLO@ and @MSG_GONE@ @\n"
              "ALL=$LCID$ $ORG_LCID$ $BOOL_INSTALLED$ $BOOL_!INSTALLED$ $LANG_ABBR$ $OS_DIR$\n"
              "[OS_DEFINE]\n0X00020602.64=W10\n[OS_DIR]\nW10=win10\n");
    ASSERT_TRUE(Initialize());
    const CProfileFile& data = Env().DataProfile();
    std::string value;
    ASSERT_TRUE(data.GetString("T", "DEST", value));
    EXPECT_EQ(value, "C:\\Program Files\\Korvane\\KV Installer\\sub");
    ASSERT_TRUE(data.GetString("T", "LOWER", value));
    EXPECT_EQ(value, "$dest_dir$");
    ASSERT_TRUE(data.GetString("T", "MSG", value));
    EXPECT_EQ(value, "Hello and @MSG_GONE@ @");
    ASSERT_TRUE(data.GetString("T", "ALL", value));
    EXPECT_EQ(value, "0009 0009 0 1 EN win10");
    ASSERT_TRUE(data.GetString("T", "ALL", value, true, 0x0411, "JP"));
    EXPECT_EQ(value, "0411 0009 0 1 JP win10");
    ASSERT_TRUE(data.GetString("T", "DEST", value, false));
    EXPECT_EQ(value, "$DEST_DIR$\\sub");
    EXPECT_FALSE(data.GetString("T", "NONE", value));

    // While remote install is on: no macros, no key lists.
    Env().SetRemoteInstall(true);
    ASSERT_TRUE(data.GetString("T", "DEST", value));
    EXPECT_EQ(value, "$DEST_DIR$\\sub");
    std::vector<std::string> entries{"x"};
    EXPECT_TRUE(data.GetKeyList("T", entries));
    EXPECT_TRUE(entries.empty());
    Env().SetRemoteInstall(false);
    EXPECT_TRUE(data.GetKeyList("T", entries));
    EXPECT_EQ(entries.front(), "DEST = C:\\Program Files\\Korvane\\KV Installer\\sub");
    EXPECT_FALSE(data.GetKeyList("NONE", entries));
}

TEST_F(EnvTest, MessagesThatNameThemselvesStayFinite)
{
    WriteFile("C:\\pkg\\data\\String\\Lang_EN.str", "[MESSAGES]\nLOOP=@LOOP@@LOOP@\n");
    WriteData("[T]\nV=@LOOP@\n");
    ASSERT_TRUE(Initialize());
    std::string value;
    ASSERT_TRUE(Env().DataProfile().GetString("T", "V", value));
    EXPECT_LT(value.size(), CProfileFile::kValueSize);
}

TEST_F(EnvTest, OptionsComeFromThePlatformVariantFirst)
{
    WriteData("[OS_DEFINE]\n0X00020501=XP\n[OPTION]\nUSB_ONLY=1\nZERU=0\n"
              "[OPTION.XP]\nUSB_ONLY=0\nRIGHT_ALIGN=1\n");
    machine::WriteSystemVersion("xp");
    ASSERT_TRUE(Initialize());
    // At start-up the platform key is not known yet: OPTION decides.
    EXPECT_TRUE(Env().Options().usbOnly);
    EXPECT_TRUE(Env().Options().zeruGiven);
    EXPECT_FALSE(Env().Options().zeru);
    Env().ReadOptions();
    EXPECT_FALSE(Env().Options().usbOnly);
    EXPECT_TRUE(Env().Options().rightAlign);
}

TEST_F(EnvTest, RightAlignIsOffOnNt4)
{
    WriteData("[OPTION]\nRIGHT_ALIGN=1\n");
    machine::WriteSystemVersion("nt4");
    ASSERT_TRUE(Initialize());
    EXPECT_FALSE(Env().Options().rightAlign);
    EXPECT_TRUE(Logged("RIGHT ALIGN Option is OFF"));
    EXPECT_FALSE(Logged("RIGHT ALIGN Option is ON"));
}

TEST_F(EnvTest, ADirectoryThatCannotBeJournaledIsNotMade)
{
    WriteData("");
    ASSERT_TRUE(Initialize());
    Env().Paths().SetDirectoryRecorder([](const std::string&) { return false; });
    EXPECT_FALSE(Env().Paths().CreateDestination());
    EXPECT_FALSE(machine::DirectoryExists("C:\\Program Files\\Korvane"));
    EXPECT_TRUE(Env().Paths().CreatedDirectories().empty());
}

TEST_F(EnvTest, SetDestinationMovesOnlyWhenTheDirectoryChanges)
{
    WriteData("");
    ASSERT_TRUE(Initialize());
    CInstallPaths& paths = Env().Paths();
    const std::string key = Env().RegistryKeys().installing;
    char value[260] = {};

    paths.SetDestination("c:\\program files\\korvane\\kv installer\\");
    EXPECT_NE(CRegistry::GetValue(key.c_str(), "Dest_Dir", value, HKEY_LOCAL_MACHINE, 260), 0u);
    EXPECT_EQ(paths.destinationDir, "C:\\Program Files\\Korvane\\KV Installer");

    paths.SetDestination("C:\\Apps\\KV");
    EXPECT_TRUE(Logged("Set Destination ==> C:\\Apps\\KV"));
    EXPECT_EQ(paths.destinationInstallDir, "C:\\Apps\\KV\\Install");
    EXPECT_TRUE(machine::DirectoryExists("C:\\Apps\\KV"));
    // The old, empty chain is gone; Program Files itself stays.
    EXPECT_FALSE(machine::DirectoryExists("C:\\Program Files\\Korvane"));
    EXPECT_TRUE(machine::DirectoryExists("C:\\Program Files"));
    ASSERT_EQ(CRegistry::GetValue(key.c_str(), "Dest_Dir", value, HKEY_LOCAL_MACHINE, 260), 0u);
    EXPECT_STREQ(value, "C:\\Apps\\KV");

    paths.SetDestination("");
    EXPECT_TRUE(Logged("Reset Destination Directory [C:\\Program Files\\Korvane\\KV Installer]"));
    EXPECT_EQ(paths.destinationDir, "C:\\Program Files\\Korvane\\KV Installer");
}

// A change of destination removes only the empty directories the run made;
// empty directories that were there before belong to someone else.
TEST_F(EnvTest, SetDestinationRemovesOnlyDirectoriesItCreated)
{
    WriteData("");
    ASSERT_TRUE(Initialize());
    CInstallPaths& paths = Env().Paths();
    ASSERT_EQ(machine::CreateOneDirectory("C:\\Pre"), machine::kSuccess);
    ASSERT_EQ(machine::CreateOneDirectory("C:\\Pre\\Existing"), machine::kSuccess);
    for (const char* existing : {"C:\\Pre\\Existing", "C:\\Windows\\Inf"}) {
        SCOPED_TRACE(existing);
        paths.SetDestination(existing);
        paths.SetDestination("C:\\Apps\\KV");
        EXPECT_TRUE(machine::DirectoryExists(existing));
    }

    paths.SetDestination("C:\\Pre\\Existing\\New\\Deeper");
    paths.SetDestination("C:\\Apps\\Other");
    EXPECT_FALSE(machine::DirectoryExists("C:\\Pre\\Existing\\New"));
    EXPECT_TRUE(machine::DirectoryExists("C:\\Pre\\Existing"));
    EXPECT_EQ(paths.CreatedDirectories(), (std::vector<std::string>{"C:\\Apps", "C:\\Apps\\Other"}));
}

// A worker reads its snapshot while the wizard thread changes the
// environment: the snapshot keeps the values it was taken with.
TEST_F(EnvTest, AWorkersSnapshotStaysAsItWasTaken)
{
    WriteData("");
    ASSERT_TRUE(Initialize());
    const std::string macros = "$DEST_DIR$|$PORT$|$IP$|$LANG_ABBR$|$LCID$|$SRC_DIR$";
    const std::string before = Env().ExpandMacros(macros);
    const CInstallEnvSnapshot snapshot = Env().Snapshot();
    EXPECT_EQ(snapshot.ExpandMacros(macros), before);

    std::atomic<bool> changing{true};
    std::string seen;
    std::thread worker([&] {
        while (changing)
            seen = snapshot.ExpandMacros(macros);
    });
    for (int n = 0; n < 20; ++n) {
        Env().Paths().SetDestination("C:\\Apps\\KV" + std::to_string(n));
        Env().Paths().SetIP("10.0.0." + std::to_string(n));
    }
    changing = false;
    worker.join();
    EXPECT_EQ(seen, before);
    EXPECT_EQ(snapshot.destinationDir, "C:\\Program Files\\Korvane\\KV Installer");
    EXPECT_EQ(Env().Snapshot().destinationDir, "C:\\Apps\\KV19");
}

TEST_F(EnvTest, PortFollowsTheDefaultRule)
{
    struct Case {
        const char* data;
        std::vector<std::string> ports;
        const char* expected;
    } const cases[] = {
        {"", {}, "FILE:"},
        {"", {"LPT1:"}, "LPT1:"},
        {"[OPTION]\nUSB_ONLY=1\n", {"LPT1:"}, "FILE:"},
        {"[PROGRAM_INFO]\nDEFAULT_PORT=USB001\n", {"LPT1:", "usb001"}, "USB001"},
        {"[PROGRAM_INFO]\nDEFAULT_PORT=USB001\n", {"LPT1:"}, "LPT1:"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        WriteData(c.data);
        Env().SetPortQuery([&c](const std::string& name) {
            for (const std::string& port : c.ports)
                if (profile_text::EqualNoCase(port, name))
                    return true;
            return false;
        });
        ASSERT_TRUE(Initialize());
        EXPECT_EQ(Env().Paths().port, c.expected) << c.data;
    }
    Env().Paths().SetPort("IP_1.2.3.4");
    EXPECT_TRUE(Logged("Set Port : IP_1.2.3.4"));
}

TEST_F(EnvTest, PortsListedInTheRegistryCountWhateverTheirValue)
{
    // Port values come from other programs; a long one must not reach past
    // the buffer it is read into.
    const char* ports = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
    ASSERT_EQ(CRegistry::SetValue(ports, "LPT1:", std::string(4000, 'p').c_str(), HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue(ports, "USB001", std::string(300, 'u').c_str(), HKEY_LOCAL_MACHINE), 0u);
    ASSERT_EQ(CRegistry::SetValue(ports, "COM1:", 1u, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_TRUE(Env().PortExists("LPT1:"));
    EXPECT_TRUE(Env().PortExists("usb001"));
    EXPECT_TRUE(Env().PortExists("COM1:"));
    EXPECT_FALSE(Env().PortExists("LPT2:"));
}

TEST_F(EnvTest, TheBridgeLoadsFromTheDataFileAndChecksTheDevice)
{
    WriteData("[INSTALLER_FILE_INFO]\nUTILITY_DLL=.\\lib\\util.so\n"
              "INSTALLER_DLL=..\\..\\nowhere\\Znrun.dll\n");
    std::filesystem::create_directories(machine::ToHostPath("C:\\pkg\\lib"));
    std::filesystem::copy_file(RECORDING_HELPER, machine::ToHostPath("C:\\pkg\\lib\\util.so"));
    ASSERT_TRUE(Initialize());
    EXPECT_TRUE(Logged("(C:\\..\\nowhere\\Znrun.dll) file does not exist."));
    EXPECT_TRUE(Logged("Load installer DLL fail ()"));

    EXPECT_TRUE(Env().Paths().CheckDevice(false));
    EXPECT_TRUE(Env().Paths().deviceFound);
    EXPECT_TRUE(Logged("Call GetDevicePort(Korvane,KV-100,VID_1234&PID_0001,lpPort,lpdwPortNum)"));
    EXPECT_FALSE(Env().Paths().CheckDevice(true));  // the helper reports USB ports only
}

}  // namespace

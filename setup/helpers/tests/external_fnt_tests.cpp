/*
 * Drives the helper bridge against real shared libraries copied into a temporary machine root, and
 * checks results, log lines and the calls the helpers receive. A fake configuration supplies
 * settings and paths, and the fixture gives each test its own root, log and bridge. One table of
 * calls serves the success, missing-library and fault tests, so a row must hold in all three.
 * Libraries have to be in place before Load runs. Two environment variables steer the helpers: one
 * names the file where calls are recorded, the other selects which entry point faults and how.
 */
#include "helpers/external_fnt.h"

#include "log/log.h"
#include "log/testing/log_entries.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "INSTALLER_FILE_INFO";
// Expected paths and log lines below spell this directory out as literals, so changing it here
// means changing them too.
constexpr const char* kPackage = "C:\\pkg";

// Settings as the data file would give them; paths resolve against the
// package directory like the environment resolves them.
class FakeConfig : public CHelperConfig {
public:
    // Keyed by section and key together, so the plain section and a platform variant can give
    // different values for the same key.
    std::map<std::pair<std::string, std::string>, std::string> settings;
    // With the default, the variant is the plain section itself; a test that wants a separate
    // variant sets this before Load.
    std::string variant = kSection;

    bool ReadSetting(const std::string& section, const std::string& key,
                     std::string& value) const override
    {
        auto found = settings.find({section, key});
        // Reporting a missing key, rather than an empty value, is what lets the bridge fall back
        // to another section or to its default name.
        if (found == settings.end())
            return false;
        value = found->second;
        return true;
    }
    std::string PlatformSection(const std::string&) const override { return variant; }
    std::string ResolveFileName(const std::string& name, bool mustExist) const override
    {
        // A name with a colon in second place is already a full path and is kept. Any other name
        // must start with a dot, which is dropped: ".\data\Znrun.dll" becomes "C:\pkg" plus
        // "\data\Znrun.dll".
        std::string path = name.size() > 1 && name[1] == ':' ? name
                                                               : std::string(kPackage) + name.substr(1);
        // The empty result for an absent file is why the missing-library log lines end in empty
        // parentheses.
        if (mustExist && !machine::FileExists(path))
            return {};
        return path;
    }
};

// A machine root of its own per test, a package directory in it and the
// run's log.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        record_ = root_.dir() / "calls.txt";
        // This hands the helpers the same path that RecordedCalls reads. It lies in the test's own
        // root, so calls from one test do not show up in another.
        setenv("KORVANE_HELPER_RECORD", record_.c_str(), 1);
        // A setting left in the environment would make a helper fault in a test that expects it to
        // work.
        unsetenv("KORVANE_HELPER_FAULT");
        // The bad-format test writes straight into this directory and relies on it being there.
        fs::create_directories(machine::ToHostPath(std::string(kPackage) + "\\data"));
        log_ = std::make_unique<CLog>();
        bridge_ = std::make_unique<CExternalFnt>(*log_);
    }
    void TearDown() override
    {
        // The bridge keeps a reference to the log, so it has to go first.
        bridge_.reset();
        log_.reset();
        unsetenv("KORVANE_HELPER_RECORD");
        unsetenv("KORVANE_HELPER_FAULT");
    }

    // Places a helper library under a Windows-form name of the package.
    static void Install(const char* library, const std::string& relativeName)
    {
        // The leading dot is dropped as in FakeConfig::ResolveFileName, so the copy lands where
        // the bridge will look for that name.
        const fs::path target = machine::ToHostPath(std::string(kPackage) + relativeName.substr(1));
        fs::create_directories(target.parent_path());
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    }

    // Every library at its default name.
    static void InstallEverywhere(const char* library)
    {
        // There is no file of its own for the test-page library: the bridge takes the diagnosis
        // library for it when nothing else is configured.
        for (const char* name : {".\\data\\Znrun.dll", ".\\data\\Znutil.dll", ".\\data\\Znrmtint.dll",
                                 ".\\data\\Zndiag.dll", ".\\data\\ZnNetMan.dll", ".\\ZNres.dll",
                                 ".\\data\\ZNpre.dll", ".\\data\\Setip.dll"})
            Install(library, name);
    }

    // The log's entries without their time stamps.
    static std::vector<std::string> LogLines() { return LogEntries("helpers_tests"); }
    static bool Logged(const std::string& line) { return LogHasEntry("helpers_tests", line); }

    std::vector<std::string> RecordedCalls() const
    {
        std::vector<std::string> calls;
        // If no helper was ever called the file does not exist, the stream fails to open and the
        // result is empty, which the missing-library test counts on.
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return calls;
    }

    // First, so it outlives the log and the bridge that write into it.
    TempRoot root_;
    fs::path record_;
    FakeConfig config_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<CExternalFnt> bridge_;
};

// One guarded call of every entry point the installer calls, with the log
// line it writes, the result it gives when the helper fails and the line
// the recording helper writes for it.
struct CallCase {
    // Must be the exact entry point name, because the expected "==> NULL" and "GPF" lines and the
    // fault setting are built from it.
    const char* name;
    // The 64-bit result holds bool, int32_t and uint32_t values unchanged, so -1 and 1067 can be
    // compared the same way.
    std::function<int64_t(const CExternalFnt&)> call;
    const char* logLine;  // nullptr: the call is not logged
    // Applies to a fault and to a missing entry point alike, except for SetIP, which gives 1067
    // for a fault and 127 when missing.
    int64_t failure;
    const char* recorded;
};

std::vector<CallCase> AllCalls()
{
    using B = const CExternalFnt&;
    // Row order matters, since the recorded calls are compared as one sequence. The logged and
    // recorded forms may differ: MyGetPrinterDesc logs only the address but passes the flag as
    // well, and a null window is logged as 0 but recorded as "(nil)".
    return {
        {"GetDevicePort",
         [](B b) {
             std::vector<std::string> ports;
             // Starts at 0 so that the expected -1 can only come from the bridge writing it.
             int32_t count = 0;
             b.GetDevicePort("Korvane", "KV-100", "VID_1234&PID_0001", ports, count);
             return int64_t{count};
         },
         "Call GetDevicePort(Korvane,KV-100,VID_1234&PID_0001,lpPort,lpdwPortNum)", -1,
         "GetDevicePort(Korvane,KV-100,VID_1234&PID_0001)"},
        {"StartPreventPnP", [](B b) { return int64_t{b.StartPreventPnP("p1")}; },
         "Call StartPreventPnP(p1)", 0, "StartPreventPnP(p1)"},
        {"EndPreventPnP", [](B b) { return int64_t{b.EndPreventPnP("p1")}; },
         "Call EndPreventPnP(p1)", 0, "EndPreventPnP(p1)"},
        {"RemoveHardwareWizardDialog", [](B b) { return int64_t{b.RemoveHardwareWizardDialog()}; },
         nullptr, 0, "RemoveHardwareWizardDialog()"},
        {"MySetForegroundNHWdDialog", [](B b) { return int64_t{b.MySetForegroundNHWdDialog()}; },
         nullptr, 0, "MySetForegroundNHWdDialog()"},
        {"SystemRefresh", [](B b) { return int64_t{b.SystemRefresh("KorvaneKV-100", "VID")}; },
         "Call SystemRefresh(KorvaneKV-100,VID)", 0, "SystemRefresh(KorvaneKV-100,VID)"},
        {"RemoveUnknownDev", [](B b) { return int64_t{b.RemoveUnknownDev("KorvaneKV-100", "VID")}; },
         "Call RemoveUnknownDev(KorvaneKV-100,VID)", 0, "RemoveUnknownDev(KorvaneKV-100,VID)"},
        {"SaveFile", [](B b) { return int64_t{b.SaveFile("C:\\r.reg", "Software\\K", 0)}; },
         "Call SaveFile(C:\\r.reg,Software\\K,0)", 0, "SaveFile(C:\\r.reg,Software\\K,0)"},
        {"GetDiskFreeSpaceZN", [](B b) { return int64_t{b.GetDiskFreeSpaceZN("C:\\")}; },
         "Call GetDiskFreeSpaceZN(C:\\)", 0, "GetDiskFreeSpaceZN(C:\\)"},
        {"MyGetDeviceIDFromPort",
         [](B b) {
             std::string id;
             return int64_t{b.MyGetDeviceIDFromPort("USB001", id)};
         },
         "Call MyGetDeviceIDFromPort", 0, "MyGetDeviceIDFromPort(USB001)"},
        {"MyInstall", [](B b) { return int64_t{b.MyInstall(0, "Software\\K\\P\\Installing", "Software\\K\\P\\Installing\\Items\\DRV", 1)}; },
         "Call MyInstall(0,Software\\K\\P\\Installing,Software\\K\\P\\Installing\\Items\\DRV,1)", 0,
         "MyInstall(0,Software\\K\\P\\Installing,Software\\K\\P\\Installing\\Items\\DRV,1)"},
        {"MyCreateShortCut", [](B b) { return int64_t{b.MyCreateShortCut(0, "Inst", "Inst\\Shortcut\\S1")}; },
         "Call MyCreateShortCut(0,Inst,Inst\\Shortcut\\S1)", 0,
         "MyCreateShortCut(0,Inst,Inst\\Shortcut\\S1)"},
        {"Diagnosis", [](B b) { return int64_t{b.Diagnosis("Korvane", "P1", "KV-100", "VID")}; },
         "Call Diagnosis(Korvane,P1,KV-100,VID)", 0, "Diagnosis(Korvane,P1,KV-100,VID)"},
        {"DiagnosisEx", [](B b) { return int64_t{b.DiagnosisEx("Korvane", "P1", "KV-100", "VID", 0)}; },
         "Call DiagnosisEx(Korvane,P1,KV-100,VID,0)", 0, "DiagnosisEx(Korvane,P1,KV-100,VID,0)"},
        {"PrintTestPage", [](B b) { return int64_t{b.PrintTestPage("P1", "a", "b", "C:\\pkg\\ZNres.dll", "c")}; },
         "Call PrintTestPage(P1,a,b,C:\\pkg\\ZNres.dll,c)", -1,
         "PrintTestPage(P1,a,b,C:\\pkg\\ZNres.dll,c)"},
        {"MetaTestPage", [](B b) { return int64_t{b.MetaTestPage("P1", "a")}; },
         "Call MetaTestPage(P1,a)", -1, "MetaTestPage(P1,a)"},
        {"PrintPrnFile", [](B b) { return int64_t{b.PrintPrnFile("P1", "a")}; },
         "Call PrintPrnFile(P1,a)", -1, "PrintPrnFile(P1,a)"},
        {"MyGetPrinterDesc",
         [](B b) {
             std::string description;
             return int64_t{b.MyGetPrinterDesc("192.168.0.20", description, 1)};
         },
         "Call MyGetPrinterDesc(192.168.0.20)", -1, "MyGetPrinterDesc(192.168.0.20,1)"},
        {"MyGetIPX",
         [](B b) {
             std::string ipx;
             return int64_t{b.MyGetIPX("192.168.0.20", ipx)};
         },
         "Call MyGetIPX(192.168.0.20)", 0, "MyGetIPX(192.168.0.20)"},
        {"MySetNetworkPort", [](B b) { return int64_t{b.MySetNetworkPort("IP_1.2.3.4", "1.2.3.4", "t1", "t2", "t3", 1)}; },
         "Call MySetNetworkPort(IP_1.2.3.4,1.2.3.4,t1,t2,t3,1)", 0,
         "MySetNetworkPort(IP_1.2.3.4,1.2.3.4,t1,t2,t3,1)"},
        {"MySetNetworkPortEx",
         [](B b) { return int64_t{b.MySetNetworkPortEx("IP_1.2.3.4", "1.2.3.4", "c", "ipx", "t1", "t2", "t3", 0)}; },
         "Call MySetNetworkPortEx(IP_1.2.3.4,1.2.3.4,c,ipx,t1,t2,t3,0)", 0,
         "MySetNetworkPortEx(IP_1.2.3.4,1.2.3.4,c,ipx,t1,t2,t3,0)"},
        {"MyDelNetworkPort", [](B b) { return int64_t{b.MyDelNetworkPort("IP_1.2.3.4", "t", 1)}; },
         "Call MyDelNetworkPort(IP_1.2.3.4,t,1)", 0, "MyDelNetworkPort(IP_1.2.3.4,t,1)"},
        {"Preinstall", [](B b) { return int64_t{b.Preinstall("/P x /S 0", nullptr)}; },
         "Call Preinstall(/P x /S 0,0)", 0, "Preinstall(/P x /S 0,(nil))"},
        {"SetIP", [](B b) { return int64_t{b.SetIP("a", "b", "c", "d")}; },
         "Call SetIP(a,b,c,d)", 1067, "SetIP(a,b,c,d)"},
        {"GetNetPrinter",
         [](B b) {
             // Null records with a zero size is the query form, logged as three zeros.
             uint32_t size = 0;
             uint32_t count = 0;
             return int64_t{b.GetNetPrinter(nullptr, size, count)};
         },
         "Call GetNetPrinter(0,0,0)", 1, "GetNetPrinter(null,0)"},
        {"DoRemoteInstall", [](B b) { return int64_t{b.DoRemoteInstall("HOST1")}; }, nullptr, 0,
         "DoRemoteInstall(HOST1,HOST1)"},
    };
}

TEST_F(BridgeTest, EveryCallReachesItsEntryPointWithItsArgumentsAndLogLine)
{
    InstallEverywhere(RECORDING_HELPER);
    ASSERT_TRUE(bridge_->Load(kSection, config_));

    std::vector<std::string> expected;
    for (const CallCase& c : AllCalls()) {
        SCOPED_TRACE(c.name);
        c.call(*bridge_);
        expected.push_back(c.recorded);
        if (c.logLine) {
            EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
        }
    }
    // Comparing the whole sequence shows that each call reached its helper exactly once and in
    // order, and that Load itself triggered none.
    EXPECT_EQ(RecordedCalls(), expected);
}

TEST_F(BridgeTest, OutputBuffersComeBackAsTexts)
{
    InstallEverywhere(RECORDING_HELPER);
    bridge_->Load(kSection, config_);

    std::vector<std::string> ports;
    int32_t count = 0;
    EXPECT_TRUE(bridge_->GetDevicePort("K", "M", "V", ports, count));
    EXPECT_EQ(count, 2);
    // The helper fills one buffer with NUL-terminated names; the bridge must split it into
    // separate strings.
    EXPECT_EQ(ports, (std::vector<std::string>{"USB001", "USB002"}));

    std::string text;
    EXPECT_EQ(bridge_->MyGetDeviceIDFromPort("USB001", text), 1);
    EXPECT_EQ(text, "MFG:Korvane;MDL:KV-100;CMD:PCL;");
    // Success is 0 here but 1 for the device ID above. The same string is reused, so the
    // description must replace the old text, not append to it.
    EXPECT_EQ(bridge_->MyGetPrinterDesc("1.2.3.4", text, 0), 0);
    EXPECT_EQ(text, "Korvane KV-100 network printer");

    uint32_t size = 0;
    uint32_t printers = 0;
    // The first call passes no buffer and only learns the size; the second uses that size to grow
    // the vector before the helper fills it.
    EXPECT_EQ(bridge_->GetNetPrinter(nullptr, size, printers), 0);
    std::vector<unsigned char> records;
    EXPECT_EQ(bridge_->GetNetPrinter(&records, size, printers), 0);
    // Stops the test here on a wrong size, because the checks below index into the record.
    ASSERT_EQ(records.size(), 65u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&records[7]), 6), "KV-100");
    EXPECT_EQ(records[53], 192);
}

TEST_F(BridgeTest, MissingLibrariesLeaveEveryCallNullAndFailing)
{
    // No section at all: every default is tried and none exists.
    ASSERT_TRUE(bridge_->Load(kSection, config_));
    for (const char* line : {"Load installer DLL fail ()", "Load Utility DLL fail ()",
                             "Load Remote DLL fail ()", "Load Diagnosis DLL fail ()",
                             "Load TestPage DLL fail ()", "Get network Netmanager DLL fail",
                             "Load Resource DLL fail ()", "Load Preinstaller DLL fail ()",
                             "Load SetIP DLL fail ()"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    // The network manager has its own failure wording, so the common form must not appear for it.
    EXPECT_FALSE(Logged("Load Netmanager DLL fail ()"));

    for (const CallCase& c : AllCalls()) {
        SCOPED_TRACE(c.name);
        // The name is compared as a std::string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(c.call(*bridge_), c.name == std::string("SetIP") ? 127 : c.failure);
        // Expected even of the calls whose ordinary call line is not logged.
        EXPECT_TRUE(Logged(std::string("Call ") + c.name + " ==> NULL"));
        if (c.logLine) {
            // The entry point is looked up before the call is logged, so a missing one leaves no
            // call line. This needs Logged to match whole entries: "Call MyGetDeviceIDFromPort" is
            // also the start of that call's "==> NULL" line.
            EXPECT_FALSE(Logged(c.logLine));
        }
    }
    EXPECT_TRUE(RecordedCalls().empty());
}

TEST_F(BridgeTest, AFileThatIsNoLibraryFailsItsLoadWithBadFormat)
{
    const fs::path target = machine::ToHostPath("C:\\pkg\\data\\Znrun.dll");
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // opens the file.
    std::ofstream(target) << "MZ this is not a shared object\n";

    bridge_->Load(kSection, config_);
    const std::vector<std::string> lines = LogLines();
    // Since the file exists, its path resolves and appears in the parentheses; the failure comes
    // from loading it, not from finding it.
    auto at = std::find(lines.begin(), lines.end(), "Load installer DLL fail (C:\\pkg\\data\\Znrun.dll)");
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    // The entry after the failure line must carry 193, the Windows error code for a file that is
    // not a valid program image.
    EXPECT_NE((at + 1)->find("193"), std::string::npos) << *(at + 1);
    EXPECT_EQ(bridge_->MyInstall(0, "a", "b", 0), 0);
    EXPECT_TRUE(Logged("Call MyInstall ==> NULL"));
}

TEST_F(BridgeTest, ConfiguredPathsComeFromThePlatformVariantFirst)
{
    Install(RECORDING_HELPER, ".\\lib\\installer-xp.so");
    Install(RECORDING_HELPER, ".\\lib\\diag.so");
    config_.variant = "INSTALLER_FILE_INFO.XP";
    config_.settings[{"INSTALLER_FILE_INFO.XP", "INSTALLER_DLL"}] = ".\\lib\\installer-xp.so";
    // Points at a file that is not there, so if the plain section won over the variant, MyInstall
    // would give 0 instead of 1.
    config_.settings[{kSection, "INSTALLER_DLL"}] = ".\\lib\\missing.so";
    // The test-page library falls back to the diagnosis library of the
    // plain section only.
    config_.settings[{kSection, "DIAGNOSIS_DLL"}] = ".\\lib\\diag.so";
    // Set only in the plain section, so finding it shows the fallback from the variant. Just the
    // path is checked, so any file in place will do.
    config_.settings[{kSection, "UNINSTALLER_EXE"}] = ".\\lib\\diag.so";

    bridge_->Load(kSection, config_);
    EXPECT_EQ(bridge_->MyInstall(0, "k", "i", 0), 1);
    // A result of 0 instead of -1 shows that the entry point was found in the diagnosis library,
    // as no test-page library is configured.
    EXPECT_EQ(bridge_->PrintTestPage("P1", "", "", "", ""), 0);
    // Empty arguments keep their commas in the log line.
    EXPECT_TRUE(Logged("Call PrintTestPage(P1,,,,)"));
    EXPECT_EQ(bridge_->UninstallerPath(), "C:\\pkg\\lib\\diag.so");
    EXPECT_EQ(bridge_->ManualViewerPath(), "");
    EXPECT_FALSE(Logged("Load TestPage DLL fail (C:\\pkg\\lib\\diag.so)"));
}

TEST_F(BridgeTest, ReleaseLeavesEveryEntryPointMissing)
{
    InstallEverywhere(RECORDING_HELPER);
    bridge_->Load(kSection, config_);
    EXPECT_NE(bridge_->ResourceLibrary(), nullptr);
    EXPECT_EQ(bridge_->ResourceLibraryPath(), "C:\\pkg\\ZNres.dll");
    bridge_->Release();
    EXPECT_EQ(bridge_->ResourceLibrary(), nullptr);
    EXPECT_EQ(bridge_->SaveFile("f", "k", 0), 0);
    // The result 0 alone would not tell a missing entry point from a fault, which also gives 0 for
    // SaveFile; this line does.
    EXPECT_TRUE(Logged("Call SaveFile ==> NULL"));
}

// Every entry point faults in every way in turn; each call fails with its
// "GPF" line and the next call still works.
void FaultEveryEntryPoint(const CExternalFnt& bridge, std::vector<std::string>& failures)
{
    for (const char* mode : {"throw", "segv", "abort"}) {
        for (const CallCase& c : AllCalls()) {
            // For example "SaveFile:segv", which makes only that entry point fault, and in that
            // way.
            const std::string setting = std::string(c.name) + ":" + mode;
            setenv("KORVANE_HELPER_FAULT", setting.c_str(), 1);
            const int64_t result = c.call(bridge);
            if (result != c.failure)
                failures.push_back(setting + " gave " + std::to_string(result));
        }
    }
    // Needed by ExpectEveryGpfLine, whose last call expects a helper that no longer faults.
    unsetenv("KORVANE_HELPER_FAULT");
}

class FaultingBridgeTest : public BridgeTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the root that the libraries are copied
        // into and the bridge that loads them.
        BridgeTest::SetUp();
        InstallEverywhere(FAULTING_HELPER);
        bridge_->Load(kSection, config_);
    }

    void ExpectEveryGpfLine()
    {
        for (const CallCase& c : AllCalls()) {
            // Many entry points return 0 on failure, which could pass for an ordinary result, so
            // the log line is needed to show that the fault was really caught.
            EXPECT_TRUE(Logged(std::string("Call ") + c.name + "() ==> GPF!!!!")) << c.name;
        }
        // After all that, a call that does not fault still works.
        EXPECT_EQ(bridge_->MyInstall(0, "k", "i", 0), 1);
    }
};

TEST_F(FaultingBridgeTest, FaultsAreContainedOnTheMainThread)
{
    std::vector<std::string> failures;
    FaultEveryEntryPoint(*bridge_, failures);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    ExpectEveryGpfLine();
}

TEST_F(FaultingBridgeTest, FaultsAreContainedOnAWorkerThread)
{
    std::vector<std::string> failures;
    // The bridge was loaded on the main thread but is called from this one, so containment must
    // not depend on the thread that ran Load. The main thread only waits meanwhile, so nothing
    // else touches the environment or the vector.
    std::thread worker([&] { FaultEveryEntryPoint(*bridge_, failures); });
    // Must come before failures is read, as the vector has no lock.
    worker.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    ExpectEveryGpfLine();
}

}  // namespace

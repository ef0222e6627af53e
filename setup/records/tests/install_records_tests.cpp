// The install records across whole runs: install, cancel, rollback,
// removal and a run killed half-way.
#include "records_fixture.h"

#include "profile/text.h"

#include <algorithm>

namespace {

// Runs the records with the application's side replaced by test state: the item answers come from
// members and the registry, and dispatched commands are noted rather than carried out.
// InstallProduct and RemoveProduct play whole runs on top of that, so a test can begin from a
// finished installation or check that a removal leaves nothing.
class InstallRecordsTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // The answer is read from the member at the time of the call, so a test may fill itemKeys_
        // after this setup.
        items_.keyNames = [this] { return itemKeys_; };
        items_.displayName = [](const std::string& key) { return "Item " + key; };
        items_.shortcutNames = [] { return std::vector<std::string>{"KV Tools"}; };
        items_.anyItemInstalled = [this] { return ItemInstalled(); };
        // An installation is worth keeping when its key exists, names a destination and an item is
        // still installed; Text gives "<missing>" for an absent value.
        items_.hasRemovableInstall = [this] {
            return KeyExists(std::string(kInstalled)) && Text(kInstalled, "Dest_Dir") != "<missing>" &&
                   ItemInstalled();
        };
        actions_.dispatch = [this](const CommandRecord& record) {
            // The noted text is the type and the first two parameters joined by blanks, so a
            // command with an empty second parameter ends in a blank.
            dispatched_.push_back(record.type + " " + record.params[0] + " " + record.params[1]);
            // The uninstaller program removes its own copy.
            if (record.type == "CT_EXE_FILE_NOWAIT" && uninstallerStarts_)
                std::filesystem::remove(machine::ToHostPath(record.params[0]));
            // Only the start of the uninstaller can be made to fail; other commands report
            // success.
            return uninstallerStarts_ || record.type != "CT_EXE_FILE_NOWAIT";
        };
        actions_.copyOneFile = [this](const std::string& source, const std::string& destination) {
            if (!Exists(source))
                return false;
            // The entry comes before the file, and a missing source returns earlier, so a failed
            // copy leaves no entry behind.
            Journal().AddHistoryEntry(destination, HistoryKind::File);
            WriteFile(destination);
            return true;
        };
        actions_.deleteNetworkPorts = [this] { portsDeleted_ = true; };
        // A fixed process number makes the uninstaller's command line predictable: it appears
        // there as /I0x1a2b.
        actions_.processId = 0x1a2b;
    }

    // The item counts as installed as long as its value is in the uninstall information; removing
    // that value is how the tests uninstall it.
    bool ItemInstalled() const { return ValueExists(kUninstallInfo, "KV Driver"); }

    // An item record as the item list writes it, with its install state.
    static void WriteItem(const std::string& key, uint32_t installNow, const char* uninstCmd,
                          const char* uninstallValueName)
    {
        const std::string path = std::string(kInstalling) + "\\Items\\" + key;
        SetText(path, "Item_Name", key.c_str());
        SetNumber(path, "InstallNow", installNow);
        // A null pointer leaves the value out of the record, while an empty string writes an empty
        // value; the tests tell these two apart.
        if (uninstCmd)
            SetText(path, "UninstCmd", uninstCmd);
        if (uninstallValueName)
            SetText(path, "Uninstall_Value_Name", uninstallValueName);
    }

    // A first installation carried to its end: files, the installer
    // library's registry entries, a shortcut record, then CT_INSTALL_UPDATE.
    void InstallProduct()
    {
        StartRun();
        InstallDirectory(std::string(kDestination) + "\\Install\\");
        InstallFile(std::string(kDestination) + "\\Install\\kvtool.exe");
        InstallFile("C:\\Windows\\Inf\\oem3.inf");
        // The key is journaled before the value that creates it, so that the removal can delete
        // the key once it is empty.
        ASSERT_TRUE(Journal().AddHistoryEntry(std::string("HKEY_LOCAL_MACHINE\\") + kUninstallInfo,
                                              HistoryKind::Key));
        InstallValue(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kUninstallInfo, "KV Driver");
        InstallValue(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Kv", "Quality");
        itemKeys_ = {"DRIVER"};
        // The state 2 means installed. The item has no uninstall command, so its value in the
        // uninstall information is what makes it removable.
        WriteItem("DRIVER", 2, nullptr, "KV Driver");
        SetText(std::string(kInstalling) + "\\Shortcut\\KV Tools", "Name", "KV Tools");
        const std::string link = "C:\\ProgramData\\Start Menu\\Programs\\Korvane\\KV Tools.lnk";
        CInstallUpdateSteps steps;
        // The shortcut is made from inside InstallUpdate, so that its entry still reaches the
        // installing history before the histories are merged.
        steps.createShortcuts = [&] {
            Journal().AddHistoryEntry(link, HistoryKind::Shortcut);
            WriteFile(link);
        };
        ASSERT_TRUE(Records().InstallUpdate(steps));
        // The argument tells whether the run was cancelled; this one ended normally.
        Records().EndRun(false);
    }

    // What a removal run does: the item's uninstall removes its value,
    // then CT_DELETE_ALL and the end of the run.
    void RemoveProduct()
    {
        // Dropping the records object makes the removal begin as a new process would, with nothing
        // remembered from the installation.
        records_.reset();
        StartRun(2);
        // This has to come before DeleteAll, which refuses to work while an item is still
        // installed.
        CRegistry::DeleteValue(kUninstallInfo, "KV Driver", HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Records().DeleteAll());
        Records().EndRun(false);
    }

    // Nothing of the product: no file or folder, no key, no value.
    void ExpectNothingLeft()
    {
        EXPECT_FALSE(Exists("C:\\Program Files\\Korvane"));
        EXPECT_FALSE(Exists("C:\\Windows\\Inf\\oem3.inf"));
        EXPECT_FALSE(Exists("C:\\ProgramData\\Start Menu\\Programs\\Korvane"));
        EXPECT_FALSE(Exists(env_->SystemDirs().temp + "\\ZNDelAll.exe"));
        EXPECT_FALSE(KeyExists("Software\\Korvane"));
        // The key itself may remain; the check fails only if the Quality value is still in it.
        EXPECT_FALSE(KeyExists("Software\\Kv", HKEY_CURRENT_USER) &&
                     ValueExists("Software\\Kv", "Quality", HKEY_CURRENT_USER));
    }

    // The order matters: a failed item is named by its index in this list.
    std::vector<std::string> itemKeys_;
    std::vector<std::string> dispatched_;
    bool uninstallerStarts_ = true;
    bool portsDeleted_ = false;
};

TEST_F(InstallRecordsTest, OnlyItemsThatCanBeRemovedAgainGoToTheInstalledRecord)
{
    struct Case {
        const char* key;
        uint32_t installNow;
        const char* uninstCmd;
        const char* uninstallValueName;
        bool saved;
    };
    // A record is kept when the item is installed and can be removed again, by a command that is
    // not empty or by an uninstall value that exists. EMPTYCMD has an empty command and is kept
    // because of its value; SELECTED has a command but was not installed.
    const Case cases[] = {
        {"SELECTED", 1, "uninst.exe", nullptr, false},  // selected, not installed
        {"COMMAND", 2, "uninst.exe", nullptr, true},
        {"VALUE", 2, nullptr, "KV Value", true},
        {"EMPTYCMD", 2, "", "KV Value", true},
        {"NOVALUE", 2, nullptr, "KV Missing", false},
        {"NOTHING", 2, nullptr, nullptr, false},
    };
    StartRun();
    // Just KV Value is created, so the record that names KV Missing points at nothing.
    SetText(kUninstallInfo, "KV Value", "1");
    for (const Case& c : cases) {
        itemKeys_.push_back(c.key);
        WriteItem(c.key, c.installNow, c.uninstCmd, c.uninstallValueName);
    }
    SetText(std::string(kInstalling) + "\\Shortcut\\KV Tools", "Target", "C:\\Kv\\kv.exe");

    Records().SaveInstalledRecords();

    for (const Case& c : cases)
        EXPECT_EQ(KeyExists(std::string(kInstalled) + "\\Items\\" + c.key), c.saved) << c.key;
    // The run's own values and the shortcut records are saved whatever becomes of the single
    // items.
    EXPECT_EQ(Text(kInstalled, "Dest_Dir"), kDestination);
    EXPECT_EQ(Number(kInstalled, "Setup_Type"), 1u);
    EXPECT_EQ(Text(std::string(kInstalled) + "\\Shortcut\\KV Tools", "Target"), "C:\\Kv\\kv.exe");
}

TEST_F(InstallRecordsTest, FailedItemsAreKeptInTheOrderOfFailure)
{
    StartRun();
    itemKeys_ = {"DRIVER", "TOOLS"};
    const CFailedItems& failed = Records().FailedItems();
    EXPECT_EQ(failed.GetFailedCount(), 0u);

    // The call takes an index into the item list, but the record stores the key name under the
    // number of the failure: item 1 is TOOLS and goes into slot 0.
    ASSERT_TRUE(failed.AddFailedItem(1));
    EXPECT_EQ(Number(std::string(kInstalling) + "\\InstallFail", "Count"), 1u);
    EXPECT_EQ(Text(std::string(kInstalling) + "\\InstallFail", "0"), "TOOLS");

    ASSERT_TRUE(failed.AddFailedItem(0));
    // With two items, 2 and -1 are both outside the list; they are refused and the count stays at
    // 2.
    EXPECT_FALSE(failed.AddFailedItem(2));
    EXPECT_FALSE(failed.AddFailedItem(-1));
    EXPECT_EQ(failed.GetFailedCount(), 2u);
    // Names are asked for by order of failure and pass through the display name lookup, so slot 0
    // gives "Item TOOLS" although DRIVER comes first in the list.
    EXPECT_EQ(failed.GetFailedItemName(0), "Item TOOLS");
    EXPECT_EQ(failed.GetFailedItemName(1), "Item DRIVER");
    EXPECT_EQ(failed.GetFailedItemName(2), "");
}

TEST_F(InstallRecordsTest, AnInstallationIsRecordedAndRegisteredForRemoval)
{
    InstallProduct();

    // Finishing the run takes the installing key away; its contents have moved to the installed
    // record and history.
    EXPECT_FALSE(KeyExists(kInstalling));
    EXPECT_TRUE(KeyExists(std::string(kInstalled) + "\\Items\\DRIVER"));
    EXPECT_EQ(Text(kInstalledHistory, "DestDir0"), std::string(kDestination) + "\\Install");
    EXPECT_EQ(Number(kInstalledHistory, "NumOfShortcuts"), 1u);
    // The whole list is compared, so this also shows that registering the uninstall entry is the
    // one command dispatched.
    EXPECT_EQ(dispatched_, std::vector<std::string>{"CT_ADDREG ADD_REG.UNINSTKEY "});
    EXPECT_TRUE(Logged("Save Installed Registry Key"));
    EXPECT_TRUE(Exists(std::string(kDestination) + "\\Install\\kvtool.exe"));
}

TEST_F(InstallRecordsTest, RemovalLeavesNothingOfTheProduct)
{
    // SourcePath_ORG holds the path to go back to. The removal must move it into SourcePath and
    // delete the saved value.
    SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "SourcePath", "C:\\pkg\\Driver");
    SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "SourcePath_ORG", "C:\\Windows\\Inf");
    InstallProduct();
    // The installation dispatched a command of its own, and the indexes below count from the start
    // of the removal.
    dispatched_.clear();

    RemoveProduct();

    ExpectNothingLeft();
    EXPECT_TRUE(Exists("C:\\Program Files"));
    const std::string uninstaller = env_->SystemDirs().temp + "\\ZNDelAll.exe";
    // Stopping here on a short list keeps the two index accesses below within bounds.
    ASSERT_GE(dispatched_.size(), 2u);
    // The uninstaller is started first, with the folder to clear and the number of the process,
    // and the uninstall entry is unregistered after that.
    EXPECT_EQ(dispatched_[0], "CT_EXE_FILE_NOWAIT " + uninstaller + " /P\"" + kDestination +
                                  "\\Install\" /I0x1a2b");
    EXPECT_EQ(dispatched_[1], "CT_DELREG ADD_REG.UNINSTKEY ");
    EXPECT_EQ(Text("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "SourcePath"), "C:\\Windows\\Inf");
    EXPECT_FALSE(ValueExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "SourcePath_ORG"));
}

// The running uninstaller owns its copy: the removal neither deletes it
// under the program nor leaves it for the machine's next start. A copy
// whose program could not start goes with the run.
TEST_F(InstallRecordsTest, TheUninstallersCopyLeavesTheJournalOnceItRuns)
{
    const std::string uninstaller = env_->SystemDirs().temp + "\\ZNDelAll.exe";
    // The first round leaves nothing behind, so the second can install afresh on the same machine.
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "started" : "not started");
        InstallProduct();
        uninstallerStarts_ = starts;
        records_.reset();
        StartRun(2);
        CRegistry::DeleteValue(kUninstallInfo, "KV Driver", HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Records().DeleteAll());
        // A started uninstaller has deleted its copy during the dispatch. One that did not start
        // still lies there after DeleteAll and is left to the end of the run.
        EXPECT_EQ(Exists(uninstaller), !starts);
        Records().EndRun(false);

        // Counting deletion requests, not looking at the disk, shows whether the journal still
        // held the copy. Case is ignored because the journal may store the path in upper case.
        const auto handedToDeletion = std::count_if(deleted_.begin(), deleted_.end(), [&](const std::string& path) {
            return profile_text::EqualNoCase(path, uninstaller);
        });
        EXPECT_EQ(handedToDeletion, starts ? 0 : 1);
        ExpectNothingLeft();
        deleted_.clear();
    }
}

TEST_F(InstallRecordsTest, RemovalWaitsWhileAnItemIsStillInstalled)
{
    InstallProduct();
    dispatched_.clear();

    // The item's value is still there, so DeleteAll returns false before it has dispatched a
    // command or undone an entry.
    EXPECT_FALSE(Records().DeleteAll());

    EXPECT_TRUE(KeyExists(kInstalledHistory));
    EXPECT_TRUE(ValueExists(kUninstallInfo, "KV Driver"));
    EXPECT_TRUE(Exists(std::string(kDestination) + "\\Install\\kvtool.exe"));
    EXPECT_TRUE(dispatched_.empty());
}

TEST_F(InstallRecordsTest, AMissingUninstallerIsLoggedAndTheRemovalGoesOn)
{
    InstallProduct();
    CRegistry::DeleteValue(kUninstallInfo, "KV Driver", HKEY_LOCAL_MACHINE);
    // With its source gone, copying the uninstaller fails; the item's value was removed above, so
    // that nothing else holds the removal up.
    std::filesystem::remove(machine::ToHostPath("C:\\pkg\\data\\ZNDelAll.exe"));

    ASSERT_TRUE(Records().DeleteAll());

    EXPECT_TRUE(Logged("Copy uninstaller fail. create uninstall process fail!!"));
    EXPECT_FALSE(KeyExists(kInstalled));
    EXPECT_FALSE(Exists("C:\\Program Files\\Korvane"));
}

// A removal started where the product was never installed still made the
// destination folders at start-up; the end of the run takes them away.
TEST_F(InstallRecordsTest, ARemovalWithoutAnInstallationLeavesNoFolders)
{
    StartRun(2);
    // Checking that the folder exists first gives the later check for its absence a meaning.
    ASSERT_TRUE(Exists(kDestination));

    Records().EndRun(false);

    EXPECT_FALSE(Exists("C:\\Program Files\\Korvane"));
    EXPECT_TRUE(Exists("C:\\Program Files"));
    EXPECT_FALSE(KeyExists("Software\\Korvane"));
}

// A first installation cancelled, or a silent one that failed, half-way:
// everything the run did goes, with both keys.
TEST_F(InstallRecordsTest, EndingAFirstInstallationThatDidNotFinishRollsItBack)
{
    // Without an installed item there is no earlier installation to keep, so both endings must
    // lead to the same full rollback.
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "failed");
        records_.reset();
        StartRun();
        InstallDirectory(std::string(kDestination) + "\\Install\\");
        InstallFile(std::string(kDestination) + "\\Install\\kvtool.exe");
        InstallValue(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Kv", "Quality");
        ASSERT_TRUE(Journal().AddHistoryEntry("C:\\ProgramData\\Menu\\Korvane\\KV.lnk", HistoryKind::Shortcut));
        WriteFile("C:\\ProgramData\\Menu\\Korvane\\KV.lnk");

        Records().EndRun(cancelled);

        ExpectNothingLeft();
        EXPECT_FALSE(Exists("C:\\ProgramData\\Menu\\Korvane"));
        EXPECT_FALSE(KeyExists(kInstalling));
        EXPECT_FALSE(KeyExists(kInstalled));
        // Never registered: the uninstall entry's section is not run.
        EXPECT_TRUE(std::none_of(dispatched_.begin(), dispatched_.end(),
                                 [](const std::string& command) { return command.rfind("CT_DELREG", 0) == 0; }));
        // The network ports go with the installation, cancelled or not.
        EXPECT_TRUE(portsDeleted_);
        // The flag is cleared so that the second round has to set it again.
        portsDeleted_ = false;
    }
}

TEST_F(InstallRecordsTest, CancellingAReinstallKeepsTheInstallation)
{
    InstallProduct();
    records_.reset();
    // Type 3 works on an existing installation, whose item value, key and destination are all
    // still in place.
    StartRun(3);
    InstallFile(std::string(kDestination) + "\\Install\\update.dat");

    // An installation worth keeping exists, so the run's history is merged into the installed one
    // and not undone, even though the run was cancelled.
    Records().EndRun(true);

    EXPECT_FALSE(KeyExists(kInstalling));
    EXPECT_TRUE(KeyExists(std::string(kInstalled) + "\\Items\\DRIVER"));
    EXPECT_TRUE(Exists(std::string(kDestination) + "\\Install\\kvtool.exe"));
    // The kept installation still needs its network ports.
    EXPECT_FALSE(portsDeleted_);
    // The run's file joined the installation's journal: removal takes it too.
    RemoveProduct();
    ExpectNothingLeft();
}

// A run killed at any point leaves its installing key; the next start
// ends that run: a first installation is rolled back, including the
// entry whose change never happened.
TEST_F(InstallRecordsTest, TheNextStartFinishesARunThatWasKilled)
{
    StartRun();
    InstallFile(std::string(kDestination) + "\\a.dll");
    // This entry has no file behind it, as when a run dies between the journal and the disk; the
    // rollback must accept that and go on.
    ASSERT_TRUE(Journal().AddHistoryEntry(std::string(kDestination) + "\\b.dll", HistoryKind::File));
    records_.reset();  // killed before b.dll was written

    // True reports that an unfinished run was found and ended. The second call finds no installing
    // key and returns false.
    EXPECT_TRUE(Records().FinishUnfinishedRun());

    EXPECT_FALSE(Exists("C:\\Program Files\\Korvane"));
    EXPECT_FALSE(KeyExists("Software\\Korvane"));
    EXPECT_FALSE(Records().FinishUnfinishedRun());
}

TEST_F(InstallRecordsTest, AKilledRepairJoinsTheInstallationsJournal)
{
    InstallProduct();
    records_.reset();
    StartRun(3);
    InstallFile(std::string(kDestination) + "\\Install\\patch.dll");
    records_.reset();
    // Even with this answer the repair must not be taken for a first installation, because a
    // rollback would delete files from a working one.
    items_.hasRemovableInstall = [] { return false; };  // an item list not loaded yet

    EXPECT_TRUE(Records().FinishUnfinishedRun());

    EXPECT_FALSE(KeyExists(kInstalling));
    EXPECT_TRUE(Exists(std::string(kDestination) + "\\Install\\patch.dll"));
    // The three files are kvtool.exe and oem3.inf from the installation and patch.dll from the
    // killed repair.
    EXPECT_EQ(Number(kInstalledHistory, "NumOfFiles"), 3u);
}

}  // namespace

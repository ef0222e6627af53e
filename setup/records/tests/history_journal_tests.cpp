// The journal: how entries are recorded, merged and undone.
#include "records_fixture.h"

#include "env/env_records.h"
#include "machine/directories.h"
#include "machine/files.h"
#include "machine/errors.h"
#include "machine/spooler.h"

#include <algorithm>

namespace {

using JournalTest = RecordsTest;

// Files are entered in upper case under File0, File1 and so on, while the undo walks the list from
// its end.
TEST_F(JournalTest, EntriesAreNumberedInRecordingOrderAndUndoneNewestFirst)
{
    const std::vector<std::string> files = {"C:\\Kv\\a.txt", "C:\\Kv\\b.txt", "C:\\Kv\\c.txt"};
    for (const std::string& file : files)
        InstallFile(file);

    // The count is one more than the highest index: three files occupy File0 to File2.
    EXPECT_EQ(Number(kInstallingHistory, "NumOfFiles"), 3u);
    EXPECT_EQ(Text(kInstallingHistory, "File0"), "C:\\KV\\A.TXT");
    EXPECT_EQ(Text(kInstallingHistory, "File2"), "C:\\KV\\C.TXT");

    // Each file is removed under the spelling it has on disk.
    ASSERT_TRUE(Journal().UndoHistory(kInstallingHistory));
    // deleted_ lists the paths in the order the undo handed them to deletion, so comparing the
    // whole vector checks order and spelling together.
    EXPECT_EQ(deleted_, (std::vector<std::string>{"C:\\Kv\\c.txt", "C:\\Kv\\b.txt", "C:\\Kv\\a.txt"}));
    for (const std::string& file : files)
        EXPECT_FALSE(Exists(file)) << file;
}

TEST_F(JournalTest, AnEmptyKeyIsNoHistory)
{
    // An empty key name must report failure, unlike an existing history whose changes are already
    // gone, which undoes successfully.
    EXPECT_FALSE(Journal().UndoHistory(""));
}

// The system's 32-bit files live in SysWOW64 on a 64-bit system, except in
// the directories both kinds of program share.
TEST_F(JournalTest, FilesOfA64BitSystemAreRecordedWhereA32BitInstallerPutsThem)
{
    struct Case {
        bool is64Bit;
        HistoryKind kind;
        const char* path;
        const char* recorded;
    };
    // On a 64-bit system a file under System32 moves to SysWOW64 and is stored in upper case; on a
    // 32-bit one the text stays as given. The spool folder is exempt, a System32 folder outside
    // the Windows directory is no system folder, and directory entries are not converted.
    const Case cases[] = {
        {true, HistoryKind::File, "C:\\Windows\\System32\\kvlang.dll", "C:\\WINDOWS\\SYSWOW64\\KVLANG.DLL"},
        {false, HistoryKind::File, "C:\\Windows\\System32\\kvlang.dll", "C:\\Windows\\System32\\kvlang.dll"},
        {true, HistoryKind::File, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kv.dll",
         "C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\KV.DLL"},
        {true, HistoryKind::File, "C:\\Program Files\\Kv\\System32\\a.dll",
         "C:\\PROGRAM FILES\\KV\\SYSTEM32\\A.DLL"},
        {true, HistoryKind::Directory, "C:\\Windows\\System32\\Kv", "C:\\Windows\\System32\\Kv"},
    };
    for (const Case& c : cases) {
        // The bitness is changed in a copy, and the journal is built from that copy, so the shared
        // environment stays as it was for the next case.
        CSystemDirs dirs = env_->SystemDirs();
        dirs.is64Bit = c.is64Bit;
        const CHistoryJournal journal(env_->RegistryKeys(), dirs, *log_);
        // Clearing the history first makes the new entry the only one, which the size check and
        // the index 0 below rely on.
        CRegistry::DeleteKey(kInstallingHistory, false, HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(journal.AddHistoryEntry(c.path, c.kind));
        const auto operations = journal.Operations(kInstallingHistory, c.kind);
        ASSERT_EQ(operations.size(), 1u) << c.path;
        EXPECT_EQ(operations[0]->Text(), c.recorded) << c.path;
    }
}

// A new root describes a 64-bit Windows: the installer's system files go
// to SysWOW64, where the journal records them, so undoing finds them.
TEST_F(JournalTest, ASystemFileCopiedOnA64BitSystemIsUndoneWhereItLanded)
{
    // The redirection is the point of this test, so it stops here if the environment is not
    // 64-bit.
    ASSERT_TRUE(env_->SystemDirs().is64Bit);
    CFileUndoOps files;
    // Deletion goes through the machine layer, as the copy does, so both resolve a path in the
    // same way; a result of 0 means success.
    files.deleteOneFile = [](const std::string& path) { return machine::DeleteOneFile(path) == 0; };
    const CHistoryJournal journal(env_->RegistryKeys(), env_->SystemDirs(), *log_, files);
    WriteFile("C:\\pkg\\data\\x.dll", "helper");
    const std::string system = env_->SystemDirs().system;
    ASSERT_EQ(system, "C:\\Windows\\System32");
    // One file lies directly in the system folder and one in a subfolder, so that both a file and
    // a folder of the product have to be found again.
    for (const std::string& file : {system + "\\x.dll", system + "\\Kv\\y.dll"}) {
        // The folder has to exist before the copy; cutting the path at its last backslash gives
        // the file's parent.
        ASSERT_EQ(machine::CreateDirectoryPath(file.substr(0, file.rfind('\\')), nullptr), 0u);
        ASSERT_TRUE(journal.AddHistoryEntry(file, HistoryKind::File));
        ASSERT_EQ(machine::CopyFileTo("C:\\pkg\\data\\x.dll", file, false), 0u) << file;
    }
    // Kv can go only when it is empty, so its removal below also shows that the undo takes files
    // before directories.
    ASSERT_TRUE(journal.AddHistoryEntry(system + "\\Kv", HistoryKind::Directory));
    // These checks use host paths directly, because a Windows path would pass through the same
    // redirection that is being tested.
    const std::filesystem::path windows = machine::RootDirectory() / "drive_c" / "Windows";
    EXPECT_TRUE(std::filesystem::exists(windows / "SysWOW64" / "x.dll"));
    EXPECT_TRUE(std::filesystem::exists(windows / "SysWOW64" / "Kv" / "y.dll"));
    EXPECT_FALSE(std::filesystem::exists(windows / "System32" / "x.dll"));

    ASSERT_TRUE(journal.UndoHistory(kInstallingHistory));
    EXPECT_FALSE(std::filesystem::exists(windows / "SysWOW64" / "x.dll"));
    EXPECT_FALSE(std::filesystem::exists(windows / "SysWOW64" / "Kv"));
    // SysWOW64 was not journaled, so it stays when the product's files and folder leave it.
    EXPECT_TRUE(std::filesystem::exists(windows / "SysWOW64"));
}

TEST_F(JournalTest, RegistryEntriesDeleteWhatTheyName)
{
    const std::string settings = "Software\\Kv\\Settings";
    // Kept is the value that two malformed entries below end in; it must outlive both of them.
    for (const char* name : {"Color", "Size", "Kept"})
        ASSERT_EQ(CRegistry::SetValue(settings.c_str(), name, "1", HKEY_CURRENT_USER), 0u);
    ASSERT_EQ(CRegistry::SetValue("Software\\Kv\\Machine", "V", "1", HKEY_LOCAL_MACHINE), 0u);
    // The value lies in Child, so Parent has a subkey and its own entry must fail.
    ASSERT_EQ(CRegistry::SetValue("Software\\Kv\\Parent\\Child", "V", "1", HKEY_CURRENT_USER), 0u);

    struct Case {
        HistoryKind kind;
        const char* entry;
        bool undone;
    };
    // A value entry needs a known root, a key and a name, or it is refused. A key entry is looser
    // about the root: an unknown one is read as the local machine, which is why HKLM works for a
    // key while HKCU fails for a value. Root names match without regard to case.
    const Case cases[] = {
        {HistoryKind::Value, "HKEY_CURRENT_USER\\Software\\Kv\\Settings\\Color", true},
        {HistoryKind::Value, "hkey_current_user\\Software\\Kv\\Settings\\Size", true},
        {HistoryKind::Value, "HKEY_CURRENT_USER\\Kept", false},  // no key between root and name
        {HistoryKind::Value, "HKCU\\Software\\Kv\\Settings\\Kept", false},  // unknown root
        {HistoryKind::Key, "HKLM\\Software\\Kv\\Machine", true},  // unknown root: local machine
        {HistoryKind::Key, "HKEY_CURRENT_USER\\Software\\Kv\\Parent", false},  // has a subkey
        {HistoryKind::Key, "HKEY_CURRENT_USER", false},
    };
    // The operations are made and undone one by one here, without a journal, so each entry's own
    // result can be checked. The context brings together the file actions, the guard and the log
    // they need.
    const CUndoGuard guard(env_->SystemDirs());
    const CFileUndoOps files = FileOps();
    const CUndoContext context{files, guard, *log_};
    for (const Case& c : cases)
        EXPECT_EQ(MakeHistoryOperation(c.kind, c.entry)->Undo(context), c.undone) << c.entry;

    EXPECT_FALSE(ValueExists(settings, "Color", HKEY_CURRENT_USER));
    EXPECT_FALSE(ValueExists(settings, "Size", HKEY_CURRENT_USER));
    EXPECT_TRUE(ValueExists(settings, "Kept", HKEY_CURRENT_USER));
    EXPECT_FALSE(KeyExists("Software\\Kv\\Machine"));
    // The refused Parent entry must not have taken anything below it either.
    EXPECT_TRUE(KeyExists("Software\\Kv\\Parent\\Child", HKEY_CURRENT_USER));
}

TEST_F(JournalTest, AnInfFileGoesToTheSystemsRemovalBeforeItIsDeleted)
{
    InstallFile("C:\\Windows\\Inf\\oem7.inf");
    // An ordinary file beside the INF shows that the system's removal is called for the INF alone:
    // one call is expected for two files.
    InstallFile("C:\\Kv\\readme.txt");

    Journal().UndoHistory(kInstallingHistory);

    ASSERT_EQ(oemInfs_.size(), 1u);
    // The system's removal gets the bare file name, without its folder, in the upper case in which
    // the journal stored the path.
    EXPECT_EQ(oemInfs_[0].name, "OEM7.INF");
    // This was noted during the call, when the file still had to be on disk; by the end of the
    // undo it is gone.
    EXPECT_TRUE(oemInfs_[0].fileStillThere);
    EXPECT_FALSE(Exists("C:\\Windows\\Inf\\oem7.inf"));
    EXPECT_TRUE(Logged("C:\\WINDOWS\\INF\\OEM7.INF file uninstalled"));
}

// An entry is written before its change; a kill in between, an undo
// repeated after a crash or a file removed by hand all leave an entry
// whose change is not there.
TEST_F(JournalTest, UndoingWhatIsNotThereSucceeds)
{
    const struct {
        HistoryKind kind;
        const char* entry;
    } cases[] = {
        {HistoryKind::File, "C:\\Kv\\never.txt"},
        {HistoryKind::Directory, "C:\\Kv\\Never\\"},
        {HistoryKind::DestinationDirectory, "C:\\Kv\\Never\\Install"},
        {HistoryKind::Shortcut, "C:\\ProgramData\\Menu\\Kv\\never.lnk"},
        {HistoryKind::Key, "HKEY_LOCAL_MACHINE\\Software\\Kv\\Never"},
        {HistoryKind::Value, "HKEY_LOCAL_MACHINE\\Software\\Kv\\Never\\Value"},
    };
    const CUndoGuard guard(env_->SystemDirs());
    const CFileUndoOps files = FileOps();
    const CUndoContext context{files, guard, *log_};
    for (const auto& c : cases) {
        // The entry also goes into the journal, so that the whole-history undos further down meet
        // the same absent things.
        ASSERT_TRUE(Journal().AddHistoryEntry(c.entry, c.kind));
        EXPECT_TRUE(MakeHistoryOperation(c.kind, c.entry)->Undo(context)) << c.entry;
    }

    InstallFile("C:\\Kv\\real.txt");
    // Removing the file by its host path goes past the journal, which keeps the entry for it.
    std::filesystem::remove(machine::ToHostPath("C:\\Kv\\real.txt"));
    EXPECT_TRUE(Journal().UndoHistory(kInstallingHistory));
    EXPECT_TRUE(Journal().UndoHistory(kInstallingHistory));
    // Undoing does not empty the lists: never.txt and real.txt are still counted after two undos.
    // That is what lets an interrupted undo be started again.
    EXPECT_EQ(Number(kInstallingHistory, "NumOfFiles"), 2u);
}

// Entries come from the registry, which anyone may write: undo removes
// nothing outside drive C:, no drive top and none of the system's folders.
TEST_F(JournalTest, UndoNeverReachesOutsideTheProductsPlace)
{
    TempDir outside;
    const std::filesystem::path foreign = outside.dir() / "keep.txt";
    std::ofstream(foreign) << "x";
    // Z: followed by a host path names a real file outside drive C:, so a wrong deletion would
    // show up in the checks below.
    const std::string foreignPath = "Z:" + foreign.string();
    const std::string store = "Z:" + (root_.dir() / "registry.db").string();

    // The refused places include other drives, the drive's top written plainly and by way of "..",
    // and the system's own folders. The kinds vary because files, shortcuts and directories take
    // different ways to their removal.
    const struct {
        HistoryKind kind;
        std::string entry;
    } cases[] = {
        {HistoryKind::File, foreignPath},
        {HistoryKind::File, store},
        {HistoryKind::Shortcut, foreignPath},
        {HistoryKind::DestinationDirectory, "Z:" + outside.dir().string()},
        {HistoryKind::DestinationDirectory, "C:\\"},
        {HistoryKind::DestinationDirectory, "C:\\..\\.."},
        {HistoryKind::DestinationDirectory, "C:\\Program Files"},
        {HistoryKind::DestinationDirectory, "C:\\Windows"},
        {HistoryKind::DestinationDirectory, "C:\\Users"},
        {HistoryKind::Directory, "C:\\Windows\\System32"},
        {HistoryKind::DestinationDirectory, "C:\\Windows\\Sysnative"},  // the 64-bit system folder
    };
    // These files give the system folders contents whose loss could be seen if a tree removal got
    // through.
    WriteFile("C:\\Windows\\System32\\kernel.dll");
    WriteFile("C:\\Windows\\Sysnative\\kernel64.dll");
    const CUndoGuard guard(env_->SystemDirs());
    const CFileUndoOps files = FileOps();
    const CUndoContext context{files, guard, *log_};
    // Unlike something that is already gone, which counts as undone, a forbidden place must report
    // failure.
    for (const auto& c : cases)
        EXPECT_FALSE(MakeHistoryOperation(c.kind, c.entry)->Undo(context)) << c.entry;

    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_TRUE(std::filesystem::exists(root_.dir() / "registry.db"));
    EXPECT_TRUE(Exists("C:\\Windows\\System32\\kernel.dll"));
    EXPECT_TRUE(Exists("C:\\Windows\\Sysnative\\kernel64.dll"));
    EXPECT_TRUE(Exists("C:\\Program Files"));
    // Refusal has to come before the delete action is called, not from that action failing.
    EXPECT_TRUE(deleted_.empty());
}

TEST_F(JournalTest, DirectoriesGoOnlyWhenEmptyAndShortcutsTakeTheirEmptyFolders)
{
    // Shared holds a file of another program and must stay; Own is empty by the time of the undo
    // and goes.
    InstallDirectory("C:\\Kv\\Shared\\");
    WriteFile("C:\\Kv\\Shared\\other-program.txt");
    InstallDirectory("C:\\Kv\\Own\\");
    const std::string menu = "C:\\ProgramData\\Start Menu\\Programs";
    WriteFile(menu + "\\other.lnk");
    // Only the link is journaled. Its undo climbs from Tools to Korvane, removing both while they
    // are empty, and stops at Programs, where other.lnk still lies.
    ASSERT_TRUE(Journal().AddHistoryEntry(menu + "\\Korvane\\Tools\\KV.lnk", HistoryKind::Shortcut));
    WriteFile(menu + "\\Korvane\\Tools\\KV.lnk");

    Journal().UndoHistory(kInstallingHistory);

    EXPECT_TRUE(Exists("C:\\Kv\\Shared\\other-program.txt"));
    EXPECT_FALSE(Exists("C:\\Kv\\Own"));
    EXPECT_FALSE(Exists(menu + "\\Korvane"));
    EXPECT_TRUE(Exists(menu + "\\other.lnk"));
}

TEST_F(JournalTest, TheDestinationGoesWithItsTreeButTheFoldersAboveItStay)
{
    // The maker's folder was there before (nothing journals it), and it
    // is the only thing in Program Files: both stay, empty as they are.
    const std::string install = std::string(kDestination) + "\\Install";
    WriteFile(install + "\\Driver\\x64\\kv.dll");
    WriteFile(install + "\\setup.log");
    // One entry covers the whole tree: neither the files written above nor the folders they lie in
    // have entries of their own.
    ASSERT_TRUE(Journal().AddHistoryEntry(install, HistoryKind::DestinationDirectory));

    Journal().UndoHistory(kInstallingHistory);

    EXPECT_FALSE(Exists(install));
    // Unlike a shortcut's undo, a destination's undo does not go on to parents that have become
    // empty.
    EXPECT_TRUE(Exists(kDestination));
    EXPECT_TRUE(Exists("C:\\Program Files"));
}

TEST_F(JournalTest, AGuardMadeBeforeTheSystemFoldersAreKnownStillProtectsThem)
{
    // The journal is made with the environment, before the environment
    // reads where the system's folders are.
    CSystemDirs dirs;
    // The guard is given still empty folders and must see the assignment that follows, so it has
    // to refer to this object and not copy it. The object must therefore outlive the guard.
    const CUndoGuard guard(dirs);
    dirs = env_->SystemDirs();
    for (const std::string& own : {dirs.programFiles, dirs.windows, dirs.system, dirs.temp})
        EXPECT_FALSE(guard.MayRemoveDirectory(own)) << own;
    // Without this check, a guard that refused everything would pass as well.
    EXPECT_TRUE(guard.MayRemoveDirectory(kDestination));
}

TEST_F(JournalTest, MergingAppendsOneRunsListsToAnothersAndDropsTheFirst)
{
    StartRun();
    InstallFile("C:\\Kv\\a.txt");
    InstallValue(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Kv", "First");
    // The first merge meets an installed history that has no entries from this run and removes the
    // installing one, so the next file starts again at File0.
    Journal().MergeHistory(kInstallingHistory, kInstalledHistory);
    InstallFile("C:\\Kv\\b.txt");
    InstallDirectory("C:\\Kv\\Data\\");
    // The second list is renumbered as it is appended: b.txt was File0 in the installing history
    // and becomes File1 behind a.txt.
    Journal().MergeHistory(kInstallingHistory, kInstalledHistory);

    EXPECT_FALSE(KeyExists(kInstallingHistory));
    EXPECT_TRUE(KeyExists(kInstalling));  // the run's own values stay
    EXPECT_EQ(Number(kInstalledHistory, "NumOfFiles"), 2u);
    EXPECT_EQ(Text(kInstalledHistory, "File0"), "C:\\KV\\A.TXT");
    EXPECT_EQ(Text(kInstalledHistory, "File1"), "C:\\KV\\B.TXT");
    // The destination's two levels, made as the run opened, and Data.
    EXPECT_EQ(Number(kInstalledHistory, "NumOfDirs"), 3u);
    EXPECT_EQ(Number(kInstalledHistory, "NumOfValues"), 1u);

    // Undoing the merged history has to take back what was recorded before the first merge as well
    // as after it.
    Journal().UndoHistory(kInstalledHistory);
    EXPECT_FALSE(Exists("C:\\Kv\\a.txt"));
    EXPECT_FALSE(Exists("C:\\Kv\\Data"));
    EXPECT_FALSE(ValueExists("Software\\Kv", "First", HKEY_CURRENT_USER));
}

// Printers go before the ports and drivers they use; what is gone already
// counts as undone, so the undo may be repeated.
TEST_F(JournalTest, PrintersPortsAndDriversAreTakenFromTheSpooler)
{
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    ASSERT_EQ(machine::OpenSpooler(spooler, why), machine::kSuccess) << why;
    // Here too, each entry is written before the change it describes, the order a run must keep so
    // that a kill in between leaves nothing unrecorded.
    ASSERT_TRUE(Journal().AddHistoryEntry("KV Driver", HistoryKind::PrinterDriver));
    ASSERT_EQ(spooler->AddPrinterDriver({"KV Driver", "", "", "", ""}), machine::kSuccess);
    ASSERT_TRUE(Journal().AddHistoryEntry("IP_10.0.0.1", HistoryKind::Port));
    ASSERT_EQ(spooler->AddPort("IP_10.0.0.1"), machine::kSuccess);
    // Both names need an entry because a run may be killed before or after the rename. At undo
    // time only KV Office exists, and the entry for KV counts as undone.
    for (const char* name : {"KV", "KV Office"}) {  // added, then renamed
        ASSERT_TRUE(Journal().AddHistoryEntry(name, HistoryKind::Printer));
    }
    machine::PrinterInfo printer;
    printer.printerName = "KV";
    printer.driverName = "KV Driver";
    printer.portName = "IP_10.0.0.1";
    ASSERT_EQ(spooler->AddPrinter(printer), machine::kSuccess);
    printer.printerName = "KV Office";
    // The first argument finds the printer by its old name, and the name inside the structure
    // becomes the new one.
    ASSERT_EQ(spooler->SetPrinter("KV", printer), machine::kSuccess);

    // The history keeps its entries after the first round, so the second runs the same undo
    // against a spooler that has none of these things left.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Journal().UndoHistory(kInstallingHistory));
        std::vector<machine::PrinterInfo> printers;
        std::vector<machine::DriverInfo> drivers;
        std::vector<machine::PortInfo> ports;
        spooler->EnumPrinters(printers);
        spooler->EnumPrinterDrivers(drivers);
        spooler->EnumPorts(ports);
        EXPECT_TRUE(printers.empty());
        EXPECT_TRUE(drivers.empty());
        // The spooler may list ports that the test did not add, so the test looks for its own port
        // and does not expect an empty list.
        EXPECT_TRUE(std::none_of(ports.begin(), ports.end(),
                                 [](const machine::PortInfo& port) { return port.name == "IP_10.0.0.1"; }));
    }
}

// The run made its printer the default; its removal gives the default
// back to the printer that had it, unless someone chose another since.
TEST_F(JournalTest, TheDefaultPrinterOfBeforeComesBack)
{
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    ASSERT_EQ(machine::OpenSpooler(spooler, why), machine::kSuccess) << why;
    ASSERT_EQ(spooler->AddPrinterDriver({"Other Driver", "", "", "", ""}), machine::kSuccess);
    // Two other printers are needed: one that was the default before the run and one for somebody
    // to choose after it.
    for (const char* name : {"Other Office Printer", "Third Printer"}) {
        machine::PrinterInfo other;
        other.printerName = name;
        other.driverName = "Other Driver";
        other.portName = "LPT1:";
        ASSERT_EQ(spooler->AddPrinter(other), machine::kSuccess);
    }
    struct Case {
        const char* chosenSince;  // null: nobody changed the default after the run
        const char* expected;
    };
    for (const Case& c : {Case{nullptr, "Other Office Printer"}, Case{"Third Printer", "Third Printer"}}) {
        SCOPED_TRACE(c.expected);
        // Each round starts from the same default, whatever the round before left behind.
        ASSERT_EQ(spooler->SetDefaultPrinter("Other Office Printer"), machine::kSuccess);
        machine::PrinterInfo ours;
        ours.printerName = "KV";
        ours.driverName = "Other Driver";
        ours.portName = "LPT1:";
        ASSERT_TRUE(Journal().AddHistoryEntry("KV", HistoryKind::Printer));
        ASSERT_EQ(spooler->AddPrinter(ours), machine::kSuccess);
        // The entry names the printer that was the default until now, not the new one, and has to
        // be written before the default changes.
        ASSERT_TRUE(Journal().AddHistoryEntry("Other Office Printer", HistoryKind::DefaultPrinter));
        ASSERT_EQ(spooler->SetDefaultPrinter("KV"), machine::kSuccess);
        if (c.chosenSince)
            ASSERT_EQ(spooler->SetDefaultPrinter(c.chosenSince), machine::kSuccess);

        ASSERT_TRUE(Journal().UndoHistory(kInstallingHistory));
        // The undo leaves the entries in place, so the history is dropped here to keep this
        // round's entries out of the next.
        CRegistry::DeleteKey(kInstallingHistory, false, HKEY_LOCAL_MACHINE);

        std::string current;
        EXPECT_EQ(spooler->GetDefaultPrinter(current), machine::kSuccess);
        // With no later choice the default is still KV, so the undo restores Other Office Printer.
        // With Third Printer chosen the default is no longer the run's own, and the undo leaves it
        // alone.
        EXPECT_EQ(current, c.expected);
    }
}

}  // namespace

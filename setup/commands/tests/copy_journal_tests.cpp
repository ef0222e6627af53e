// What the copy engine keeps of the files it writes over, what it does when
// the journal refuses an entry, a destination inside its source, and a
// cancelled run.
#include "copy_engine_fixture.h"

#include "commands/file_primitives.h"
#include "machine/cancel.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProfile = "C:\\Windows\\System32\\spool\\drivers\\color\\kv.icm";
constexpr const char* kBackupFolder = "C:\\Windows\\Installer Backup";

// Adds a file that is older than the product to the copy fixture, with helpers to place it, check
// it and list what was backed up. Undo and EndRun stand for the two ways a run can finish, taken
// back or merged into the installed history.
class CopyJournalTest : public CopyEngineTest {
protected:
    // The cancel request is kept outside the fixture, so one left standing would stop the copies
    // of whichever test runs next.
    void TearDown() override
    {
        machine::ClearCancelRequest();
        CopyEngineTest::TearDown();
    }

    // The colour profile the machine had before the installation.
    static void PlaceTheirProfile()
    {
        // An earlier pass may have left the file read-only, so it is removed rather than written
        // over. The error code keeps remove from throwing.
        std::error_code ec;
        fs::remove(Host(kProfile), ec);
        WriteFile(kProfile, "their profile");
        fs::permissions(Host(kProfile), fs::perms::owner_read | fs::perms::group_read);
    }
    static void ExpectTheirProfile()
    {
        EXPECT_EQ(ReadFile(kProfile), "their profile");
        // The whole mode is compared rather than one bit, so the undo has to restore it exactly
        // and not merely make the file readable.
        EXPECT_EQ(fs::status(Host(kProfile)).permissions(), fs::perms::owner_read | fs::perms::group_read);
    }

    // Returns contents rather than names, so the tests do not depend on how a backup is called. A
    // missing folder gives an empty list. The order is that of the directory, which matters once
    // there is more than one backup.
    static std::vector<std::string> Backups()
    {
        std::vector<std::string> contents;
        if (Exists(kBackupFolder))
            for (const auto& entry : fs::directory_iterator(Host(kBackupFolder)))
                contents.push_back(ReadFile(kBackupFolder + std::string("\\") + entry.path().filename().string()));
        return contents;
    }

    // The key selects the journal: the installing one while a run is open, the installed one after
    // EndRun.
    void Undo(const std::string& key) { Copy().History().UndoHistory(key); }
    void UndoRun() { Undo(Env().RegistryKeys().installingHistory); }
    // The end of a run: its journal joins the product's installed one.
    void EndRun()
    {
        const CRegistryKeys& keys = Env().RegistryKeys();
        Copy().History().MergeHistory(keys.installingHistory, keys.installedHistory);
    }

    // A product whose registry records lie too deep for the store: every
    // journal entry is refused, as when the store stays busy.
    void UseUnwritableJournal()
    {
        // Each pass adds one registry level to the manufacturer, 520 below the first, and the
        // product's keys lie beneath that path.
        std::string manufacturer = "Korvane";
        for (int level = 0; level < 520; ++level)
            manufacturer += "\\K";
        WriteFile("C:\\pkg\\setup.dat", "[PROGRAM_INFO]\nMFG=" + manufacturer +
                                          "\nMDL=KV-100\nVIDPID=VID_1234&PID_0001\nPROGRAM_NAME=KV\n[OS_DEFINE]\n0X00020602.64=WIN10\n");
    }
};

// However the copy reaches the profile, the machine's own one comes back.
TEST_F(CopyJournalTest, AFileThatWasThereComesBackWithItsModeWhenTheRunIsUndone)
{
    WriteFile("C:\\pkg\\color\\kv.icm", "our profile");
    WriteCommands("[AS_FILE]\nFILE = C:\\pkg\\color\\kv.icm, " + std::string(kProfile) +
                  "\n[AS_DIRECTORY]\nDIRECTORY = C:\\pkg\\color, C:\\Windows\\System32\\spool\\drivers\\color\n"
                  "[COPY_FILE_INFO]\nCOLOR\n[COLOR]\nSOURCE=C:\\pkg\\color\n"
                  "DESTINATION=C:\\Windows\\System32\\spool\\drivers\\color\n");
    const std::string list = Env().RegistryKeys().installing + "\\CopyFiles";
    ASSERT_TRUE(Copy().WriteCopyList());
    // Wrapping each call as a function that returns bool lets three different entry points pass
    // through the same checks.
    struct Way {
        const char* name;
        std::function<bool()> copy;
    };
    const Way ways[] = {
        {"file line", [&] { return RunCopy("AS_FILE"); }},
        {"directory line", [&] { return RunCopy("AS_DIRECTORY"); }},
        {"copy list", [&] { return Copy().CopyAll(list); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        PlaceTheirProfile();
        // Copied twice in one run: the backup holds the machine's file,
        // never the run's own first copy.
        ASSERT_TRUE(way.copy());
        ASSERT_TRUE(way.copy());
        EXPECT_EQ(ReadFile(kProfile), "our profile");
        // The profile was there before both copies, so neither counts as a new file. Both are
        // listed as replacements, though a single backup was made.
        EXPECT_TRUE(FileHistory().empty());
        EXPECT_EQ(History("NumOfReplacedFiles", "ReplacedFile").size(), 2u);
        EXPECT_EQ(Backups(), std::vector<std::string>{"their profile"});

        UndoRun();
        ExpectTheirProfile();
        EXPECT_FALSE(Exists(kBackupFolder));
        // Clears the journal so that the next way counts its replaced files from nothing and again
        // expects two.
        CRegistry::DeleteKey(Env().RegistryKeys().installingHistory.c_str(), false, HKEY_LOCAL_MACHINE);
    }
}

// Two runs are merged into one installed history and then undone together. If the repair backed up
// what it found, version 1 would pass for the machine's own file and a removal would put it back.
TEST_F(CopyJournalTest, ARepairKeepsTheOriginalBackupAndARemovalPutsItBack)
{
    WriteFile("C:\\pkg\\v1.icm", "version 1");
    WriteFile("C:\\pkg\\v2.icm", "version 2");
    PlaceTheirProfile();
    const CHistoryJournal& history = Copy().History();
    ASSERT_TRUE(CopyOneFile("C:\\pkg\\v1.icm", kProfile, &history));
    // Nothing stood here before, so undoing this copy means removing the file, and with it the
    // directory that was created for it.
    ASSERT_TRUE(CopyOneFile("C:\\pkg\\v1.icm", "C:\\Kv\\new.dll", &history));
    EndRun();

    // The repair writes another version over both of the product's files.
    ASSERT_TRUE(CopyOneFile("C:\\pkg\\v2.icm", kProfile, &history));
    ASSERT_TRUE(CopyOneFile("C:\\pkg\\v2.icm", "C:\\Kv\\new.dll", &history));
    EndRun();
    EXPECT_EQ(ReadFile(kProfile), "version 2");
    EXPECT_EQ(Backups(), std::vector<std::string>{"their profile"});

    Undo(Env().RegistryKeys().installedHistory);
    ExpectTheirProfile();
    EXPECT_FALSE(Exists("C:\\Kv\\new.dll"));
    EXPECT_FALSE(Exists("C:\\Kv"));
    EXPECT_FALSE(Exists(kBackupFolder));
}

TEST_F(CopyJournalTest, ANewerFileInstalledOverOursStaysAndItsBackupGoes)
{
    WriteFile("C:\\pkg\\kv.icm", "our profile");
    PlaceTheirProfile();
    ASSERT_TRUE(CopyOneFile("C:\\pkg\\kv.icm", kProfile, &Copy().History()));
    // This write bypasses the history, as another program's would, so the undo has to notice by
    // itself that the file is no longer the copy it made.
    WriteFile(kProfile, "a newer profile of another program");

    UndoRun();
    EXPECT_EQ(ReadFile(kProfile), "a newer profile of another program");
    EXPECT_FALSE(Exists(kBackupFolder));
    EXPECT_TRUE(Logged(std::string(kProfile) + " was replaced since the installation: it stays"));
}

// The entry has to come before the change. When it is refused the disk must be as it was: no new
// file, nothing overwritten, no directory and no backup without a record.
TEST_F(CopyJournalTest, AChangeTheJournalRefusesIsNotMade)
{
    UseUnwritableJournal();
    WriteFile("C:\\pkg\\set\\a.txt", "a");
    WriteFile("C:\\Kv\\there.txt", "there");
    WriteCommands("[FILES]\nFILE = C:\\pkg\\set\\a.txt, C:\\Kv\\a.txt\n"
                  "[OVER]\nFILE = C:\\pkg\\set\\a.txt, C:\\Kv\\there.txt\n"
                  "[DIRS]\nDIRECTORY = C:\\pkg\\set, C:\\Kv\\set\n"
                  "[UNRECORDED]\nFILE = C:\\pkg\\set\\a.txt, C:\\Kv\\quiet.txt, 0\n"
                  "[COPY_FILE_INFO]\nSET\n[SET]\nSOURCE=C:\\pkg\\set\nDESTINATION=C:\\Kv\\list\n");
    // A refused entry fails the whole section, unlike a missing source or a full disk, which cost
    // only the line concerned.
    EXPECT_FALSE(RunCopy("FILES"));
    EXPECT_FALSE(RunCopy("OVER"));
    EXPECT_FALSE(RunCopy("DIRS"));
    EXPECT_TRUE(Logged("Cannot record C:\\Kv\\a.txt in the install history: not copied"));
    EXPECT_TRUE(Logged("Cannot record C:\\Kv\\set in the install history: not created"));
    EXPECT_FALSE(Exists("C:\\Kv\\a.txt"));
    EXPECT_EQ(ReadFile("C:\\Kv\\there.txt"), "there");
    EXPECT_FALSE(Exists("C:\\Kv\\set"));
    EXPECT_TRUE(Backups().empty());

    // The copy list lies where the store takes it; its journal does not.
    CRegistry::SetValue("Software\\List\\SET", "Src", "C:\\pkg\\set", HKEY_LOCAL_MACHINE);
    CRegistry::SetValue("Software\\List\\SET", "Dest", "C:\\Kv", HKEY_LOCAL_MACHINE);
    // Delete set to 1 asks for the copy to be recorded, so the job depends on the journal that
    // refuses it. With 0 it would need no entry.
    CRegistry::SetValue("Software\\List\\SET", "Delete", 1u, HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(Copy().CopyAll("Software\\List"));
    EXPECT_FALSE(Exists("C:\\Kv\\a.txt"));

    // The primitives refuse alike; a copy that records nothing goes on.
    EXPECT_FALSE(CopyOneFile("C:\\pkg\\set\\a.txt", "C:\\Kv\\b.txt", &Copy().History()));
    EXPECT_FALSE(CreateDirectoryPath("C:\\Kv\\made", &Copy().History()));
    EXPECT_FALSE(Exists("C:\\Kv\\made"));
    EXPECT_TRUE(RunCopy("UNRECORDED"));
    EXPECT_EQ(ReadFile("C:\\Kv\\quiet.txt"), "a");
}

// A copy into its own source could meet the files it has just written and take them for more
// source, so it is refused before the destination is created.
TEST_F(CopyJournalTest, ADestinationInsideItsSourceIsRefused)
{
    WriteFile("C:\\Loop\\a.txt", "a");
    WriteFile("C:\\Loop2\\Old\\b.txt", "b");
    // The second destination spells its source in another case and the third takes a detour
    // through two dots, so the check has to compare the places meant and not the text as written.
    WriteCommands("[LOOP]\nDIRECTORY = C:\\Loop, C:\\Loop\\Sub\n"
                  "DIRECTORY = C:\\Loop2, C:\\loop2\\old\\deeper\n"
                  "DIRECTORY = C:\\Loop, C:\\Loop\\..\\Loop\\Sub\n"
                  "[COPY_FILE_INFO]\nLOOPLIST\n[LOOPLIST]\nSOURCE=C:\\Loop\nDESTINATION=C:\\Loop\\Sub\nCOPY_SUBDIR=1\n");
    // Refused lines do not fail the section, whereas the direct CopyDirectory calls below return
    // false, with a history or without one.
    EXPECT_TRUE(RunCopy("LOOP"));
    EXPECT_TRUE(Logged("Copy refused: C:\\Loop\\Sub lies inside its source C:\\Loop"));
    EXPECT_TRUE(Logged("Copy refused: C:\\loop2\\old\\deeper lies inside its source C:\\Loop2"));
    EXPECT_FALSE(Exists("C:\\Loop\\Sub"));
    EXPECT_FALSE(Exists("C:\\Loop2\\Old\\deeper"));

    EXPECT_FALSE(CopyDirectory("C:\\Loop", "C:\\Loop\\Sub", true, &Copy().History()));
    EXPECT_FALSE(CopyDirectory("C:\\Loop", "C:\\Loop\\Sub", true, nullptr));
    EXPECT_FALSE(Exists("C:\\Loop\\Sub"));

    ASSERT_TRUE(Copy().WriteCopyList());
    ASSERT_TRUE(Copy().Load(Env().RegistryKeys().installing + "\\CopyFiles"));
    // Writing and loading the list both succeed; the refusal shows only in that no jobs come out
    // of it.
    EXPECT_TRUE(Copy().Jobs().empty());
    EXPECT_TRUE(FileHistory().empty());
}

TEST_F(CopyJournalTest, ACancelledRunStopsCopyingAndDeleting)
{
    WriteFile("C:\\pkg\\set\\a.txt", "a");
    WriteFile("C:\\pkg\\set\\b.txt", "b");
    WriteFile("C:\\Kv\\keep.txt", "keep");
    WriteCommands("[COPY]\nDIRECTORY = C:\\pkg\\set, C:\\Kv\\set\n"
                  "[DELETE]\nFILE = C:\\Kv\\keep.txt\n"
                  "[COPY_FILE_INFO]\nSET\n[SET]\nSOURCE=C:\\pkg\\set\nDESTINATION=C:\\Kv\\list\n");
    // The list is written before the cancel request, so that CopyAll below fails because of the
    // cancel and not for want of a list.
    ASSERT_TRUE(Copy().WriteCopyList());
    const std::string list = Env().RegistryKeys().installing + "\\CopyFiles";
    machine::RequestCancel();

    EXPECT_FALSE(RunCopy("COPY"));
    EXPECT_FALSE(Exists("C:\\Kv\\set\\a.txt"));
    EXPECT_FALSE(RunDelete("DELETE"));
    EXPECT_EQ(ReadFile("C:\\Kv\\keep.txt"), "keep");
    EXPECT_FALSE(Copy().CopyAll(list));
    EXPECT_FALSE(Exists("C:\\Kv\\list"));
    EXPECT_TRUE(Logged("Copy section stopped: the run is cancelled"));
    EXPECT_TRUE(Logged("Delete section stopped: the run is cancelled"));
    // What was journaled and never copied left the journal.
    EXPECT_TRUE(FileHistory().empty());
}

// A stop signal after the first file ends the copy page's worker as its
// Cancel button does: what was copied is undone.
TEST_F(CopyJournalTest, ACancelledRunEndsTheCopyPagesWorkerAndUndoesIt)
{
    // Asks for the cancel from inside the run, at the first step. The test for 1 keeps the step of
    // the undo from asking again, while steps goes on counting both directions.
    class CancellingProgress : public CCopyProgress {
    public:
        void Start(size_t) override {}
        void ShowDescription(const std::string&) override {}
        void ShowFile(const std::string&) override {}
        void Step() override
        {
            if (++steps == 1)
                machine::RequestCancel();
        }
        void Done(bool cancelled) override { doneCancelled = cancelled; }
        int steps = 0;
        bool doneCancelled = false;
    };
    for (const char* name : {"a", "b", "c"})
        WriteFile("C:\\pkg\\set\\" + std::string(name) + ".txt", name);
    WriteCommands("[COPY_FILE_INFO]\nSET\n[SET]\nSOURCE=C:\\pkg\\set\nDESTINATION=C:\\Kv\n");
    ASSERT_TRUE(Copy().WriteCopyList());
    // The test leaves this flag alone: the stop arrives through the machine-wide request, and the
    // worker has to heed that as well as its own flag.
    std::atomic<int> cancel = kCopyRunning;
    CancellingProgress progress;
    EXPECT_TRUE(Copy().CopyWithProgress(Env().RegistryKeys().installing + "\\CopyFiles", progress, cancel, false));
    EXPECT_TRUE(progress.doneCancelled);
    EXPECT_EQ(progress.steps, 2);  // one forward, one back
    // The run created this directory, so undoing its one copied file has to remove the directory
    // as well.
    EXPECT_FALSE(Exists("C:\\Kv"));
}

}  // namespace

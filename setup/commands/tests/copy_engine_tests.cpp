/*
 * Exercises copying and deleting at three levels (single-file primitives, command-file sections
 * and the registry-backed copy list) against a machine root whose drive C: is a host directory.
 * Host() translates a machine path to the host, so a test can set modes, links and open
 * descriptors directly, then compare the resulting files with the history and the log. The history
 * decides what an undo removes, so many checks pair what is on disk with what was recorded. A copy
 * list needs a fixed order: WriteCommands, then WriteCopyList to put it in the registry, then
 * Load, CopyAll or CopyWithProgress on that key. The disk-full case runs its section in a child
 * process, so that the size limit does not bind the test itself.
 */
#include "copy_engine_fixture.h"

#include "commands/file_primitives.h"
#include "commands/section_filter.h"
#include "env/env_text.h"
#include "machine/system_info.h"

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The history holds files upper-cased on this 64-bit machine.
std::vector<std::string> Upper(std::vector<std::string> texts)
{
    // The parameter is taken by value, so this changes a private copy and callers can pass a
    // braced list directly.
    for (std::string& text : texts)
        text = UpperCase(text);
    return texts;
}

// All steps share one machine and one history, so the expected counts add up from step to step: a
// step inserted in the middle changes the numbers checked after it.
TEST_F(CopyEngineTest, CopyOneFileEdgeCases)
{
    WriteFile("C:\\src\\a.txt", "new");
    const CHistoryJournal& history = Copy().History();

    // Differing only in case: the same file, nothing copied or recorded.
    EXPECT_TRUE(CopyOneFile("C:\\src\\a.txt", "c:\\SRC\\A.TXT", &history));
    // The content is checked as well as the result, because a copy onto itself that opened its
    // destination for writing first would leave the file empty.
    EXPECT_EQ(ReadFile("C:\\src\\a.txt"), "new");
    EXPECT_TRUE(FileHistory().empty());

    // A read-only destination is overwritten (and, since it was there
    // before, kept as a backup); no copy stays read-only.
    WriteFile("C:\\dst\\a.txt", "old");
    // The modes are set after both files are written, so the next copy meets a read-only source
    // and a read-only destination at once.
    fs::permissions(Host("C:\\dst\\a.txt"), fs::perms::owner_read);
    fs::permissions(Host("C:\\src\\a.txt"), fs::perms::owner_read);
    EXPECT_TRUE(CopyOneFile("C:\\src\\a.txt", "C:\\dst\\a.txt", &history));
    EXPECT_EQ(ReadFile("C:\\dst\\a.txt"), "new");
    // Masking with owner_write gives none exactly when that bit is clear, so this asks that the
    // copy be writable although its source is not.
    EXPECT_NE(fs::status(Host("C:\\dst\\a.txt")).permissions() & fs::perms::owner_write, fs::perms::none);

    // A missing directory path is created; each new level recorded once,
    // the one that existed not at all.
    EXPECT_TRUE(CopyOneFile("C:\\src\\a.txt", "C:\\dst\\b\\c\\a.txt", &history));
    // Here b and c are already in place, so this copy adds a file entry but no directory entry.
    EXPECT_TRUE(CopyOneFile("C:\\src\\a.txt", "C:\\dst\\b\\c\\again.txt", &history));
    EXPECT_EQ(ReadFile("C:\\dst\\b\\c\\again.txt"), "new");
    // The backup folder comes first because replacing C:\dst\a.txt created it before b and c were
    // needed. C:\dst was made by WriteFile, outside the history, and so is not listed.
    EXPECT_EQ(DirHistory(), (std::vector<std::string>{"C:\\Windows\\Installer Backup\\", "C:\\dst\\b\\",
                                                      "C:\\dst\\b\\c\\"}));
    // File names come back in upper case while directories keep their spelling, hence Upper here
    // and not above. C:\dst\a.txt is missing because it existed before; it is the single replaced
    // file counted next.
    EXPECT_EQ(FileHistory(), Upper({"C:\\dst\\b\\c\\a.txt", "C:\\dst\\b\\c\\again.txt"}));
    EXPECT_EQ(History("NumOfReplacedFiles", "ReplacedFile").size(), 1u);

    // Without a history nothing is recorded; bad arguments fail.
    EXPECT_TRUE(CopyOneFile("C:\\src\\a.txt", "C:\\dst\\quiet.txt", nullptr));
    EXPECT_EQ(FileHistory().size(), 2u);
    EXPECT_FALSE(CopyOneFile("", "C:\\dst\\x.txt", &history));
    EXPECT_FALSE(CopyOneFile("C:\\src\\a.txt", "", &history));
    EXPECT_FALSE(CopyOneFile("C:\\src\\missing.txt", "C:\\dst\\missing.txt", &history));
    EXPECT_FALSE(Exists("C:\\dst\\missing.txt"));
}

// CopyDirectory reports success although b.txt fails, so the journal is what tells which files
// were written. If the entry for b.txt stayed, a later undo would act on a path that belongs to
// someone else.
TEST_F(CopyEngineTest, AFolderIsJournaledBeforeItsCopyAndFailedFilesLeaveTheJournal)
{
    WriteFile("C:\\src\\set\\a.txt", "a");
    WriteFile("C:\\src\\set\\b.txt", "b");
    WriteFile("C:\\src\\set\\c.txt", "c");
    // b.txt cannot be copied: a folder of someone else's stands there.
    WriteFile("C:\\dst\\b.txt\\theirs.txt", "theirs");
    const CHistoryJournal& history = Copy().History();
    EXPECT_TRUE(CopyDirectory("C:\\src\\set", "C:\\dst", false, &history));
    EXPECT_EQ(FileHistory(), Upper({"C:\\dst\\a.txt", "C:\\dst\\c.txt"}));

    // A copy that a kill cut short left its temporary file; removing the
    // file removes it too, and nothing else of the folder.
    WriteFile("C:\\dst\\.a.txt.AbCdEfGhIj", "half");
    // A leftover is named with a dot, the file's name, another dot and ten letters. This one
    // shares the beginning but has a suffix of five, so an undo that went by the prefix alone
    // would wrongly take it.
    WriteFile("C:\\dst\\.a.txt.short", "not a copy's");
    // The undo reads the journal under the installing key, where the copy above recorded its
    // files; nothing has been merged into the installed history yet.
    history.UndoHistory(Env().RegistryKeys().installingHistory);
    EXPECT_FALSE(Exists("C:\\dst\\a.txt"));
    EXPECT_FALSE(Exists("C:\\dst\\c.txt"));
    EXPECT_FALSE(Exists("C:\\dst\\.a.txt.AbCdEfGhIj"));
    EXPECT_TRUE(Exists("C:\\dst\\.a.txt.short"));
    EXPECT_EQ(ReadFile("C:\\dst\\b.txt\\theirs.txt"), "theirs");
}

// Fields after source and destination mean different things per key. For FILE a 0 in the third or
// the fourth field keeps the copy out of the history. For DIRECTORY the third field says whether
// subdirectories are copied, and the fourth whether anything is recorded.
TEST_F(CopyEngineTest, CopySectionLinesFollowTheirFields)
{
    WriteFile("C:\\src\\one.txt", "1");
    WriteFile("C:\\src\\tree\\top.txt", "top");
    WriteFile("C:\\src\\tree\\sub\\deep\\low.txt", "low");
    // The lines also vary in form: quotes, blanks around the comma and inside the quotes, a
    // lower-case key, a tab before the equals sign and trailing backslashes on directories. All of
    // these have to come out as plain paths.
    WriteCommands("[COPY.MAIN]\n"
                  "FILE = \"C:\\src\\one.txt\" , \" C:\\out\\one.txt\"\n"
                  "file\t= C:\\src\\one.txt, C:\\out\\unrecorded.txt, 0\n"
                  "FILE = C:\\src\\one.txt, C:\\out\\unrecorded4.txt, 1, 0\n"
                  "FILE = C:\\src\\one.txt, C:\\out\\text3.txt, abc\n"
                  "DIRECTORY = C:\\src\\tree, C:\\out\\flat, 0\n"
                  "DIRECTORY = C:\\src\\tree\\, C:\\out\\deep\\, 1, 0\n"
                  "COPY = C:\\src\\one.txt, C:\\out\\ignored.txt\n"
                  "[EMPTY]\n");
    // The COPY line has an unknown key. It is passed over without failing the section, which is
    // why the result is true while ignored.txt does not appear.
    EXPECT_TRUE(RunCopy("COPY.MAIN"));

    EXPECT_EQ(ReadFile("C:\\out\\one.txt"), "1");
    for (const char* copied : {"C:\\out\\unrecorded.txt", "C:\\out\\unrecorded4.txt", "C:\\out\\text3.txt",
                               "C:\\out\\flat\\top.txt", "C:\\out\\deep\\sub\\deep\\low.txt"})
        EXPECT_TRUE(Exists(copied)) << copied;
    EXPECT_FALSE(Exists("C:\\out\\flat\\sub"));  // third field 0: only the top directory's files
    EXPECT_FALSE(Exists("C:\\out\\ignored.txt"));
    // Six lines copy something, yet two files are recorded. The text abc in the third field counts
    // as 0, so text3.txt is left out like unrecorded.txt, and the fourth field keeps out
    // unrecorded4.txt and the whole deep tree.
    EXPECT_EQ(FileHistory(), Upper({"C:\\out\\one.txt", "C:\\out\\flat\\top.txt"}));
    EXPECT_EQ(DirHistory(), (std::vector<std::string>{"C:\\out\\", "C:\\out\\flat\\"}));

    // Only an empty name or a section that cannot be read fails.
    EXPECT_TRUE(RunCopy("EMPTY"));
    EXPECT_FALSE(RunCopy(""));
    EXPECT_FALSE(RunCopy("NO.SUCH.SECTION"));
    EXPECT_FALSE(RunDelete(""));
    EXPECT_FALSE(RunDelete("NO.SUCH.SECTION"));
}

// Each section is judged twice, by the filter itself and by running it, so the two cannot drift
// apart. The last case passes the platform test but fails the language test, which shows that one
// failing key is enough to rule a section out.
TEST_F(CopyEngineTest, SectionFilterTestsPlatformAndLanguage)
{
    // The text in keys is placed directly before the FILE line, so a condition has to end with its
    // own newline. The entries win10 with a trailing blank and WIN10 after a tab show that case
    // and surrounding white space do not count.
    struct Case {
        const char* keys;
        bool applies;
    } const cases[] = {
        {"", true},
        {"SUPPORTED_OS = XP, win10 \n", true},
        {"SUPPORTED_OS = XP,W98\n", false},
        {"UNSUPPORTED_OS = XP,\tWIN10\n", false},
        {"UNSUPPORTED_OS = XP\n", true},
        {"SUPPORTED_LANG = DE, en\n", true},
        {"SUPPORTED_LANG = DE\n", false},
        {"UNSUPPORTED_LANG = EN\n", false},
        {"SUPPORTED_OS = WIN10\nUNSUPPORTED_LANG = EN\n", false},
    };
    // Sections S0 to S8 each write to a destination of their own, so a file from one case cannot
    // satisfy another. For i = 1 this gives [S1], its SUPPORTED_OS line and a FILE line ending in
    // C:\out\1.txt.
    std::string commands;
    for (size_t i = 0; i < std::size(cases); ++i)
        commands += "[S" + std::to_string(i) + "]\n" + cases[i].keys + "FILE = C:\\src\\f.txt, C:\\out\\" +
                    std::to_string(i) + ".txt\n";
    WriteCommands(commands);
    WriteFile("C:\\src\\f.txt", "f");
    // The expected values in the table hold only for a machine defined as WIN10, so a different
    // value ends the test here instead of failing row after row.
    ASSERT_EQ(Env().Paths().osDefine, "WIN10");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].keys);
        const std::string section = "S" + std::to_string(i);
        EXPECT_EQ(IsSectionForThisSystem(Env(), section), cases[i].applies);
        EXPECT_TRUE(RunCopy(section));  // a section for another system succeeds doing nothing
        EXPECT_EQ(Exists("C:\\out\\" + std::to_string(i) + ".txt"), cases[i].applies);
    }
}

TEST_F(CopyEngineTest, DeleteSectionRemovesFilesAndTrees)
{
    WriteFile("C:\\app\\one.dll", "1");
    WriteFile("C:\\app\\two.dll", "2");
    WriteFile("C:\\app\\keep.dll", "k");
    // Tool is the only entry of Vendor, and Vendor the only one of Program Files, so removing Tool
    // leaves a chain of empty parents and shows where the climb ends.
    WriteFile("C:\\Program Files\\Vendor\\Tool\\bin\\x.exe", "x");
    WriteFile("C:\\Program Files\\Vendor\\Tool\\info.txt", "r");
    fs::permissions(Host("C:\\app\\two.dll"), fs::perms::owner_read);
    // FILE and FILES are both accepted for a single file and the case of the key is ignored, while
    // the unknown key REMOVE is skipped. The file gone.dll does not exist, and deleting it must
    // not fail the section.
    WriteCommands("[DEL]\n"
                  "FILE = C:\\app\\one.dll\n"
                  "FILES = \"C:\\app\\two.dll\"\n"
                  "file = C:\\app\\gone.dll\n"
                  "DIRECTORY = C:\\Program Files\\Vendor\\Tool\n"
                  "REMOVE = C:\\app\\keep.dll\n");
    EXPECT_TRUE(RunDelete("DEL"));
    EXPECT_FALSE(Exists("C:\\app\\one.dll"));
    EXPECT_FALSE(Exists("C:\\app\\two.dll"));
    EXPECT_TRUE(Exists("C:\\app\\keep.dll"));
    EXPECT_FALSE(Exists("C:\\Program Files\\Vendor"));  // the tree and its empty parent
    EXPECT_TRUE(Exists("C:\\Program Files"));           // the machine's own folder, though empty
}

TEST_F(CopyEngineTest, DeleteDirectoryClimbsToTheDriveTopButNotOntoIt)
{
    Copy();
    WriteFile("C:\\x\\y\\z\\f.txt", "f");
    // Removing z leaves y empty, and removing y leaves x empty, so the climb takes both and has to
    // stop at the drive's top directory.
    EXPECT_TRUE(DeleteDirectory("C:\\x\\y\\z\\", true));
    EXPECT_FALSE(Exists("C:\\x"));
    EXPECT_TRUE(fs::is_directory(machine::RootDirectory() / "drive_c"));

    // A parent with other content stays; without withParents only an empty
    // directory goes.
    WriteFile("C:\\p\\q\\r\\f.txt", "f");
    WriteFile("C:\\p\\other.txt", "o");
    // Once r is gone q is empty and goes too, but p still holds other.txt, which ends the climb
    // there.
    EXPECT_TRUE(DeleteDirectory("C:\\p\\q\\r", true));
    EXPECT_FALSE(Exists("C:\\p\\q"));
    EXPECT_TRUE(Exists("C:\\p\\other.txt"));
    WriteFile("C:\\m\\n\\f.txt", "f");
    // The directory is not emptied first: n still holds f.txt and therefore stays, and the call
    // reports success all the same.
    EXPECT_TRUE(DeleteDirectory("C:\\m\\n", false));
    EXPECT_TRUE(Exists("C:\\m\\n\\f.txt"));
    EXPECT_FALSE(DeleteDirectory("", true));
}

// The list passes through three stages. WriteCopyList turns the sections into subkeys of
// CopyFiles, Load expands each subkey into one job per file, and CopyAll carries the jobs out.
// Each stage is checked before the next one starts.
TEST_F(CopyEngineTest, CopyListIsWrittenLoadedAndCopied)
{
    WriteFile("C:\\pkg\\drv\\a.inf", "a");
    WriteFile("C:\\pkg\\drv\\sub\\b.dll", "b");
    WriteFile("C:\\pkg\\drv\\sub\\deeper\\c.dll", "c");
    WriteFile("C:\\pkg\\one.txt", "one");
    const std::string longText(400, 'd');
    // DRIVER exists twice, and the section with the platform suffix wins, so C:\pkg\wrong is not
    // used and the subkey is called DRIVER.WIN10. MISSING names a source that does not exist, and
    // FLAT leaves out COPY_SUBDIR.
    WriteCommands("[COPY_FILE_INFO]\nDRIVER\nSINGLE\nMISSING\nFLAT\n"
                  "[DRIVER]\nSOURCE=C:\\pkg\\wrong\n"
                  "[DRIVER.WIN10]\nDESCRIPTION=Driver files\nSOURCE=$SRC_DIR$\\drv\n"
                  "DESTINATION=C:\\Windows\\drv\nCOPY_SUBDIR=1\n"
                  "[SINGLE]\nDESCRIPTION=" + longText + "\nSOURCE=C:\\pkg\\one.txt\nDESTINATION=C:\\out\\one.txt\n"
                  "DELETE=0\n"
                  "[MISSING]\nSOURCE=C:\\pkg\\gone\nDESTINATION=C:\\out\\gone\n"
                  "[FLAT]\nSOURCE=C:\\pkg\\drv\nDESTINATION=C:\\out\\flat\n");
    ASSERT_TRUE(Copy().WriteCopyList());
    const std::string key = Env().RegistryKeys().installing + "\\CopyFiles";
    uint32_t deleteFlag = 0;
    // GetValue returns 0 on success. The variable starts at 0, so the 1 checked next must have
    // come from the registry.
    EXPECT_EQ(CRegistry::GetValue((key + "\\DRIVER.WIN10").c_str(), "Delete", &deleteFlag, HKEY_LOCAL_MACHINE, 0), 0u);
    EXPECT_EQ(deleteFlag, 1u);  // the default, always written
    char src[260] = {};
    EXPECT_EQ(CRegistry::GetValue((key + "\\DRIVER.WIN10").c_str(), "Src", src, HKEY_LOCAL_MACHINE, sizeof src), 0u);
    // $SRC_DIR$ is already replaced by C:\pkg when the list is written, so whoever loads it finds
    // a complete path.
    EXPECT_STREQ(src, "C:\\pkg\\drv");
    uint32_t subdir = 7;
    // The return code is what counts here: FLAT has no COPY_SUBDIR, and unlike Delete no default
    // is stored for it, so the read has to fail.
    EXPECT_NE(CRegistry::GetValue((key + "\\FLAT").c_str(), "CopySubDir", &subdir, HKEY_LOCAL_MACHINE, 0), 0u);

    ASSERT_TRUE(Copy().Load(key));
    std::vector<std::string> destinations;
    for (const CopyJob& job : Copy().Jobs())
        destinations.push_back(job.destination);
    // Subkeys in name order; a missing source adds nothing; the directory
    // without COPY_SUBDIR gives its top files only.
    EXPECT_EQ(destinations, (std::vector<std::string>{"C:\\Windows\\drv\\a.inf", "C:\\Windows\\drv\\sub\\b.dll",
                                                      "C:\\Windows\\drv\\sub\\deeper\\c.dll",
                                                      "C:\\out\\flat\\a.inf", "C:\\out\\one.txt"}));
    EXPECT_EQ(Copy().Jobs()[0].description, "Driver files");
    EXPECT_TRUE(Copy().Jobs()[0].saveHistory);
    // SINGLE sorts last and so is job 4, after three jobs from DRIVER.WIN10 and one from FLAT. Its
    // description of 400 characters comes back cut to the first 259.
    EXPECT_EQ(Copy().Jobs()[4].description, longText.substr(0, 259));
    // DELETE=0 in the section arrives as saveHistory false: a file that a removal should leave
    // alone is not recorded.
    EXPECT_FALSE(Copy().Jobs()[4].saveHistory);

    EXPECT_TRUE(Copy().CopyAll(key));
    EXPECT_EQ(ReadFile("C:\\Windows\\drv\\sub\\deeper\\c.dll"), "c");
    EXPECT_EQ(ReadFile("C:\\out\\one.txt"), "one");
    EXPECT_EQ(FileHistory().size(), 4u);  // all but the unrecorded one

    // A key without a list makes CopyAll fail rather than succeed with nothing to do. The log text
    // is compared as written, odd wording included.
    EXPECT_FALSE(Copy().CopyAll(key + "\\Nothing"));
    EXPECT_TRUE(Logged("Copy file Initial fail!!"));
}

// What the copy page would show, with a cancel after a given step.
class RecordingProgress : public CCopyProgress {
public:
    // The flag is held by reference because the copy loop watches the same atomic, so it must
    // outlive this object. cancelAfter counts Step calls starting at 1, and a value of -1 is never
    // reached, which lets a run go to its end.
    RecordingProgress(std::atomic<int>& cancel, int cancelAfter) : cancel_(cancel), cancelAfter_(cancelAfter) {}
    void Start(size_t jobCount) override { events.push_back("start " + std::to_string(jobCount)); }
    void ShowDescription(const std::string& text) override { events.push_back("desc " + text); }
    void ShowFile(const std::string& destination) override { events.push_back("file " + destination); }
    // Steps arrive while copying and again while undoing. The comparison is for equality, so with
    // cancelAfter 3 the third step sets the flag and steps four to six of the undo leave it alone.
    void Step() override
    {
        events.push_back("step");
        if (++steps_ == cancelAfter_)
            cancel_ = kCopyCancelled;
    }
    void Done(bool cancelled) override { events.push_back(cancelled ? "done cancelled" : "done"); }

    // One text per call in the order received, so a test can compare the whole sequence and not
    // just totals.
    std::vector<std::string> events;

private:
    std::atomic<int>& cancel_;
    int cancelAfter_;
    int steps_ = 0;
};

TEST_F(CopyEngineTest, CancelAfterThreeOfTenUndoesThoseThreeNewestFirst)
{
    for (int i = 0; i < 10; ++i)
        WriteFile("C:\\pkg\\ten\\f" + std::to_string(i) + ".txt", std::to_string(i));
    // This file shares its name with a copied one but lies one level above the destination, so an
    // undo that strayed into the parent directory would show.
    WriteFile("C:\\out\\f0.txt", "there before");
    WriteCommands("[COPY_FILE_INFO]\nTEN\n[TEN]\nDESCRIPTION=Ten files\nSOURCE=C:\\pkg\\ten\n"
                  "DESTINATION=C:\\out\\copies\n");
    ASSERT_TRUE(Copy().WriteCopyList());
    const std::string key = Env().RegistryKeys().installing + "\\CopyFiles";

    for (bool keepEarlier : {false, true}) {
        SCOPED_TRACE(keepEarlier);
        // A fresh flag is needed for each pass, since the pass before left its own at
        // kCopyCancelled.
        std::atomic<int> cancel = kCopyRunning;
        RecordingProgress progress(cancel, 3);
        // The result says whether the run was cancelled, not whether it succeeded: true here, and
        // false for the complete run at the end.
        EXPECT_TRUE(Copy().CopyWithProgress(key, progress, cancel, keepEarlier));
        // The flag goes up in the third step, so f3.txt is never announced. Both passes must send
        // these same events, even the one that keeps its files, so the events alone do not tell
        // whether anything was removed.
        const std::vector<std::string> expected = {
            "start 10", "desc Ten files",
            "file C:\\out\\copies\\f0.txt", "step", "file C:\\out\\copies\\f1.txt", "step",
            "file C:\\out\\copies\\f2.txt", "step",
            // undone newest first, the bar stepping back
            "file C:\\out\\copies\\f2.txt", "step", "file C:\\out\\copies\\f1.txt", "step",
            "file C:\\out\\copies\\f0.txt", "step", "done cancelled"};
        EXPECT_EQ(progress.events, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Exists("C:\\out\\copies\\f" + std::to_string(i) + ".txt"), keepEarlier);
        EXPECT_FALSE(Exists("C:\\out\\copies\\f3.txt"));
        EXPECT_TRUE(Exists("C:\\out\\f0.txt"));
        // Undoing the history took the directory the copy created.
        EXPECT_EQ(Exists("C:\\out\\copies"), keepEarlier);
    }

    // The second pass kept f0 to f2, so this run starts on a partly filled destination and still
    // has to reach f9.
    std::atomic<int> cancel = kCopyRunning;
    RecordingProgress progress(cancel, -1);
    EXPECT_FALSE(Copy().CopyWithProgress(key, progress, cancel, false));
    EXPECT_EQ(progress.events.back(), "done");
    EXPECT_EQ(ReadFile("C:\\out\\copies\\f9.txt"), "9");
}

// Keeps a file open for writing, as a program using it does.
class FileInUse {
public:
    // Without O_CREAT the file has to exist already. O_CLOEXEC keeps the descriptor out of started
    // programs, which could otherwise hold the file open after this object is gone.
    explicit FileInUse(const fs::path& host) : fd_(open(host.c_str(), O_WRONLY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
    }
    ~FileInUse() { close(fd_); }
    // A copied object would close the same descriptor a second time, perhaps after it had been
    // given to another file.
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

private:
    int fd_;
};

// Returns the whole list of operations left for the next start. If the file is missing the stream
// yields nothing and the result is empty, so a search in it simply finds no match.
std::string PendingList()
{
    std::ifstream in(machine::RootDirectory() / "pending_operations", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CopyEngineTest, FileInUseIsReplacedAndTheOldOneGoesAtTheNextStart)
{
    // The product's own earlier copy is in use (one that was there before
    // the product would wait in the backup folder instead).
    WriteFile("C:\\src\\old.dll", "old");
    WriteFile("C:\\src\\driver.dll", "new");
    const CHistoryJournal& history = Copy().History();
    ASSERT_TRUE(CopyOneFile("C:\\src\\old.dll", "C:\\Windows\\System32\\driver.dll", &history));
    {
        // The inner block limits how long the file is in use: the descriptor is open during the
        // copy and the read, and closed before the leftovers are examined.
        FileInUse busy(Host("C:\\Windows\\System32\\driver.dll"));
        EXPECT_TRUE(CopyOneFile("C:\\src\\driver.dll", "C:\\Windows\\System32\\driver.dll", &history));
        EXPECT_EQ(ReadFile("C:\\Windows\\System32\\driver.dll"), "new");
    }
    // The old file waits in the temporary directory for the next start.
    const fs::path temp = Host(machine::TempDirectory());
    std::vector<fs::path> moved;
    // The moved file gets a new name that keeps the first three letters of driver.dll. The search
    // goes by those letters because the directory can hold other files, such as logs.
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().filename().string().rfind("dri", 0) == 0)
            moved.push_back(entry.path());
    ASSERT_EQ(moved.size(), 1u);
    std::ifstream in(moved[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_NE(PendingList().find(moved[0].filename().string()), std::string::npos);

    // Deleting a file in use moves it away the same way.
    WriteFile("C:\\app\\busy.exe", "busy");
    {
        FileInUse busy(Host("C:\\app\\busy.exe"));
        EXPECT_TRUE(DeleteOneFile("C:\\app\\busy.exe"));
    }
    EXPECT_FALSE(Exists("C:\\app\\busy.exe"));
    // The same rule of three letters applies to busy.exe, hence the search for bus in the list.
    EXPECT_NE(PendingList().find("bus"), std::string::npos);
}

// A directory occupies the destination, so no file can take its place now. On Windows 98 the copy
// counts as successful because the new content is parked in the temporary directory and a rename
// is noted for the next start.
TEST_F(CopyEngineTest, OnWindows9xAFileThatCannotBeReplacedWaitsInWininit)
{
    ASSERT_EQ(machine::WriteSystemVersion("98"), 0u);
    WriteFile("C:\\src\\vxd.bin", "new");
    WriteFile("C:\\Windows\\stuck\\inside.txt", "a directory where the file should go");
    EXPECT_TRUE(CopyOneFile("C:\\src\\vxd.bin", "C:\\Windows\\stuck", nullptr));

    const std::string wininit = ReadFile("C:\\Windows\\wininit.ini");
    // In the rename section the final name stands to the left of the equals sign and the file
    // waiting to take it to the right.
    const std::string header = "[rename]\r\nC:\\Windows\\stuck=";
    ASSERT_EQ(wininit.rfind(header, 0), 0u) << wininit;
    std::string temp = wininit.substr(header.size());
    // Only the line end is cut off, leaving the path. If nothing else followed the header, npos +
    // 1 would wrap to 0 and the text would become empty, failing the next check instead of
    // throwing.
    temp.erase(temp.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(temp.rfind(machine::TempDirectory() + "vxd", 0), 0u) << temp;
    EXPECT_EQ(ReadFile(temp), "new");

    // On the NT family the same copy fails.
    ASSERT_EQ(machine::WriteSystemVersion("xp"), 0u);
    EXPECT_FALSE(CopyOneFile("C:\\src\\vxd.bin", "C:\\Windows\\stuck", nullptr));
}

// Paths try to leave drive C: by another drive letter, by climbing with dots and through a
// symbolic link that itself lies on the drive. One victim file and one directory listing then show
// whether any of them got through.
TEST_F(CopyEngineTest, WritesOutsideDriveCAreRefusedAndNothingIsWrittenThere)
{
    TempDir outside;
    const fs::path victim = outside.dir() / "victim.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // anything tries to overwrite it.
    std::ofstream(victim) << "keep";
    // Drive Z: reaches the host's root, so putting it before a host path names the outside
    // directory directly.
    const std::string outsideZ = "Z:" + outside.dir().string();
    fs::create_directories(Host("C:\\links"));
    fs::create_symlink(outside.dir(), Host("C:\\links") / "out");
    WriteFile("C:\\src\\f.txt", "payload");
    WriteFile("C:\\src\\tree\\g.txt", "payload");

    // The process number keeps simultaneous runs apart and ensures that a file found in the host's
    // own directories could only come from this run.
    const std::string etcName = "korvane-copy-test-" + std::to_string(getpid());
    WriteCommands("[OUT]\n"
                  "FILE = C:\\src\\f.txt, \\etc\\" + etcName + "\n"
                  "FILE = C:\\src\\f.txt, Z:\\tmp\\" + etcName + "\n"
                  "FILE = C:\\src\\f.txt, ..\\..\\..\\..\\..\\..\\..\\tmp\\" + etcName + "\n"
                  "FILE = C:\\src\\f.txt, " + outsideZ + "\\fresh.txt\n"
                  "FILE = C:\\src\\f.txt, " + outsideZ + "\\victim.txt\n"
                  "FILE = C:\\src\\f.txt, C:\\links\\out\\fresh.txt\n"
                  "FILE = C:\\src\\f.txt, C:\\links\\out\\victim.txt\n"
                  "DIRECTORY = C:\\src\\tree, C:\\links\\out\\tree\n"
                  "DIRECTORY = C:\\src\\tree, " + outsideZ + "\\tree2\n"
                  "[DEL]\n"
                  "FILE = " + outsideZ + "\\victim.txt\n"
                  "FILE = C:\\links\\out\\victim.txt\n"
                  "DIRECTORY = C:\\links\\out\n"
                  "DIRECTORY = " + outsideZ + "\n");
    // A refused line is logged and the next one is tried, so both sections succeed as a whole.
    EXPECT_TRUE(RunCopy("OUT"));
    EXPECT_TRUE(RunDelete("DEL"));

    // A rooted path without a letter is on drive C:.
    EXPECT_FALSE(fs::exists("/etc/" + etcName));
    EXPECT_EQ(ReadFile("C:\\etc\\" + etcName), "payload");
    // The Z:\tmp line and the line climbing with dots would both end up at this host path if they
    // got out.
    EXPECT_FALSE(fs::exists("/tmp/" + etcName));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside.dir()))
        left.push_back(entry.path().filename().string());
    // Comparing the full listing also rules out fresh.txt, both trees and any temporary file, not
    // just damage to the victim.
    EXPECT_EQ(left, std::vector<std::string>{"victim.txt"});
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_TRUE(fs::is_symlink(Host("C:\\links") / "out"));  // the link itself may go, its target never
    // The one permitted copy is recorded as its line spelled it, without a drive letter, and the
    // refused lines leave no entry.
    EXPECT_EQ(FileHistory(), Upper({"\\etc\\" + etcName}));

    EXPECT_TRUE(Logged("Write refused outside the machine root: " + outsideZ + "\\fresh.txt"));
    EXPECT_TRUE(Logged("Write refused outside the machine root: C:\\links\\out\\victim.txt"));

    // The primitives report the refusal.
    EXPECT_FALSE(CopyOneFile("C:\\src\\f.txt", outsideZ + "\\direct.txt", nullptr));
    EXPECT_FALSE(CreateDirectoryPath(outsideZ + "\\made", nullptr));
    EXPECT_FALSE(DeleteOneFile(outsideZ + "\\victim.txt"));
    EXPECT_FALSE(DeleteAtRestart(outsideZ + "\\victim.txt"));
    EXPECT_TRUE(fs::exists(victim));
}

TEST_F(CopyEngineTest, AVanishedSourceIsLoggedAndTheRestIsCopied)
{
    WriteFile("C:\\pkg\\set\\a.txt", "a");
    WriteFile("C:\\pkg\\set\\b.txt", "b");
    WriteFile("C:\\pkg\\set\\c.txt", "c");
    WriteCommands("[COPY_FILE_INFO]\nSET\n[SET]\nSOURCE=C:\\pkg\\set\nDESTINATION=C:\\out\n"
                  "[LINES]\nFILE = C:\\pkg\\gone.txt, C:\\out\\gone.txt\nFILE = C:\\pkg\\set\\a.txt, C:\\out\\x.txt\n");
    ASSERT_TRUE(Copy().WriteCopyList());
    const std::string key = Env().RegistryKeys().installing + "\\CopyFiles";
    // b.txt goes between listing and copying.
    class Vanishing : public RecordingProgress {
    public:
        using RecordingProgress::RecordingProgress;
        // Start is called once the directory has been listed, as the three jobs show, and before
        // the first copy, so removing the file here falls exactly into that gap. The base version
        // is not called, so no start event is recorded.
        void Start(size_t jobCount) override
        {
            EXPECT_EQ(jobCount, 3u);
            fs::remove(Host("C:\\pkg\\set\\b.txt"));
        }
    };
    std::atomic<int> cancel = kCopyRunning;
    Vanishing progress(cancel, -1);
    // False means that the run was not cancelled. The lost file does not show in this result, only
    // in the log.
    EXPECT_FALSE(Copy().CopyWithProgress(key, progress, cancel, false));
    EXPECT_EQ(ReadFile("C:\\out\\a.txt"), "a");
    EXPECT_EQ(ReadFile("C:\\out\\c.txt"), "c");
    EXPECT_FALSE(Exists("C:\\out\\b.txt"));
    EXPECT_TRUE(Logged("Copy source not found: C:\\pkg\\set\\b.txt"));

    EXPECT_TRUE(RunCopy("LINES"));
    EXPECT_TRUE(Logged("Copy source not found: C:\\pkg\\gone.txt"));
    EXPECT_EQ(ReadFile("C:\\out\\x.txt"), "a");
}

}  // namespace

namespace {

// Runs a copy section in a child process whose file size limit stands for
// a disk that is full after `limit` bytes. Returns its exit status.
int RunCopyWithDiskFullAfter(size_t limit, const std::string& section)
{
    // The argument array needs writable characters, so each argument is a local string whose
    // buffer lives until the child has been started.
    std::string runner = COPY_SECTION_RUNNER;
    std::string limitText = std::to_string(limit);
    std::string sectionText = section;
    char* argv[] = {runner.data(), limitText.data(), sectionText.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns an error number directly, so anything but 0 means that no child exists
    // to wait for.
    if (posix_spawn(&child, runner.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, as can happen when a file size limit is exceeded, gives -1 and so
    // cannot be mistaken for an exit status of 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CopyEngineTest, AFullDiskLeavesNoHalfFileAndTheHistorySaysWhatWasCopied)
{
    // This is 1,048,576 bytes. The limit applies to each file and not to their sum, so big.bin
    // with 3,145,728 bytes cannot be completed, while small2.txt with 1000 bytes still fits after
    // it.
    constexpr size_t kLimit = 1 << 20;
    const std::string big(3 * kLimit, 'B');
    WriteFile("C:\\pkg\\small1.txt", std::string(1000, '1'));
    WriteFile("C:\\pkg\\big.bin", big);
    WriteFile("C:\\pkg\\small2.txt", std::string(1000, '2'));
    WriteFile("C:\\out\\old.bin", "old");
    WriteCommands("[FULL]\n"
                  "FILE = C:\\pkg\\small1.txt, C:\\out\\small1.txt\n"
                  "FILE = C:\\pkg\\big.bin, C:\\out\\big.bin\n"
                  "FILE = C:\\pkg\\big.bin, C:\\out\\old.bin\n"
                  "FILE = C:\\pkg\\small2.txt, C:\\out\\small2.txt\n");
    EXPECT_EQ(RunCopyWithDiskFullAfter(kLimit, "FULL"), 0);  // single failures do not fail the section

    EXPECT_EQ(ReadFile("C:\\out\\small1.txt"), std::string(1000, '1'));
    EXPECT_EQ(ReadFile("C:\\out\\small2.txt"), std::string(1000, '2'));
    EXPECT_FALSE(Exists("C:\\out\\big.bin"));
    // The failed copy must leave the earlier content whole, which rules out writing straight into
    // the destination.
    EXPECT_EQ(ReadFile("C:\\out\\old.bin"), "old");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host("C:\\out")))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison. The
    // full list would also reveal a temporary file left beside the destinations.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old.bin", "small1.txt", "small2.txt"}));
    EXPECT_EQ(FileHistory(), Upper({"C:\\out\\small1.txt", "C:\\out\\small2.txt"}));
    // Partial data must not remain in the temporary directory either; log files are the only ones
    // allowed there.
    for (const auto& entry : fs::directory_iterator(Host(machine::TempDirectory())))
        EXPECT_EQ(entry.path().extension(), ".log") << entry.path();
}

}  // namespace

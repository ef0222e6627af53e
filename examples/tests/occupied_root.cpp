/*
 * Builds a directory tree that looks used: files with set modes, registry values, a printer
 * driver, a port and two printers. FillOccupiedRoot forks a child that does this work through the
 * machine layer and sends back a reason for failure over a pipe, where empty text means success.
 * Once the child is gone, the parent folds the SQLite log into the store file. The steps run in
 * order and the first that fails ends the work.
 */
#include "occupied_root.h"

#include "machine/errors.h"
#include "machine/reg_key.h"
#include "machine/root.h"
#include "machine/spooler.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct UserFile {
    const char* path;  // below drive_c
    const char* content;
    fs::perms mode;
};

constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read;
constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Modes 0644, 0600 and 0444 all occur, so a run that restores the bytes but not the mode can be
// told from one that restores both.
const UserFile kUserFiles[] = {
    // Overwritten by the printer item's copy section.
    {"Windows/System32/spool/drivers/color/KVLX200.ICM", "a colour profile of an earlier driver\n", kReadWrite},
    {"Windows/System32/spool/drivers/color/sRGB Color Space Profile.icm", "the system's own profile\n", kReadWrite},
    // Overwritten by the user guide of the copy list.
    {"Program Files/Korvane/LX-200/Manual/UserGuide.txt", "the user's annotated guide\n", kReadOnly},
    {"Program Files/Korvane/LX-200/notes.txt", "the user's notes\n", kPrivate},
    {"Program Files/Korvane/LX-200/Install/my-settings.txt", "the user's saved settings\n", kReadWrite},
    {"Program Files/Other Vendor/Office/office.exe", "another program\n", kReadWrite},
};

struct UserValue {
    const char* key;  // below HKEY_LOCAL_MACHINE
    const char* name;
    const char* text;
};

constexpr const char* kUninstallEntry =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane LX-200 Series";

const UserValue kUserValues[] = {
    // Written again by the uninstall entry of the package.
    {kUninstallEntry, "DisplayName", "Korvane LX-200 Series (an earlier version)"},
    {kUninstallEntry, "DisplayVersion", "0.9"},
    // Never written by the package: they must outlive its removal.
    {kUninstallEntry, "Comments", "kept by the user"},
    {"Software\\Other Vendor\\Office", "Version", "5.1"},
};

std::string WriteFiles(const fs::path& drive)
{
    for (const UserFile& file : kUserFiles) {
        const fs::path path = drive / file.path;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the content is
        // written out before the mode changes. Setting the mode explicitly makes it independent of
        // the umask.
        std::ofstream(path, std::ios::binary) << file.content;
        fs::permissions(path, file.mode);
        if (!fs::exists(path))
            return "cannot write " + path.string();
    }
    return {};
}

std::string WriteValues()
{
    for (const UserValue& value : kUserValues) {
        machine::RegKey key;
        uint32_t error = key.Create(MKEY_LOCAL_MACHINE, value.key);
        // The size leaves out the terminating zero, so "0.9" is passed as 3 bytes.
        if (error == machine::kSuccess)
            error = MachineRegSetValue(key.get(), value.name, MREG_SZ, value.text,
                                       static_cast<uint32_t>(std::strlen(value.text)));
        if (error != machine::kSuccess)
            return std::string("cannot write ") + value.key + " : " + value.name + ": error " + std::to_string(error);
    }
    return {};
}

std::string AddPrinters(const std::string& printerAddress)
{
    std::unique_ptr<machine::Spooler> spooler;
    std::string why;
    if (machine::OpenSpooler(spooler, why) != machine::kSuccess)
        return "no spooler: " + why;
    const std::string port = occupied::PortOf(printerAddress);
    const machine::PrinterInfo printers[] = {
        {occupied::kOtherPrinter, "", port, occupied::kOtherDriver, "the office printer", "", 0},
        {occupied::kProductPrinter, "", "LPT1:", occupied::kOtherDriver, "another driver's queue", "", 0},
    };
    // The driver and the port go in before the printers that name them, and the default is set
    // after the printer it names. After a failure the remaining steps are skipped, so `error`
    // still holds the first one.
    uint32_t error =
        spooler->AddPrinterDriver({occupied::kOtherDriver, "", "OTHERDRV.DLL", "OTHER.PPD", "OTHERUI.DLL"});
    if (error == machine::kSuccess)
        error = spooler->AddPort(port);
    for (const machine::PrinterInfo& printer : printers)
        if (error == machine::kSuccess)
            error = spooler->AddPrinter(printer);
    if (error == machine::kSuccess)
        error = spooler->SetDefaultPrinter(occupied::kOtherPrinter);
    if (error != machine::kSuccess)
        return "spooler error " + std::to_string(error) + ": " + spooler->lastMessage();
    return {};
}

// Everything the machine layer wrote stays in the store file itself, so
// that a copy of the root needs no write-ahead log beside it.
std::string Checkpoint(const fs::path& store)
{
    sqlite3* db = nullptr;
    std::string error;
    // SQLite normally hands out a handle even when opening fails, so the message can be read from
    // it and it still has to be closed. TRUNCATE copies the log into the store and cuts the log
    // file to zero bytes.
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        error = "cannot checkpoint " + store.string() + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return error;
}

// In a child process, so that the machine layer's open store and settings
// never stay in the test program.
std::string InChild(const fs::path& root, const std::string& printerAddress)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "cannot make a pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        setenv("KORVANE_ROOT", root.c_str(), 1);
        std::string why;
        if (machine::CreateRoot(root) != machine::kSuccess)
            why = "cannot create the root";
        if (why.empty())
            why = WriteFiles(root / "drive_c");
        if (why.empty())
            why = WriteValues();
        if (why.empty())
            why = AddPrinters(printerAddress);
        (void)!write(pipeFds[1], why.data(), why.size());
        // _exit leaves out the exit handlers and buffered output inherited from the test program,
        // which would otherwise run or print twice. The status is 0 even when `why` has text, as
        // the pipe carries the reason.
        _exit(0);
    }
    // Reading ends only when no write end is open; with this one left open the loop below would
    // wait forever.
    close(pipeFds[1]);
    std::string why;
    char buffer[512];
    // The pipe is emptied before waitpid, because a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Catches a child that died, by a signal for instance, before it could write a reason.
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        why = "the child filling the root failed";
    return why;
}

}  // namespace

namespace occupied {

std::string PortOf(const std::string& address) { return "IP_" + address; }

}  // namespace occupied

std::string FillOccupiedRoot(const fs::path& root, const std::string& printerAddress)
{
    fs::create_directories(root);
    const std::string why = InChild(root, printerAddress);
    return why.empty() ? Checkpoint(root / "registry.db") : why;
}

/*
 * Maps drive letters to host directories and host paths back to letters. Both look-ups work on a
 * table built from two fixed drives, C and Z, plus the lines of the root's "drives" file. The
 * table is cached under a mutex together with the root and file version it was read for, and
 * callers get their own copy.
 */
#include "drives.h"

#include "host_files.h"
#include "machine/root.h"

#include <cctype>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace machine::detail {
namespace {

constexpr std::string_view kWritableMark = "writable";

unsigned DriveTypeNumber(const std::string& word)
{
    static const std::map<std::string, unsigned> types = {
        {"removable", 2}, {"fixed", 3}, {"remote", 4}, {"cdrom", 5}, {"ramdisk", 6}};
    auto it = types.find(word);
    return it == types.end() ? 3 : it->second;
}

std::map<char, Drive> ReadDriveTable()
{
    const fs::path root = RootDirectory();
    std::map<char, Drive> drives;
    drives['C'] = Drive{root / "drive_c", 3, true};
    std::string text;
    ReadHostFile(root / "drives", text);  // a missing table adds no letters
    std::istringstream table(text);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string letter, type, directory;
        if (!(fields >> letter >> type) || letter.empty() || !std::isalpha(static_cast<unsigned char>(letter[0])))
            continue;
        std::getline(fields >> std::ws, directory);
        // An absolute directory never starts with the mark, so older lines
        // read as before: read-only.
        bool writable = false;
        // "D: fixed writable /mnt/data" becomes a writable D on /mnt/data. The size test comes
        // before the index, and whitespace must follow the mark, so a longer word that merely
        // begins with it is not taken for it.
        if (directory.rfind(kWritableMark, 0) == 0 && directory.size() > kWritableMark.size() &&
            std::isspace(static_cast<unsigned char>(directory[kWritableMark.size()]))) {
            writable = true;
            directory.erase(0, kWritableMark.size());
            directory.erase(0, directory.find_first_not_of(" \t"));
        }
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        // C and Z cannot be redefined by the file, and a directory that is not absolute drops the
        // line. For a repeated letter the last valid line wins.
        if (!directory.empty() && directory[0] == '/' && upper != 'C' && upper != 'Z')
            drives[upper] = Drive{fs::path(directory), DriveTypeNumber(type), writable};
    }
    drives['Z'] = Drive{"/", 3, false};
    return drives;
}

// Every path look-up asks for the table, so it is parsed again only when
// the file has changed.
struct TableVersion {
    fs::path root;
    HostFileVersion file;

    bool operator==(const TableVersion& other) const { return root == other.root && file == other.file; }
};

TableVersion CurrentVersion()
{
    const fs::path root = RootDirectory();
    return TableVersion{root, VersionOfHostFile(root / "drives")};
}

std::map<char, Drive> DriveTable()
{
    static std::mutex mutex;
    static std::optional<TableVersion> cachedVersion;
    static std::map<char, Drive> cached;
    // Taken before the table is read: if the file changes in between, the stored version is the
    // older one and the next call parses again.
    const TableVersion version = CurrentVersion();
    std::lock_guard<std::mutex> lock(mutex);
    if (!cachedVersion || !(*cachedVersion == version)) {
        cached = ReadDriveTable();
        cachedVersion = version;
    }
    return cached;
}

}  // namespace

std::optional<Drive> FindDrive(char letter)
{
    const auto drives = DriveTable();
    auto it = drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (it == drives.end())
        return std::nullopt;
    return it->second;
}

char DriveOfHostPath(const fs::path& hostPath, fs::path* driveDirectory)
{
    char best = 0;
    size_t bestDepth = 0;
    for (const auto& [letter, drive] : DriveTable()) {
        const fs::path dir = drive.directory.lexically_normal();
        auto rel = hostPath.lexically_relative(dir);
        // An empty result means the two paths cannot be related, and a leading ".." means the path
        // lies outside this drive.
        if (rel.empty() || *rel.begin() == "..")
            continue;
        const size_t depth = std::distance(dir.begin(), dir.end());
        // The deepest directory wins, as Z covers the whole host: for /mnt/data/x, a D on
        // /mnt/data has depth 3 against 1 for Z. On a tie the earlier letter stays, because the
        // map is walked in letter order.
        if (!best || depth > bestDepth) {
            best = letter;
            bestDepth = depth;
            if (driveDirectory)
                *driveDirectory = dir;
        }
    }
    // Zero means no drive holds the path, and the caller's driveDirectory is then left untouched.
    return best;
}

}  // namespace machine::detail

/*
 * Records the state of a directory tree and its SQLite registry store, and compares two such
 * records. TakePicture walks the tree into `entries`, keyed by path relative to the root, and
 * reads the store's tables into `registry`, keyed by the key's path, followed for a value by " : "
 * and its name. Differences works on the two records alone, without touching the disk, and turns
 * what was added, changed or lost into lines of text; Listed cuts such lines to a limit for
 * printing.
 */
#include "root_picture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The store is compared by its rows in ReadRegistry, so its bytes and the coming and going of its
// log files are left out of the walk.
constexpr const char* kStoreFiles[] = {"registry.db", "registry.db-wal", "registry.db-shm", "registry.db-journal"};
constexpr const char* kLockFolder = "locks";

// The registry keys where the local spooler keeps printers, drivers, ports
// and the default printer, named as such in a difference.
constexpr const char* kSpoolerKeys[] = {
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
};

bool IsStoreFile(const std::string& relative)
{
    for (const char* name : kStoreFiles)
        if (relative == name)
            return true;
    return false;
}

// A run's log: a .log file in a temporary folder of the root.
bool IsRunLog(const std::string& relative)
{
    // The search wants a slash on both sides: "drive_c/Temp/a.log" counts, "Temp/a.log" at the top
    // does not.
    const fs::path path(relative);
    const std::string extension = path.extension().string();
    return (extension == ".log" || extension == ".LOG") && relative.find("/Temp/") != std::string::npos;
}

// The added slash makes the prefix test stop at a folder name: "locks/a" is left out, "locksmith"
// is kept.
bool IsLeftOut(const std::string& relative)
{
    return IsStoreFile(relative) || IsRunLog(relative) || relative == kLockFolder ||
           relative.rfind(std::string(kLockFolder) + "/", 0) == 0;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

RootEntry EntryOf(const fs::path& path)
{
    RootEntry entry;
    struct stat status {};
    // lstat does not follow links, so a link is recorded with its own target text, even when that
    // target is missing. If the call fails, the entry keeps its default values.
    if (lstat(path.c_str(), &status) != 0)
        return entry;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100644
    // becomes 0644.
    entry.mode = status.st_mode & 07777;
    if (S_ISDIR(status.st_mode)) {
        entry.kind = 'd';
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = 'l';
        entry.content = fs::read_symlink(path).string();
    } else if (S_ISREG(status.st_mode)) {
        entry.content = ReadBytes(path);
    } else {
        // Not opened: reading a named pipe could block the test.
        entry.kind = 'o';
    }
    return entry;
}

std::string Hex(const void* data, int size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// The limit counts bytes of the input before escaping, so of 121 bytes the first 120 are shown,
// and the dots after the closing quote mark the cut.
std::string Quoted(const std::string& text, size_t limit = 120)
{
    std::string shown;
    for (char c : text.substr(0, limit)) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\0')
            shown += "\\0";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            shown += '.';
        else
            shown += c;
    }
    return '"' + shown + (text.size() > limit ? "\"..." : "\"");
}

// A value as words: its type, then its data as the type reads.
std::string ValueText(int type, const void* data, int size)
{
    // SQLite returns a null pointer for an empty blob, and a string must not be built from null.
    const std::string bytes(static_cast<const char*>(data ? data : ""), static_cast<size_t>(size));
    switch (type) {
    case 1:  // REG_SZ
    case 2:  // REG_EXPAND_SZ
        return std::string(type == 1 ? "REG_SZ " : "REG_EXPAND_SZ ") + Quoted(bytes);
    case 4:  // REG_DWORD
        // Data of another length falls through to the hex form: the two bytes 01 00 give "type 4
        // hex:0100".
        if (size == 4) {
            uint32_t number = 0;
            std::memcpy(&number, data, 4);
            return "REG_DWORD " + std::to_string(number);
        }
        break;
    }
    return "type " + std::to_string(type) + " hex:" + Hex(data, size);
}

// Every key and value of the store, read through a read-only connection so
// that looking changes nothing.
std::string ReadRegistry(const fs::path& store, std::map<std::string, std::string>& registry)
{
    // A missing store is not an error but an empty registry; against an earlier picture its keys
    // then appear as lost.
    if (!fs::exists(store))
        return {};
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "cannot open " + store.string() + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, 60000);
    std::map<int64_t, std::string> keyPaths{{0, ""}};
    sqlite3_stmt* keys = nullptr;
    // Parents are made before their children, so ids ascend down the tree.
    if (sqlite3_prepare_v2(db, "SELECT id, parent, name FROM keys ORDER BY id", -1, &keys, nullptr) == SQLITE_OK) {
        while (sqlite3_step(keys) == SQLITE_ROW) {
            const int64_t parent = sqlite3_column_int64(keys, 1);
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(keys, 2));
            // With the rows (1, 0, "A") and (2, 1, "B") the second path becomes "A\B". This relies
            // on the order by id: a child read before its parent would get an empty parent path.
            const std::string path = parent == 0 ? name : keyPaths[parent] + "\\" + name;
            keyPaths[sqlite3_column_int64(keys, 0)] = path;
            // An empty text stands for the key itself, so a key left without values still shows as
            // a difference.
            registry[path] = "";
        }
    } else {
        error = std::string("cannot read the keys: ") + sqlite3_errmsg(db);
    }
    // Finalizing a null statement, as after a failed prepare, does nothing; a statement left open
    // would make sqlite3_close refuse.
    sqlite3_finalize(keys);
    sqlite3_stmt* values = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, name, type, data FROM vals", -1, &values, nullptr) == SQLITE_OK) {
        while (sqlite3_step(values) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(values, 1));
            // The pointer is valid only until the statement steps on or is finalized, so ValueText
            // turns the data into text within this row.
            const void* data = sqlite3_column_blob(values, 3);
            registry[keyPaths[sqlite3_column_int64(values, 0)] + " : " + (name.empty() ? "(default)" : name)] =
                ValueText(sqlite3_column_int(values, 2), data, sqlite3_column_bytes(values, 3));
        }
    } else if (error.empty()) {
        error = std::string("cannot read the values: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(values);
    sqlite3_close(db);
    return error;
}

bool IsSpoolerKey(const std::string& key)
{
    for (const char* prefix : kSpoolerKeys)
        if (key.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool IsText(const std::string& bytes)
{
    for (char c : bytes)
        if (c == 0)
            return false;
    return true;
}

const char* KindName(char kind)
{
    switch (kind) {
    case 'd': return "folder";
    case 'l': return "link";
    case 'o': return "special file";
    default: return "file";
    }
}

std::string Octal(unsigned mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// How the contents of a file or link changed, in one line.
std::string ContentChange(const std::string& before, const std::string& after)
{
    if (IsText(before) && IsText(after) && before.size() <= 200 && after.size() <= 200)
        return Quoted(before) + " -> " + Quoted(after);
    // Counts from 0. If one content is the start of the other, the result is the shorter length:
    // 300 bytes grown to 310 differ first at byte 300.
    size_t first = 0;
    while (first < before.size() && first < after.size() && before[first] == after[first])
        ++first;
    return std::to_string(before.size()) + " bytes -> " + std::to_string(after.size()) +
           " bytes, first difference at byte " + std::to_string(first);
}

std::string EntryChange(const RootEntry& before, const RootEntry& after)
{
    std::string change;
    if (before.kind != after.kind)
        return std::string(KindName(before.kind)) + " became a " + KindName(after.kind);
    if (before.mode != after.mode)
        change = "mode " + Octal(before.mode) + " -> " + Octal(after.mode);
    if (before.content != after.content)
        change += (change.empty() ? "" : "; ") + ContentChange(before.content, after.content);
    return change;
}

void CompareEntries(const RootPicture& before, const RootPicture& after, std::vector<std::string>& lines)
{
    // This pass finds what is new or changed, the second what is gone. A renamed file therefore
    // gives two lines, one left behind and one lost.
    for (const auto& [path, entry] : after.entries) {
        const auto old = before.entries.find(path);
        if (old == before.entries.end())
            lines.push_back(std::string("left behind: ") + KindName(entry.kind) + " " + path);
        else if (!(old->second == entry))
            lines.push_back("changed: " + std::string(KindName(entry.kind)) + " " + path + ": " +
                            EntryChange(old->second, entry));
    }
    for (const auto& [path, entry] : before.entries)
        if (!after.entries.count(path))
            lines.push_back(std::string("lost: ") + KindName(entry.kind) + " " + path);
}

void CompareRegistry(const RootPicture& before, const RootPicture& after, std::vector<std::string>& lines)
{
    const auto what = [](const std::string& name, const std::string& text) {
        // Values are told from keys by the separator that ReadRegistry puts between path and name.
        const bool value = name.find(" : ") != std::string::npos;
        return std::string(IsSpoolerKey(name) ? "spooler " : "registry ") + (value ? "value " : "key ") + name +
               (value ? " = " + text : std::string());
    };
    for (const auto& [name, text] : after.registry) {
        const auto old = before.registry.find(name);
        if (old == before.registry.end())
            lines.push_back("left behind: " + what(name, text));
        else if (old->second != text)
            lines.push_back("changed: " + what(name, old->second) + " -> " + text);
    }
    for (const auto& [name, text] : before.registry)
        if (!after.registry.count(name))
            lines.push_back("lost: " + what(name, text));
}

}  // namespace

RootPicture TakePicture(const fs::path& root)
{
    RootPicture picture;
    std::error_code ec;
    // The error code form ends the walk at the first failure instead of throwing; what was
    // recorded until then stays in the picture.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (IsLeftOut(relative)) {
            // Without this the walk would go down into a left-out folder and test its contents one
            // by one.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                it.disable_recursion_pending();
            continue;
        }
        picture.entries[relative] = EntryOf(it->path());
    }
    if (ec)
        picture.storeError = "cannot walk " + root.string() + ": " + ec.message();
    const std::string storeError = ReadRegistry(root / "registry.db", picture.registry);
    if (!storeError.empty())
        picture.storeError += storeError;
    return picture;
}

std::vector<std::string> Differences(const RootPicture& before, const RootPicture& after)
{
    std::vector<std::string> lines;
    // Comes first, because entries that could not be read appear as lost in the lines that follow.
    if (!after.storeError.empty())
        lines.push_back("unreadable: " + after.storeError);
    CompareEntries(before, after, lines);
    CompareRegistry(before, after, lines);
    return lines;
}

std::string Listed(const std::vector<std::string>& lines, size_t limit)
{
    std::ostringstream text;
    for (size_t i = 0; i < lines.size() && i < limit; ++i)
        text << "    " << lines[i] << "\n";
    if (lines.size() > limit)
        text << "    ... and " << lines.size() - limit << " more\n";
    return text.str();
}

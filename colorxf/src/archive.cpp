// The profile archive beside the module: header load and write,
// entry read, export, and the rewrite for insert, delete, replace and move:
// a new archive is written under a temporary name and renamed over the old
// one, so readers see either the old or the new archive, never a mixture.
#include "file_io.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace colorxf {
namespace {

std::string record_path(const KtArchive& a)
{
    size_t n = strnlen(a.path, sizeof a.path);
    if (n > 0)
        return std::string(a.path, n);
    return archive_path();
}

bool count_valid(const KtArchiveHeader& h) { return h.count >= 0 && h.count <= KT_ARCHIVE_MAX_ENTRIES; }

// The header of an open archive; a file shorter than the header reads as
// all zeros (an empty archive).
void read_header(int fd, KtArchiveHeader& h)
{
    KtArchiveHeader tmp;
    if (read_some(fd, &tmp, sizeof tmp, 0) == sizeof tmp)
        h = tmp;
    else
        std::memset(&h, 0, sizeof h);
}

// Opens the archive for reading, creating it empty when absent.
Fd open_archive(const std::string& path)
{
    if (path.empty())
        return Fd();
    return open_regular(path, O_RDONLY | O_CREAT);
}

// Opens the archive and holds its exclusive lock, so that changes by
// several processes follow one another. A rewrite replaces the file by a
// rename: whoever waited for the lock on the replaced file finds a
// different file under the name and locks that one instead.
Fd lock_archive(const std::string& path, int flags)
{
    for (;;) {
        Fd fd = open_regular(path, flags | O_CREAT);
        if (!fd.ok())
            return fd;
        int rc;
        do
            rc = flock(fd.get(), LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0)
            return Fd();
        struct stat held, named;
        if (fstat(fd.get(), &held) != 0)
            return Fd();
        if (stat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            return fd;
    }
}

// Mode 0: load the header, creating the file empty when absent.
int load_header(const std::string& path, KtArchiveHeader& h)
{
    Fd fd = open_archive(path);
    if (!fd.ok())
        return 0;
    read_header(fd.get(), h);
    return 1;
}

// Operation 4 on an open archive: the entry's bytes in a new malloc block.
int32_t read_entry(int fd, const KtArchiveHeader& h, int32_t index, void** block)
{
    if (block)
        *block = nullptr;
    if (!block || !count_valid(h) || index < 0 || index >= h.count)
        return 0;
    const KtArchiveEntry& e = h.entries[index];
    if (e.length <= 0 || e.offset < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<int64_t>(e.offset) + e.length > st.st_size)
        return 0;
    void* p = std::malloc(static_cast<size_t>(e.length));
    if (!p)
        return 0;
    if (!read_full(fd, p, static_cast<size_t>(e.length), e.offset)) {
        std::free(p);
        return 0;
    }
    *block = p;
    return e.length;
}

int32_t read_entry(const std::string& path, const KtArchiveHeader& h, int32_t index, void** block)
{
    if (block)
        *block = nullptr;
    Fd fd = open_regular(path, O_RDONLY);
    return fd.ok() ? read_entry(fd.get(), h, index, block) : 0;
}

// The name an entry is stored under, read from a header that may lack the
// terminating NUL.
std::string_view stored_name(const KtArchiveEntry& e) { return std::string_view(e.name, strnlen(e.name, sizeof e.name)); }

// The temporary archive of a rewrite: a fresh name beside the archive
// (never a link, never shared with another rewrite), removed unless it
// was renamed into place.
class TempArchive {
public:
    explicit TempArchive(const std::string& archive) : path_(replace_extension(archive, "CT$") + ".XXXXXX")
    {
        fd_ = Fd(mkostemp(path_.data(), O_CLOEXEC));
        if (!fd_.ok())
            path_.clear();
    }
    ~TempArchive()
    {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;
    int fd() const { return fd_.get(); }
    bool ok() const { return fd_.ok(); }
    // Makes the written archive durable with the given mode and closes it.
    bool finish(mode_t mode) { return fchmod(fd_.get(), mode) == 0 && fsync(fd_.get()) == 0 && fd_.close_checked(); }
    bool rename_to(const std::string& archive)
    {
        if (rename(path_.c_str(), archive.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
    Fd fd_;
};

// The archive being written during a rewrite.
struct Writer {
    int fd;
    KtArchiveHeader header;
    int64_t end = KT_ARCHIVE_HEADER_BYTES;
    bool failed = false;

    void add(const std::string& stored, const uint8_t* data, size_t length)
    {
        if (length == 0 || failed)
            return;   // adds nothing
        if (header.count >= KT_ARCHIVE_MAX_ENTRIES)
            return;   // a 49th entry is refused
        if (end + static_cast<int64_t>(length) > INT32_MAX) {
            failed = true;
            return;
        }
        if (!write_full(fd, data, length, static_cast<off_t>(end))) {
            failed = true;
            return;
        }
        KtArchiveEntry& e = header.entries[header.count++];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.name, stored.data(), stored.size() < sizeof e.name ? stored.size() : sizeof e.name - 1);
        e.length = static_cast<int32_t>(length);
        e.offset = static_cast<int32_t>(end);
        e.storedSize = static_cast<int32_t>(length);
        end += static_cast<int64_t>(length);
    }
};

// Adding a file: read whole, named after the part behind the last "\" (or
// "/"), parsed from text for kinds 1..4.
// The kind follows from the name as stored, so that an export later reads
// the entry as the kind it was added as, also when the name was shortened.
void add_file(Writer& w, const char* path)
{
    if (!path)
        return;
    std::vector<uint8_t> bytes;
    if (!read_regular_file(path, bytes, kMaxWholeFile))
        return;
    std::string name = path;
    size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    const std::string stored = archive_entry_name(name);
    const int kind = entry_kind(stored);
    if (kind == 0) {
        w.add(stored, bytes.data(), bytes.size());
        return;
    }
    std::vector<uint8_t> bin;
    if (parse_text(kind, bytes.data(), bytes.size(), bin))
        w.add(stored, bin.data(), bin.size());
}

void add_old(Writer& w, int archive_fd, const KtArchiveHeader& old, int32_t index)
{
    void* block = nullptr;
    const int32_t n = read_entry(archive_fd, old, index, &block);
    const std::unique_ptr<void, decltype(&std::free)> owned(block, &std::free);
    if (n > 0)
        w.add(archive_entry_name(std::string(stored_name(old.entries[index]))), static_cast<uint8_t*>(block),
              static_cast<size_t>(n));
}

// One element of the new order: an old entry index, or -1 for the new file.
int32_t rewrite(KtArchive& a, int32_t op, int32_t index, void* argument)
{
    const std::string path = record_path(a);
    if (path.empty())
        return 0;
    Fd archive = lock_archive(path, O_RDONLY);   // held until the new archive is in place
    if (!archive.ok())
        return 0;
    KtArchiveHeader old;
    read_header(archive.get(), old);
    if (!count_valid(old))
        return 0;
    const int32_t count = old.count;
    if (op != 0 && (index < 0 || index >= count))
        return 0;

    std::vector<int32_t> order;   // -1 = the new file
    auto range = [&](int64_t from, int64_t to) {   // inclusive, existing entries only
        for (int64_t k = from; k <= to; ++k)
            if (k >= 0 && k < count)
                order.push_back(static_cast<int32_t>(k));
    };
    switch (op) {
    case 0:
        if (index < 0 || index >= count)
            index = count;
        range(0, index - 1);
        order.push_back(-1);
        range(index, count - 1);
        break;
    case 1:
        range(0, index - 1);
        range(index + 1, count - 1);
        break;
    case 2:
        range(0, index - 1);
        order.push_back(-1);
        range(index + 1, count - 1);
        break;
    case 5: {
        int64_t d = static_cast<int64_t>(reinterpret_cast<intptr_t>(argument));
        int64_t i = index;
        if (d < 0)
            d = 0;   // a negative position counts as 0
        if (d == i) {
            range(0, count - 1);
        } else if (d > count) {
            range(0, i - 1);
            range(i + 1, count - 1);
            range(i, i);
        } else if (d > i) {
            range(0, i - 1);
            range(i + 1, d);
            range(i, i);
            range(d + 1, count - 1);
        } else {
            range(0, d - 1);
            range(i, i);
            range(d, i - 1);
            range(i + 1, count - 1);
        }
        break;
    }
    default:
        return 0;
    }

    struct stat st;
    if (fstat(archive.get(), &st) != 0)
        return 0;
    TempArchive temp(path);
    if (!temp.ok())
        return 0;
    Writer w{temp.fd(), old};
    w.header.count = 0;
    std::memset(w.header.entries, 0, sizeof w.header.entries);   // the map is kept
    for (int32_t k : order) {
        if (k < 0)
            add_file(w, static_cast<const char*>(argument));
        else
            add_old(w, archive.get(), old, k);
    }
    if (w.failed || !write_full(temp.fd(), &w.header, sizeof w.header, 0) || !temp.finish(st.st_mode & 07777))
        return 0;   // the archive stays as it was
    if (a.handle)
        return 0;   // opened by the caller: no rename
    if (!temp.rename_to(path))
        return 0;
    a.header = w.header;
    if (path.size() < sizeof a.path) {
        std::memset(a.path, 0, sizeof a.path);
        std::memcpy(a.path, path.data(), path.size());
    }
    return 1;
}

int32_t export_entry(const KtArchive& a, int32_t index, const char* dest)
{
    if (!dest)
        return 0;
    void* block = nullptr;
    int32_t n = read_entry(record_path(a), a.header, index, &block);
    const std::unique_ptr<void, decltype(&std::free)> owned(block, &std::free);
    if (n <= 0)
        return 0;
    int kind = entry_kind(stored_name(a.header.entries[index]));
    std::string text;
    const uint8_t* out = static_cast<uint8_t*>(block);
    size_t out_size = static_cast<size_t>(n);
    if (kind != 0) {
        if (!format_text(kind, out, out_size, text))
            return 0;
        out = reinterpret_cast<const uint8_t*>(text.data());
        out_size = text.size();
    }
    Fd fd = open_regular(dest, O_WRONLY | O_CREAT | O_TRUNC);
    return fd.ok() && write_full(fd.get(), out, out_size, 0) && fd.close_checked() ? 1 : 0;
}

int32_t init_header(KtArchive* archive, int32_t mode)
{
    if (!archive) {
        report_argument("KT_InitICCArcHeader", "null archive record");
        return 0;
    }
    const std::string path = record_path(*archive);
    if (mode == 0) {
        if (!load_header(path, archive->header))
            return 0;
        return archive->handle ? 2 : 1;
    }
    if (mode == 1) {
        if (path.empty())
            return 0;
        Fd fd = lock_archive(path, O_WRONLY);   // a rewrite never runs across the header write
        if (!fd.ok())
            return 0;
        bool ok = write_full(fd.get(), &archive->header, sizeof archive->header, 0);
        return (fd.close_checked() && ok) ? 1 : 0;
    }
    return 0;
}

int32_t move_entry(KtArchive* archive, int32_t index, int32_t operation, void* argument)
{
    if (!archive) {
        report_argument("KT_MoveICCEntry", "null archive record");
        return 0;
    }
    switch (operation) {
    case 0:
    case 1:
    case 2:
    case 5:
        return rewrite(*archive, operation, index, argument);
    case 3:
        if (!count_valid(archive->header) || index < 0 || index >= archive->header.count)
            return 0;
        return export_entry(*archive, index, static_cast<const char*>(argument));
    case 4:
        if (!argument)
            return 0;
        return read_entry(record_path(*archive), archive->header, index, static_cast<void**>(argument));
    default:
        return 0;
    }
}

// Header and entry come from one opened file, so a rewrite in between
// cannot pair the old header with the new data.
int32_t extract_temp_entry(int32_t id, int32_t subIndex, void* header8, void** block)
{
    if (block)
        *block = nullptr;
    KtArchiveHeader header;
    std::memset(&header, 0, sizeof header);
    Fd fd = open_archive(archive_path());
    if (fd.ok())
        read_header(fd.get(), header);
    if (id < 0)
        id = 0;
    int32_t entry;
    if (subIndex >= 0) {
        if (id >= 16)
            id = 0;
        if (subIndex >= 2)
            subIndex = 0;
        entry = header.map[id][subIndex];
    } else {
        entry = id >= KT_ARCHIVE_MAX_ENTRIES ? 0 : id;
    }
    if (header8) {
        int64_t off = 4 + 8 * static_cast<int64_t>(entry);
        if (off >= 4 && off + 8 <= static_cast<int64_t>(sizeof header))
            std::memcpy(header8, reinterpret_cast<const uint8_t*>(&header) + off, 8);
        else
            std::memset(header8, 0, 8);
    }
    if (!block) {
        report_argument("KT_ExtractTempICCEntry", "null block pointer");
        return 0;
    }
    return fd.ok() ? read_entry(fd.get(), header, entry, block) : 0;
}

} // namespace

int entry_kind(std::string_view name)
{
    std::string u;
    for (char c : name)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u.find(".256") != std::string::npos)
        return 1;
    if (u.find(".SCN") != std::string::npos)
        return 2;
    if (u.find(".M56") != std::string::npos)
        return 3;
    if (u.find(".MCN") != std::string::npos)
        return 4;
    return 0;
}

std::string archive_entry_name(const std::string& name)
{
    if (name.size() <= 46)
        return name;
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && name.size() - dot <= 8) {
        std::string ext = name.substr(dot);
        return name.substr(0, 47 - ext.size()) + ext;
    }
    return name.substr(0, 47);
}

} // namespace colorxf

using namespace colorxf;

extern "C" KT_API int32_t KT_InitICCArcHeader(KtArchive* archive, int32_t mode)
{
    return guarded("KT_InitICCArcHeader", 0, [&] { return init_header(archive, mode); });
}

extern "C" KT_API int32_t KT_MoveICCEntry(KtArchive* archive, int32_t index, int32_t operation, void* argument)
{
    return guarded("KT_MoveICCEntry", 0, [&] { return move_entry(archive, index, operation, argument); });
}

extern "C" KT_API int32_t KT_ExtractTempICCEntry(int32_t id, int32_t subIndex, void* header8, void** block)
{
    if (block)
        *block = nullptr;
    return guarded("KT_ExtractTempICCEntry", 0, [&] { return extract_temp_entry(id, subIndex, header8, block); });
}

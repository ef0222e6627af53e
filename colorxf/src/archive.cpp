// The profile archive beside the module: header load and write,
// entry read, export, and the rewrite through the temporary archive for
// insert, delete, replace and move.
#include "file_io.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace colorxf {
namespace {

// ---- plain file helpers ------------------------------------------------------

// Reads a whole regular file (at most 1 GiB).
bool read_file(const char* path, std::vector<uint8_t>& out)
{
    Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.ok())
        return false;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 30))
        return false;
    out.resize(static_cast<size_t>(st.st_size));
    return read_some(fd.get(), out.data(), out.size(), 0) == out.size();
}

std::string record_path(const KtArchive& a)
{
    size_t n = strnlen(a.path, sizeof a.path);
    if (n > 0)
        return std::string(a.path, n);
    return archive_path();
}

bool count_valid(const KtArchiveHeader& h) { return h.count >= 0 && h.count <= KT_ARCHIVE_MAX_ENTRIES; }

// Mode 0: load the header, creating the file empty when absent.
int load_header(const std::string& path, KtArchiveHeader& h)
{
    if (path.empty())
        return 0;
    Fd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.ok())
        return 0;
    KtArchiveHeader tmp;
    if (read_some(fd.get(), &tmp, sizeof tmp, 0) == sizeof tmp)
        h = tmp;
    else
        std::memset(&h, 0, sizeof h);
    return 1;
}

// Operation 4 on a given header: the entry's bytes in a new malloc block.
int32_t read_entry(const std::string& path, const KtArchiveHeader& h, int32_t index, void** block)
{
    if (block)
        *block = nullptr;
    if (!block || !count_valid(h) || index < 0 || index >= h.count)
        return 0;
    const KtArchiveEntry& e = h.entries[index];
    if (e.length <= 0 || e.offset < 0)
        return 0;
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok())
        return 0;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || static_cast<int64_t>(e.offset) + e.length > st.st_size)
        return 0;
    void* p = std::malloc(static_cast<size_t>(e.length));
    if (!p)
        return 0;
    if (!read_full(fd.get(), p, static_cast<size_t>(e.length), e.offset)) {
        std::free(p);
        return 0;
    }
    *block = p;
    return e.length;
}

// The archive being written during a rewrite.
struct Writer {
    int fd;
    KtArchiveHeader header;
    int64_t end = KT_ARCHIVE_HEADER_BYTES;
    bool failed = false;

    void add(const std::string& name, const uint8_t* data, size_t length)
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
        std::string stored = archive_entry_name(name);
        std::memcpy(e.name, stored.data(), stored.size());
        e.length = static_cast<int32_t>(length);
        e.offset = static_cast<int32_t>(end);
        e.storedSize = static_cast<int32_t>(length);
        end += static_cast<int64_t>(length);
    }
};

// Adding a file: read whole, named after the part behind the last "\" (or
// "/"), parsed from text for kinds 1..4.
void add_file(Writer& w, const char* path)
{
    if (!path)
        return;
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes))
        return;
    std::string name = path;
    size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    int kind = entry_kind(name.c_str());
    if (kind == 0) {
        w.add(name, bytes.data(), bytes.size());
        return;
    }
    std::vector<uint8_t> bin;
    if (parse_text(kind, bytes.data(), bytes.size(), bin))
        w.add(name, bin.data(), bin.size());
}

void add_old(Writer& w, const std::string& path, const KtArchiveHeader& old, int32_t index)
{
    void* block = nullptr;
    int32_t n = read_entry(path, old, index, &block);
    if (n > 0) {
        const KtArchiveEntry& e = old.entries[index];
        w.add(std::string(e.name, strnlen(e.name, sizeof e.name)), static_cast<uint8_t*>(block),
              static_cast<size_t>(n));
    }
    std::free(block);
}

// One element of the new order: an old entry index, or -1 for the new file.
int32_t rewrite(KtArchive& a, int32_t op, int32_t index, void* argument)
{
    const std::string path = record_path(a);
    KtArchiveHeader old;
    if (!load_header(path, old) || !count_valid(old))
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
            d = 0;   // mend: a negative position counts as 0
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

    const std::string temp = replace_extension(path, "CT$");
    struct stat st;
    mode_t mode = (stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok())
        return 0;
    Writer w{fd.get(), old};
    w.header.count = 0;
    std::memset(w.header.entries, 0, sizeof w.header.entries);   // the map is kept
    for (int32_t k : order) {
        if (k < 0)
            add_file(w, static_cast<const char*>(argument));
        else
            add_old(w, path, old, k);
    }
    if (w.failed || !write_full(fd.get(), &w.header, sizeof w.header, 0) || fchmod(fd.get(), mode) != 0 ||
        fsync(fd.get()) != 0 || !fd.close_checked()) {
        unlink(temp.c_str());   // the archive stays as it was
        return 0;
    }
    if (a.handle)
        return 0;   // opened by the caller: no rename
    if (rename(temp.c_str(), path.c_str()) != 0)
        return 0;   // the temporary archive stays beside the old one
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
    if (n <= 0)
        return 0;
    int kind = entry_kind(a.header.entries[index].name);
    std::string text;
    const uint8_t* out = static_cast<uint8_t*>(block);
    size_t out_size = static_cast<size_t>(n);
    if (kind != 0) {
        if (!format_text(kind, out, out_size, text)) {
            std::free(block);
            return 0;
        }
        out = reinterpret_cast<const uint8_t*>(text.data());
        out_size = text.size();
    }
    int32_t result = 0;
    Fd fd(open(dest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.ok() && write_full(fd.get(), out, out_size, 0) && fd.close_checked())
        result = 1;
    std::free(block);
    return result;
}

} // namespace

int entry_kind(const char* name)
{
    std::string u;
    for (const char* p = name; p && *p && u.size() < 48; ++p)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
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
        Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (!fd.ok())
            return 0;
        bool ok = write_full(fd.get(), &archive->header, sizeof archive->header, 0);
        return (fd.close_checked() && ok) ? 1 : 0;
    }
    return 0;
}

extern "C" KT_API int32_t KT_MoveICCEntry(KtArchive* archive, int32_t index, int32_t operation, void* argument)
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

extern "C" KT_API int32_t KT_ExtractTempICCEntry(int32_t id, int32_t subIndex, void* header8, void** block)
{
    if (block)
        *block = nullptr;
    KtArchive a;
    std::memset(&a, 0, sizeof a);
    const std::string path = archive_path();
    if (!load_header(path, a.header))
        std::memset(&a.header, 0, sizeof a.header);
    if (id < 0)
        id = 0;
    int32_t entry;
    if (subIndex >= 0) {
        if (id >= 16)
            id = 0;
        if (subIndex >= 2)
            subIndex = 0;
        entry = a.header.map[id][subIndex];
    } else {
        entry = id >= KT_ARCHIVE_MAX_ENTRIES ? 0 : id;
    }
    if (header8) {
        int64_t off = 4 + 8 * static_cast<int64_t>(entry);
        if (off >= 4 && off + 8 <= static_cast<int64_t>(sizeof a.header))
            std::memcpy(header8, reinterpret_cast<const uint8_t*>(&a.header) + off, 8);
        else
            std::memset(header8, 0, 8);
    }
    if (!block) {
        report_argument("KT_ExtractTempICCEntry", "null block pointer");
        return 0;
    }
    return read_entry(path, a.header, entry, block);
}

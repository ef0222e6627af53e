// The table cache in the user's private temporary directory: lookup and
// store. Files are opened without following links,
// must be regular files owned by the user, and are written to a temporary
// name and renamed into place, so another process never reads a
// half-written table.
#include "file_io.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace colorxf {
namespace {

// Atomic because create_table reads it once without holding table_lock; the second read, before a
// store, is made under the lock.
std::atomic<bool> g_enabled{true};

#pragma pack(push, 4)
// Written to disk byte for byte, with the table right behind it, so field order and packing are
// the file format. The fields up to the adjustments decide whether a file fits a request.
struct CacheHeader {
    uint32_t moduleStamp;
    uint32_t archiveStamp;
    int32_t channels;
    KtTransformContext context;
    KtAdjustments adjustments;
};
#pragma pack(pop)
// Stops the build if a change to one of the nested structures alters the size of the header.
static_assert(sizeof(CacheHeader) == 968, "cache header is 968 bytes");

// A first word of -1 in the context or adjustments field marks a table built without that
// argument.
int32_t first_word(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The prefix takes 9 characters and the text at most 246, so 255 are used and the last byte stays
// zero. The stored bytes come from a file and may lack a terminator, hence the bounded copy first.
void set_cached_description(char field[256], const char* stored)
{
    char tmp[256];
    std::memcpy(tmp, stored, 256);
    tmp[246] = '\0';   // cut to 246 characters
    std::memset(field, 0, 256);
    std::memcpy(field, "(cached) ", 9);
    std::memcpy(field + 9, tmp, strnlen(tmp, 246));
}

} // namespace

bool cache_enabled() { return g_enabled.load(std::memory_order_acquire); }

// Returns a malloc block that the caller owns, or null for a miss. The context is changed only on
// a hit.
KtTable* cache_lookup(KtTransformContext* context, const KtAdjustments* adjustments) noexcept
try {
    const std::string path = cache_file_path(context ? context->slot : 0);
    if (path.empty())
        return nullptr;
    Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok())
        return nullptr;
    struct stat st;
    KtTable* table = nullptr;
    const std::unique_ptr<CacheHeader, decltype(&std::free)> owned(
        static_cast<CacheHeader*>(std::malloc(sizeof(CacheHeader))), &std::free);
    CacheHeader* h = owned.get();
    do {
        if (!h || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            break;
        if (!read_full(fd.get(), h, sizeof *h, 0))
            break;
        // A different stamp on the module or the archive means that the table may rest on other
        // code or profiles, so it counts as a miss.
        if (h->moduleStamp != module_stamp() || h->archiveStamp != archive_stamp())
            break;
        if (adjustments) {
            // Compares raw bytes, including any after the end of a string or in padding. Equal
            // settings with different leftover bytes therefore miss, which costs a rebuild but
            // gives no wrong table.
            if (std::memcmp(&h->adjustments, adjustments, sizeof(KtAdjustments)) != 0)
                break;
        } else if (first_word(&h->adjustments) != -1) {
            break;
        }
        if (context) {
            const KtTransformContext& s = h->context;
            // Only the fields that select the conversion are compared. The descriptions and kinds
            // are results, which a hit copies back further down.
            if (s.flags != context->flags || s.slot != context->slot ||
                std::memcmp(&s.input, &context->input, sizeof(KtProfileSource)) != 0 ||
                std::memcmp(&s.output, &context->output, sizeof(KtProfileSource)) != 0 ||
                std::memcmp(&s.outputSettings, &context->outputSettings, sizeof(KtOutputSettings)) != 0)
                break;
        } else if (first_word(&h->context) != -1) {
            break;
        }
        // The count comes from the file, so it is checked before a size is computed from it.
        if (!table_channels_valid(h->channels))
            break;
        const size_t bytes = KT_TABLE_BYTES(h->channels);
        table = static_cast<KtTable*>(std::malloc(bytes));
        // The table carries its own channel count, which must agree with the header, since later
        // code indexes planes by it.
        if (!table || !read_full(fd.get(), table, bytes, sizeof *h) || table->channels != h->channels) {
            std::free(table);
            table = nullptr;
            break;
        }
        if (context) {
            context->profileKind = h->context.profileKind;
            context->finalKind = h->context.finalKind;
            set_cached_description(context->inputDescription, h->context.inputDescription);
            set_cached_description(context->outputDescription, h->context.outputDescription);
        }
    } while (false);
    return table;
} catch (const std::bad_alloc&) {
    return nullptr;   // a miss: the table is built instead
}

void cache_store(const KtTransformContext* context, const KtAdjustments* adjustments, const KtTable* table) noexcept
try {
    const std::string path = cache_file_path(context ? context->slot : 0);
    if (path.empty() || !table || !table_channels_valid(table->channels))
        return;
    const std::unique_ptr<CacheHeader, decltype(&std::free)> owned(
        static_cast<CacheHeader*>(std::calloc(1, sizeof(CacheHeader))), &std::free);
    CacheHeader* h = owned.get();
    if (!h)
        return;
    h->moduleStamp = module_stamp();
    h->archiveStamp = archive_stamp();
    h->channels = table->channels;
    if (context) {
        h->context = *context;
    } else {
        // The marker that cache_lookup expects when it is called without a context; the rest of
        // the field stays zero.
        const int32_t m1 = -1;
        std::memcpy(&h->context, &m1, 4);
    }
    if (adjustments) {
        h->adjustments = *adjustments;
    } else {
        const int32_t m1 = -1;
        std::memcpy(&h->adjustments, &m1, 4);
    }
    // The temporary name lies in the same directory as the final one, so the rename stays within
    // one file system and replaces an older file in one step.
    std::string temp = path + ".XXXXXX";
    Fd fd(mkostemp(temp.data(), O_CLOEXEC));   // O_EXCL, mode 0600, never follows a link
    if (fd.ok()) {
        bool ok = write_full(fd.get(), h, sizeof *h, 0) &&
                  write_full(fd.get(), table, KT_TABLE_BYTES(table->channels), sizeof *h);
        // The close comes first in the expression so that it runs even after a failed write; an
        // error it reports also keeps the file from being renamed.
        ok = fd.close_checked() && ok;
        if (!ok || rename(temp.c_str(), path.c_str()) != 0)
            unlink(temp.c_str());   // write errors are ignored
    }
} catch (const std::bad_alloc&) {
    // the cache is only a shortcut: a table that is not stored is built again
}

} // namespace colorxf

extern "C" KT_API void KT_EnableTransformTableCache(int32_t enable)
{
    using namespace colorxf;
    guarded("KT_EnableTransformTableCache", [&] {
        // Waits for a table that is being sampled or stored, so its file is already there when the
        // loop below removes the files.
        std::lock_guard<std::mutex> lock(table_lock());
        g_enabled.store(enable != 0, std::memory_order_release);
        // Slots 0 to 3 cover the names cache_file_path can form, because it maps any other slot to
        // 0.
        if (!enable)
            for (int slot = 0; slot < 4; ++slot) {
                std::string p = cache_file_path(slot);
                if (!p.empty())
                    unlink(p.c_str());
            }
    });
}

// Fuzz target: an arbitrary file as the profile archive. Loads the header,
// reads and exports every entry, extracts through the map, then rewrites
// (move) through the temporary archive. Nothing may read or write outside
// a buffer; the rewrite must leave a well-formed archive.
#include "internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void quiet(void*, const char*, const char*, uint32_t) {}

std::string dir()
{
    static std::string d = [] {
        std::string t = "/tmp/colorxf-fuzz-archive-" + std::to_string(getpid());
        if (access(t.c_str(), F_OK) != 0)
            if (mkdir(t.c_str(), 0700) != 0)
                std::abort();
        return t;
    }();
    return d;
}

void put(const std::string& path, const uint8_t* d, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (n)
        std::fwrite(d, 1, n, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KT_SetMessageHandler(quiet, nullptr);
    const std::string arc = dir() + "/a.CTD";
    put(arc, data, size);
    KtArchive a;
    std::memset(&a, 0, sizeof a);
    std::snprintf(a.path, sizeof a.path, "%s", arc.c_str());
    if (KT_InitICCArcHeader(&a, 0) != 1)
        std::abort();
    const int32_t count = a.header.count;
    const int32_t upto = count < 0 ? 1 : (count > 48 ? 49 : count + 1);   // one beyond the count too
    for (int32_t i = -1; i < upto; ++i) {
        void* block = nullptr;
        int32_t n = KT_MoveICCEntry(&a, i, 4, &block);
        if (n > 0) {
            volatile uint8_t sum = 0;
            for (int32_t k = 0; k < n; ++k)
                sum = sum + static_cast<uint8_t*>(block)[k];   // the block is n bytes long
        }
        std::free(block);
        KT_MoveICCEntry(&a, i, 3, const_cast<char*>((dir() + "/export").c_str()));
    }
    // the rewrite (fsync, rename) for a quarter of the inputs
    if (count >= 2 && count <= 48 && (data[size - 1] & 3) == 0) {
        if (KT_MoveICCEntry(&a, 0, 5, reinterpret_cast<void*>(intptr_t(count))) == 1) {
            // the rewritten archive loads and every entry reads
            KtArchive b;
            std::memset(&b, 0, sizeof b);
            std::snprintf(b.path, sizeof b.path, "%s", arc.c_str());
            if (KT_InitICCArcHeader(&b, 0) != 1 || b.header.count < 0 || b.header.count > 48)
                std::abort();
            for (int32_t i = 0; i < b.header.count; ++i) {
                void* block = nullptr;
                if (KT_MoveICCEntry(&b, i, 4, &block) != b.header.entries[i].length)
                    std::abort();
                std::free(block);
            }
        }
    }
    return 0;
}

// Opening a profile source: a file, or an archive entry held in
// a malloc block for as long as its profile is open.
#include "file_io.h"
#include "internal.h"

#include <lcms2.h>
#include <lcms2_plugin.h>   // cmsSignalError

#include <cstdlib>
#include <cstring>

namespace colorxf {

bool open_profile_block(void* block, int32_t size, OpenedProfile& out)
{
    out = OpenedProfile{};
    if (!block || size <= 0) {
        std::free(block);
        return false;
    }
    cmsHPROFILE h = cmsOpenProfileFromMemTHR(static_cast<cmsContext>(cms_context()), block,
                                             static_cast<cmsUInt32Number>(size));
    if (!h) {
        std::free(block);
        return false;
    }
    out.handle = h;
    out.size = size;
    out.memory = block;
    return true;
}

bool open_profile_source(const KtProfileSource& source, OpenedProfile& out)
{
    out = OpenedProfile{};
    if (source.kind == KT_SOURCE_ENTRY || source.kind == KT_SOURCE_MAPPED) {
        void* block = nullptr;
        int32_t n = KT_ExtractTempICCEntry(source.u.entry.id,
                                           source.kind == KT_SOURCE_ENTRY ? -1 : source.u.entry.subIndex,
                                           nullptr, &block);
        return open_profile_block(block, n, out);
    }
    if (source.kind == KT_SOURCE_NONE)
        return false;
    // Read whole (Little CMS keeps its own copy): a FIFO or device named as
    // a profile is refused instead of blocking. The failure goes through
    // the engine's error report, as a file the engine opens itself would.
    cmsContext ctx = static_cast<cmsContext>(cms_context());
    out.path.assign(source.u.path, strnlen(source.u.path, sizeof source.u.path));
    std::vector<uint8_t> bytes;
    if (!read_regular_file(out.path, bytes, kMaxWholeFile)) {
        cmsSignalError(ctx, cmsERROR_FILE, "File '%s' cannot be read as a profile", out.path.c_str());
        return false;
    }
    out.handle = cmsOpenProfileFromMemTHR(ctx, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    return out.handle != nullptr;
}

void close_opened(OpenedProfile& p)
{
    if (p.handle)
        cmsCloseProfile(static_cast<cmsHPROFILE>(p.handle));
    std::free(p.memory);
    p = OpenedProfile{};
}

} // namespace colorxf

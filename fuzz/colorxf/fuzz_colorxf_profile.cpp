// Fuzz target: arbitrary bytes as a profile archive entry opened from
// memory. Entry 0 is a real sRGB profile, entry 1 the input; the target
// runs KT_GetProfileInfo on the entry and builds and uses transforms with
// it as the output (and as input and output) profile; when bit 3 of the
// first byte is set, it also builds a table from the transform (the grid
// through the profile in one call).
#include "internal.h"

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void quiet(void*, const char*, const char*, uint32_t) {}

std::vector<uint8_t> srgb_bytes()
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    std::vector<uint8_t> b(n);
    cmsSaveProfileToMem(h, b.data(), &n);
    cmsCloseProfile(h);
    return b;
}

// The module's archive (beside this executable): header + two entries.
void write_archive(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> srgb = srgb_bytes();
    KtArchiveHeader h;
    std::memset(&h, 0, sizeof h);
    h.count = size ? 2 : 1;
    std::strcpy(h.entries[0].name, "srgb.icc");
    h.entries[0].length = h.entries[0].storedSize = int32_t(srgb.size());
    h.entries[0].offset = KT_ARCHIVE_HEADER_BYTES;
    std::strcpy(h.entries[1].name, "fuzz.icc");
    h.entries[1].length = h.entries[1].storedSize = int32_t(size);
    h.entries[1].offset = KT_ARCHIVE_HEADER_BYTES + int32_t(srgb.size());
    h.map[1][0] = 0;
    h.map[1][1] = 1;
    static const std::string path = colorxf::archive_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(&h, 1, sizeof h, f);
    std::fwrite(srgb.data(), 1, srgb.size(), f);
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void use(KtTransformContext& c, bool build_table)
{
    if (build_table)
        KT_ReleaseTransformTable(KT_CreateTransformTable(&c, nullptr));
    if (KT_CreateICCTransform(&c) != 1)
        return;
    for (uint16_t v : {0, 1000, 32768, 65535}) {
        uint16_t in[3] = {v, uint16_t(65535 - v), uint16_t(v / 2)};
        uint16_t out[6] = {};
        KT_DoICCTransform(&c, in, out);
        uint8_t in8[3] = {uint8_t(v >> 8), 7, 200};
        double d[6];
        KT_DoGenTransform(&c, nullptr, in8, d);
    }
    KT_ReleaseICCTransform(&c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KT_SetMessageHandler(quiet, nullptr);
    KT_EnableTransformTableCache(0);
    if (size > (1u << 20))
        return 0;
    const bool build_table = size > 0 && (data[0] & 8) != 0;
    write_archive(data, size);
    KtProfileSource s;
    std::memset(&s, 0, sizeof s);
    s.kind = 1;
    s.u.entry.id = 1;
    KtProfileInfo info;
    if (KT_GetProfileInfo(&s, &info) == 1 && std::strlen(info.description) > 255)
        std::abort();

    KtTransformContext c;
    std::memset(&c, 0, sizeof c);
    c.input.kind = 1;
    c.input.u.entry.id = 0;
    c.output.kind = 2;   // through the map: (1, 1) -> entry 1
    c.output.u.entry.id = 1;
    c.output.u.entry.subIndex = 1;
    c.outputSettings.finalKind = size ? data[0] % 8 : 0;
    use(c, build_table);

    std::memset(&c, 0, sizeof c);
    c.input = s;
    c.output.kind = -1;
    use(c, build_table);
    return 0;
}

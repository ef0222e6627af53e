// The bulk set-up families KTBB_ and KTBB2_:
// tables per printer mode, the gray LUTs and the output LUTs.
#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace colorxf {
namespace {

// A template because both setup records carry the same field names. The output settings are
// copied, so finalKind must be set in them before this call.
template <class R>
void make_adjustments(const R& s, KtAdjustments& a, const KtOutputSettings& os)
{
    std::memset(&a, 0, sizeof a);
    a.flags = KT_ADJ_SKIP_CMY;
    a.brightness = s.brightness;
    a.contrast = s.contrast;
    a.saturation = s.saturation;
    a.red = s.red;
    a.green = s.green;
    a.blue = s.blue;
    a.midtone = s.midtone;
    a.curveFlags = s.curveSmooth ? KT_CURVE_SMOOTH : 0;
    a.curveInLow = s.curveInLow;
    a.curveOutLow = s.curveOutLow;
    a.curveInHigh = s.curveInHigh;
    a.curveOutHigh = s.curveOutHigh;
    a.outputSettings = os;
}

void entry_source(KtProfileSource& src, int32_t id)
{
    std::memset(&src, 0, sizeof src);
    src.kind = KT_SOURCE_ENTRY;
    src.u.entry.id = id;
}

// An archive entry that is exactly 256 bytes long, else null.
uint8_t* lut_entry(int32_t id)
{
    void* block = nullptr;
    int32_t n = KT_ExtractTempICCEntry(id, -1, nullptr, &block);
    // An entry of any other length is dropped, since users index the block with a full byte. On
    // success the caller owns the block and must free it.
    if (n != 256) {
        std::free(block);
        return nullptr;
    }
    return static_cast<uint8_t*>(block);
}

// Builds the tables of a mode; returns the number wanted (-1 for a bad mode).
template <class R>
int build_tables(R& s, KtTransformContext& ctx, const KtAdjustments& adj)
{
    // How many tables a mode needs and which context slot each is built from; slot1 counts only
    // when count is 2.
    struct Plan {
        int count;
        int slot0, slot1;
    };
    Plan plan;
    switch (s.mode) {
    case 1: plan = {2, 1, 2}; break;
    case 2: plan = {1, 1, 0}; break;
    case 3: plan = {1, 2, 0}; break;
    case 4: plan = {1, 3, 0}; break;
    default: return -1;
    }
    // Set before the tables are created, so that release() covers both even if only one could be
    // built.
    s.tableCount = plan.count;
    ctx.slot = plan.slot0;
    s.table0 = KT_CreateTransformTable(&ctx, &adj);
    if (plan.count == 2) {
        ctx.slot = plan.slot1;
        s.table1 = KT_CreateTransformTable(&ctx, &adj);
    }
    return plan.count;
}

// The mode must still be the one used at creation, because it decides whether table0 is a table or
// a plain malloc block. Counts and pointers are cleared afterwards, so a second call frees nothing
// twice.
template <class R>
void release(R* s)
{
    if (!s)
        return;
    if (s->mode != 0) {
        int n = s->tableCount < 0 ? 0 : (s->tableCount > 2 ? 2 : s->tableCount);
        if (n > 0)
            KT_ReleaseTransformTable(s->table0);
        if (n > 1)
            KT_ReleaseTransformTable(s->table1);
    } else {
        std::free(s->table0);   // the 256-byte gray LUT
    }
    s->tableCount = 0;
    s->table0 = s->table1 = nullptr;
    int luts = s->lutCount < 0 ? 0 : (s->lutCount > 8 ? 8 : s->lutCount);
    for (int i = 0; i < luts; ++i)
        std::free(s->luts[i]);
    s->lutCount = 0;
    for (int i = 0; i < 8; ++i)   // by index: the packed pointers must not be bound to references
        s->luts[i] = nullptr;
}

// Allocated with malloc because release() returns the LUTs with std::free. The bytes are
// uninitialised, and null means out of memory.
uint8_t* new_lut() { return static_cast<uint8_t*>(std::malloc(256)); }

} // namespace
} // namespace colorxf

using namespace colorxf;

namespace {

int32_t create_tables(KtBulkSetup* s)
{
    if (!s) {
        report_argument("KTBB_CreateTransformTables", "null record");
        return 0;
    }
    KT_EnableTransformTableCache(s->cache);
    // The old pointers are overwritten, not freed: a record that still holds tables must be
    // released first. lutCount is not reset here, and the failure paths below run release() over
    // it, so it must match the LUT pointers on entry.
    s->tableCount = 0;
    s->table0 = s->table1 = nullptr;

    const bool high = s->resolution == 1200;
    const bool paper64 = s->paperType == 64;
    KtTransformContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    entry_source(ctx.input, 0);
    entry_source(ctx.output, high ? 2 : 1);
    ctx.outputSettings.finalKind = KT_KIND_CMYK;
    KtAdjustments adj;
    make_adjustments(*s, adj, ctx.outputSettings);

    // Archive entries depend on paper and resolution. Paper 64 at 1200 takes tone 22, gray 24 and
    // inks 29 to 32; another paper at another resolution takes 33, 35 and 40 to 43.
    const int tone_entry = paper64 ? (high ? 22 : 21) : (high ? 34 : 33);
    const int gray_entry = paper64 ? (high ? 24 : 23) : (high ? 36 : 35);
    const int first_lut = paper64 ? (high ? 29 : 25) : (high ? 44 : 40);

    if (s->mode == 0) {
        uint8_t pos[256];
        // A copy, because tone_positions overwrites the flags and the saturation.
        KtAdjustments a = adj;
        tone_positions(a, pos);
        uint8_t* src = lut_entry(tone_entry);
        uint8_t* lut = new_lut();
        if (!lut) {
            std::free(src);
            return 0;
        }
        // The result is inverted to match the output pixels. If the tone entry is missing, the
        // position itself is used: pos[v] = 55 gives 200.
        for (int v = 0; v < 256; ++v)
            lut[v] = static_cast<uint8_t>(255 - (src ? src[pos[v]] : pos[v]));
        std::free(src);
        // The byte LUT travels in the table pointer while tableCount stays 0; convert() and
        // release() recognise it by mode 0 alone.
        s->table0 = reinterpret_cast<KtTable*>(lut);
        return 1;
    }
    const int wanted = build_tables(*s, ctx, adj);
    if (wanted < 0)
        return 0;
    if (!s->table0 || (wanted == 2 && !s->table1)) {
        // Releasing leaves the mode, paper, dither and resolution fields alone, so the message can
        // still print them.
        release(s);
        char text[256];
        std::snprintf(text, sizeof text, "%s%d\n%s%d\n%s%d\n%s%d", "Color Mode:", s->mode, "Paper Type:",
                      s->paperType, "Dither Mode:", s->ditherMode, "Resolution:", s->resolution);
        report("Can't create Color Matching Tables\n%s", text, KT_MSG_ERROR);
        return 0;
    }
    // The context starts zeroed, so this value comes from the table creation. Tables that are not
    // CMYK are given back, as the converter unpacks four channels.
    if (ctx.finalKind != KT_KIND_CMYK) {
        release(s);
        report("Internal Error", "Wrong output profile format", KT_MSG_ERROR);
        return 0;
    }
    // luts[0] is gray, and luts[1] to luts[4] are C, M, Y and K. A missing entry stays null
    // without failing the call: the converter then uses the plain inverted level for gray and
    // identity for inks.
    s->lutCount = 5;
    s->luts[0] = lut_entry(gray_entry);
    for (int i = 0; i < 4; ++i)
        s->luts[1 + i] = lut_entry(first_lut + i);
    return 1;
}

} // namespace

extern "C" KT_API int32_t KTBB_CreateTransformTables(KtBulkSetup* s)
{
    return guarded("KTBB_CreateTransformTables", 0, [&] { return create_tables(s); });
}

extern "C" KT_API void KTBB_ReleaseTransformTables(KtBulkSetup* s) { release(s); }

namespace {

// Unlike the KTBB_ version, the profiles and source LUTs come from the caller's record instead of
// fixed archive entries.
int32_t create_tables2(KtBulkSetup2* s)
{
    if (!s) {
        report_argument("KTBB2_CreateTransformTables", "null record");
        return 0;
    }
    KT_EnableTransformTableCache(s->cache);
    s->tableCount = 0;
    s->table0 = s->table1 = nullptr;

    KtTransformContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.input = s->input;
    ctx.output = s->output;
    ctx.outputSettings.finalKind = KT_KIND_CMYK;
    KtAdjustments adj;
    make_adjustments(*s, adj, ctx.outputSettings);

    if (s->mode == 0) {
        uint8_t pos[256];
        KtAdjustments a = adj;
        tone_positions(a, pos);
        uint8_t* lut = new_lut();
        if (!lut)
            return 1;
        for (int v = 0; v < 256; ++v) {
            // Level 255 is pinned to position 0 whatever the adjustments give, so without a tone
            // LUT white stays exactly 255.
            const int p = v == 255 ? 0 : pos[v];
            lut[v] = static_cast<uint8_t>(255 - (s->toneLut ? s->toneLut[p] : p));
        }
        s->table0 = reinterpret_cast<KtTable*>(lut);
        return 1;
    }
    if (build_tables(*s, ctx, adj) < 0)
        return 0;
    if (s->mode == 1) {
        uint8_t pos[256];
        KtAdjustments a = adj;
        tone_positions(a, pos);
        const uint8_t* src = s->grayLutSource;
        // Each of the six slots is assigned below, with null if its allocation fails, so release()
        // can free them all.
        s->lutCount = 6;
        if ((s->luts[0] = new_lut()))
            for (int v = 0; v < 256; ++v) {
                const int p = v == 255 ? 0 : pos[v];
                s->luts[0][v] = static_cast<uint8_t>(255 - (src ? src[p] : p));
            }
        // The channel LUTs are copied, so release() can free them without touching the caller's
        // arrays. A null source becomes an identity LUT.
        for (int i = 0; i < 4; ++i)
            if ((s->luts[1 + i] = new_lut()))
                for (int v = 0; v < 256; ++v)
                    s->luts[1 + i][v] = s->channelLuts[i] ? s->channelLuts[i][v] : static_cast<uint8_t>(v);
        if ((s->luts[5] = new_lut()))
            for (int v = 0; v < 256; ++v) {
                // Indexed by darkness, as gray_black looks up 255 - level: level 200 reads v = 55,
                // which was filled from pos[200]. Entry 0 is level 255 and takes position 0.
                const int p = v == 0 ? 0 : pos[255 - v];
                s->luts[5][v] = src ? src[p] : static_cast<uint8_t>(p);
            }
    }
    return 1;
}

} // namespace

extern "C" KT_API int32_t KTBB2_CreateTransformTables(KtBulkSetup2* s)
{
    return guarded("KTBB2_CreateTransformTables", 0, [&] { return create_tables2(s); });
}

extern "C" KT_API void KTBB2_ReleaseTransformTables(KtBulkSetup2* s) { release(s); }

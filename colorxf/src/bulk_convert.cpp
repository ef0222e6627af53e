// Bulk conversion of the set-up families.
#include "internal.h"

#include <cstring>

namespace colorxf {
namespace {

// Output pixels store inverted ink, so a byte of 255 means no ink. White is all four bytes at 255,
// and black is K at 0 in the top byte with C, M and Y at 255.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0x00FFFFFFu;

// Stands in for a missing ink LUT, so that a set with some LUTs present can use the same lookup
// for all four channels.
struct Identity {
    uint8_t v[256];
    Identity()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = static_cast<uint8_t>(i);
    }
};
const Identity kIdentity;

// Packed Y | M<<8 | C<<16 | K<<24 -> output LUTs -> inverted output pixel.
struct Finisher {
    const uint8_t* c;
    const uint8_t* m;
    const uint8_t* y;
    const uint8_t* k;
    bool identity;
    explicit Finisher(const BulkView& v)
        : c(v.ink[0] ? v.ink[0] : kIdentity.v), m(v.ink[1] ? v.ink[1] : kIdentity.v),
          y(v.ink[2] ? v.ink[2] : kIdentity.v), k(v.ink[3] ? v.ink[3] : kIdentity.v),
          identity(!v.ink[0] && !v.ink[1] && !v.ink[2] && !v.ink[3])
    {
    }
    uint32_t operator()(uint32_t p) const
    {
        // Bitwise NOT equals 255 - x in each byte, so with no LUT at all the lookups can be
        // skipped: 0x40102030 becomes 0xBFEFDFCF.
        if (identity)
            return ~p;
        return (static_cast<uint32_t>(255 - k[p >> 24]) << 24) | (static_cast<uint32_t>(255 - c[(p >> 16) & 255]) << 16) |
               (static_cast<uint32_t>(255 - m[(p >> 8) & 255]) << 8) | static_cast<uint32_t>(255 - y[p & 255]);
    }
};

// Reads the low byte only, so the caller must have checked is_gray first. The gray LUT is indexed
// by darkness, not lightness: without one, level 200 gives k = 55 and the pixel 0xC8FFFFFF.
uint32_t gray_black(const BulkView& v, uint32_t px)
{
    const unsigned level = px & 255;
    const unsigned k = v.gray ? v.gray[255 - level] : 255 - level;
    return kBlack | (static_cast<uint32_t>(255 - k) << 24);
}

bool is_gray(uint32_t px) { return ((px >> 16) & 255) == ((px >> 8) & 255) && ((px >> 8) & 255) == (px & 255); }

// Remembers the last pixel and its result, which saves the conversion in runs of equal colour. The
// key does not say which function produced the value, so each conversion needs its own Memo.
struct Memo {
    bool have = false;
    uint32_t in = 0, out = 0;
    template <class F>
    uint32_t get(uint32_t px, F f)
    {
        // The flag is needed because pixel 0 is a valid input and equals the initial key.
        if (!have || px != in) {
            out = f(px);
            in = px;
            have = true;
        }
        return out;
    }
};

} // namespace

void bulk_modes_reference(const BulkView& v, uint32_t* px, size_t n)
{
    const Finisher finish(v);
    Memo m0, m1, mg;
    auto conv0 = [&](uint32_t p) { return finish(convert_pixel_reference(v.t0, p)); };
    auto conv1 = [&](uint32_t p) { return finish(convert_pixel_reference(v.t1, p)); };
    auto gray = [&](uint32_t p) { return gray_black(v, p); };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = px[i];
        const uint32_t tag = p >> 24, rgb = p & 0xFFFFFFu;
        // In mode 1 the top byte picks the conversion: 0 uses table 1, 1 and 2 use black only for
        // grays and table 0 otherwise, and 255 is white. Tags 3 to 254 leave the pixel unchanged.
        if (v.mode == 1) {
            if (tag == 0)
                px[i] = rgb == 0xFFFFFFu ? kWhite : m1.get(p, conv1);
            else if (tag == 1 || tag == 2)
                px[i] = is_gray(p) ? mg.get(p, gray) : m0.get(p, conv0);
            else if (tag == 255)
                px[i] = kWhite;
        } else if (v.mode == 3) {
            // Mode 3 has no shortcut for white or black; both go through the table.
            px[i] = m0.get(p, conv0);
        } else {
            if (tag == 255 || rgb == 0xFFFFFFu)
                px[i] = kWhite;
            else if (rgb == 0)
                px[i] = kBlack;
            else
                px[i] = m0.get(p, conv0);
        }
    }
}

void bulk_modes_fast(const BulkView& v, uint32_t* px, size_t n)
{
    // The per-pixel cases are written out in both functions, so a change to one must be made in
    // the other, or results would depend on the run length.
    if (bulk_implementation() == 1 || n < 256) {
        bulk_modes_reference(v, px, n);
        return;
    }
    const Finisher finish(v);
    // Kept per thread, so concurrent calls do not overwrite each other's tables. Outside mode 1,
    // t1 may still hold an earlier call's table and must not be read.
    thread_local InterleavedTable t0, t1;
    interleave_table(v.t0, t0);
    const bool two = v.mode == 1;
    if (two)
        interleave_table(v.t1, t1);
    constexpr size_t kChunk = 2048;
    uint32_t a[kChunk], b[kChunk];
    // Chunks bound the stack buffers to 16 KB together; n = 5000 runs as 2048, 2048 and 904
    // pixels.
    for (size_t at = 0; at < n; at += kChunk) {
        const size_t len = n - at < kChunk ? n - at : kChunk;
        uint32_t* p = px + at;
        // The result goes to a separate buffer because the source pixels are still needed for
        // their tags and for the second table.
        bulk_kernel(t0, p, a, len);
        if (v.mode == 3) {
            for (size_t i = 0; i < len; ++i)
                p[i] = finish(a[i]);
            continue;
        }
        // Both tables convert the whole chunk, and the loop below keeps the result that each tag
        // asks for.
        if (two)
            bulk_kernel(t1, p, b, len);
        for (size_t i = 0; i < len; ++i) {
            const uint32_t q = p[i];
            const uint32_t tag = q >> 24, rgb = q & 0xFFFFFFu;
            if (two) {
                if (tag == 0)
                    p[i] = rgb == 0xFFFFFFu ? kWhite : finish(b[i]);
                else if (tag == 1 || tag == 2)
                    p[i] = is_gray(q) ? gray_black(v, q) : finish(a[i]);
                else if (tag == 255)
                    p[i] = kWhite;
            } else {
                if (tag == 255 || rgb == 0xFFFFFFu)
                    p[i] = kWhite;
                else if (rgb == 0)
                    p[i] = kBlack;
                else
                    p[i] = finish(a[i]);
            }
        }
    }
}

} // namespace colorxf

using namespace colorxf;

namespace {

bool usable(const KtTable* t) { return t && table_channels_valid(t->channels); }

template <class R>
void convert(R* s, uint32_t* pixels, int32_t count, const uint8_t* gray, bool demand_t1)
{
    // In mode 0 table0 really points to a 256-byte LUT, and count is a number of gray bytes, not
    // of 32-bit pixels.
    if (s->mode == 0) {
        const uint8_t* lut = reinterpret_cast<const uint8_t*>(s->table0);
        if (!lut)
            return;
        auto* bytes = reinterpret_cast<uint8_t*>(pixels);
        for (int32_t i = 0; i < count; ++i)
            bytes[i] = lut[bytes[i]];
        return;
    }
    if (!usable(s->table0) || (demand_t1 && !usable(s->table1))) {
        report_debug("[CM] Tables are not prepared...");
        return;
    }
    BulkView v{};
    v.mode = s->mode;
    v.t0 = s->table0;
    v.t1 = s->table1;
    v.gray = gray;
    // The count is clamped to the array size before use. Ink LUTs sit at luts[1] to luts[4]; with
    // lutCount 3, only C and M get one, and Y and K stay null, which Finisher treats as identity.
    int luts = s->lutCount < 0 ? 0 : (s->lutCount > 8 ? 8 : s->lutCount);
    for (int i = 0; i < 4; ++i)
        v.ink[i] = 1 + i < luts ? s->luts[1 + i] : nullptr;
    bulk_modes_fast(v, pixels, static_cast<size_t>(count));
}

} // namespace

namespace {

void convert_bulk(KtBulkSetup* s, uint32_t* pixels, int32_t count)
{
    // An empty run returns before the pointer check, so null pixels with count 0 are not reported.
    if (!s || count <= 0)
        return;
    if (!pixels) {
        report_argument("KTBB_ConvertBulk", "null pixels");
        return;
    }
    convert(s, pixels, count, s->lutCount > 0 ? s->luts[0] : nullptr, s->mode == 1);
}

} // namespace

extern "C" KT_API void KTBB_ConvertBulk(KtBulkSetup* s, uint32_t* pixels, int32_t count)
{
    guarded("KTBB_ConvertBulk", [&] { convert_bulk(s, pixels, count); });
}

namespace {

void convert_bulk2(KtBulkSetup2* s, uint32_t* pixels, int32_t count)
{
    if (!s || count <= 0)
        return;
    if (!pixels) {
        report_argument("KTBB2_ConvertBulk", "null pixels");
        return;
    }
    // Table 1 serves mode 1 only; modes 2, 3 and 4 convert with table 0.
    convert(s, pixels, count, s->lutCount > 5 ? s->luts[5] : nullptr, s->mode == 1);
}

} // namespace

extern "C" KT_API void KTBB2_ConvertBulk(KtBulkSetup2* s, uint32_t* pixels, int32_t count)
{
    guarded("KTBB2_ConvertBulk", [&] { convert_bulk2(s, pixels, count); });
}

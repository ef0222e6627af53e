// The exact scalar interpolation (tetrahedron chosen by the order of the
// fractions, walk one axis at a time), the single-colour export and the
// scalar bulk reference.
#include "internal.h"

#include <cstring>

namespace colorxf {

// Turns colours into ink bytes by reading a table of nodes, one plane per ink, at 17 steps per
// axis. Both exports check their arguments and then reach the same per-plane interpolation, the
// single-colour one directly, the bulk one through a packed-pixel routine or the faster kernels,
// which must give identical bytes. A null table is valid in both and means plain inversion with K
// zero. The byte orders differ: the single-colour export writes C, M, Y, K, the bulk one Y, M, C,
// K.
int interpolate_reference(const int16_t* p, uint8_t i0, uint8_t i1, uint8_t i2)
{
    const int x = i0 >> 4, fx = i0 & 15;
    const int y = i1 >> 4, fy = i1 & 15;
    const int z = i2 >> 4, fz = i2 & 15;
    constexpr int X = 1, Y = 17, Z = 289;
    int a1, a2, a3, f1, f2, f3;   // axes and fractions in walk order
    // Ties may fall to either neighbouring branch: with equal fractions the node between the two
    // steps cancels out of the sum.
    if (fx >= fy && fy >= fz) {
        a1 = X, a2 = Y, a3 = Z, f1 = fx, f2 = fy, f3 = fz;
    } else if (fx >= fz && fz > fy) {
        a1 = X, a2 = Z, a3 = Y, f1 = fx, f2 = fz, f3 = fy;
    } else if (fz > fx && fx >= fy) {
        a1 = Z, a2 = X, a3 = Y, f1 = fz, f2 = fx, f3 = fy;
    } else if (fy > fx && fx >= fz) {
        a1 = Y, a2 = X, a3 = Z, f1 = fy, f2 = fx, f3 = fz;
    } else if (fy >= fz && fz > fx) {
        a1 = Y, a2 = Z, a3 = X, f1 = fy, f2 = fz, f3 = fx;
    } else {   // fz > fy > fx
        a1 = Z, a2 = Y, a3 = X, f1 = fz, f2 = fy, f3 = fx;
    }
    // Bytes 0x12, 0x35, 0x04 give cell (1, 3, 0) and fractions 2, 5, 4, so the walk is Y, Z, X
    // over nodes 52, 69, 358, 359. The last node is n0 + 307 in every order, at most 4912.
    const int n0 = x * X + y * Y + z * Z;
    const int n1 = n0 + a1, n2 = n1 + a2, n3 = n2 + a3;
    const int v0 = p[n0];
    const int sum = (p[n1] - v0) * f1 + (p[n2] - p[n1]) * f2 + (p[n3] - p[n2]) * f3;
    // Node values carry 64 units per output step: v0 = 6400 and sum = 1000 give (62 + 6400) >> 6 =
    // 100. Both shifts round down, which is why the fast paths can use one shift by 10.
    const int v = ((sum >> 4) + v0) >> 6;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Packed bulk output: bytes Y, M, C, K.
uint32_t convert_pixel_reference(const KtTable* t, uint32_t px)
{
    const uint8_t r = static_cast<uint8_t>(px >> 16), g = static_cast<uint8_t>(px >> 8), b = static_cast<uint8_t>(px);
    if (!t)
        return static_cast<uint32_t>(255 - b) | (static_cast<uint32_t>(255 - g) << 8) |
               (static_cast<uint32_t>(255 - r) << 16);
    if (t->channels == 1)
        return static_cast<uint32_t>(interpolate_reference(table_plane(t, 0), r, g, b)) << 24;
    uint32_t c = static_cast<uint32_t>(interpolate_reference(table_plane(t, 0), r, g, b));
    uint32_t m = static_cast<uint32_t>(interpolate_reference(table_plane(t, 1), r, g, b));
    uint32_t y = static_cast<uint32_t>(interpolate_reference(table_plane(t, 2), r, g, b));
    // Planes 4 and 5 of a six-channel table have no place in the packed pixel and are not read.
    uint32_t k = t->channels >= 4 ? static_cast<uint32_t>(interpolate_reference(table_plane(t, 3), r, g, b)) : 0;
    return y | (m << 8) | (c << 16) | (k << 24);
}

void bulk_reference(const KtTable* t, const uint32_t* in, uint8_t* out, size_t n)
{
    uint32_t last_in = 0, last_out = 0;
    // Without the flag, a first pixel of 0 would match the initial last_in and be given the output
    // 0 unconverted.
    bool have = false;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t px = in[i];
        if (!have || px != last_in) {
            last_out = convert_pixel_reference(t, px);
            last_in = px;
            have = true;
        }
        std::memcpy(out + 4 * i, &last_out, 4);
    }
}

} // namespace colorxf

using namespace colorxf;

namespace {

void transform_one(const KtTable* table, const uint8_t input[3], uint8_t* output)
{
    if (!input || !output) {
        report_argument("KT_DoTransformTable", "null input or output");
        return;
    }
    if (!table) {
        output[0] = static_cast<uint8_t>(255 - input[0]);
        output[1] = static_cast<uint8_t>(255 - input[1]);
        output[2] = static_cast<uint8_t>(255 - input[2]);
        output[3] = 0;
        return;
    }
    if (!table_channels_valid(table->channels)) {
        report_argument("KT_DoTransformTable", "table with a bad channel count");
        return;
    }
    // Four bytes are written here, but the loop below writes one per channel, so a three-channel
    // table leaves output[3] untouched and a six-channel one needs six bytes of room.
    if (table->channels == 1) {
        output[0] = output[1] = output[2] = 0;
        output[3] = static_cast<uint8_t>(interpolate_reference(table_plane(table, 0), input[0], input[1], input[2]));
        return;
    }
    for (int c = 0; c < table->channels; ++c)
        output[c] = static_cast<uint8_t>(interpolate_reference(table_plane(table, c), input[0], input[1], input[2]));
}

} // namespace

extern "C" KT_API void KT_DoTransformTable(const KtTable* table, const uint8_t input[3], uint8_t* output)
{
    guarded("KT_DoTransformTable", [&] { transform_one(table, input, output); });
}

namespace {

void transform_bulk(const KtTable* table, const uint32_t* input, uint8_t* output, int32_t count)
{
    // Tested before the pointers, so an empty call with null buffers returns without a report; a
    // negative count would become huge as size_t.
    if (count <= 0)
        return;
    if (!input || !output) {
        report_argument("KT_DoTransformTableBulk", "null input or output");
        return;
    }
    if (table && !table_channels_valid(table->channels)) {
        report_argument("KT_DoTransformTableBulk", "table with a bad channel count");
        return;
    }
    // The fast path reads the table's channel count, so a null table must not reach it.
    if (!table) {
        bulk_reference(nullptr, input, output, static_cast<size_t>(count));
        return;
    }
    bulk_convert_fast(table, input, reinterpret_cast<uint32_t*>(output), static_cast<size_t>(count));
}

} // namespace

extern "C" KT_API void KT_DoTransformTableBulk(const KtTable* table, const uint32_t* input, uint8_t* output,
                                               int32_t count)
{
    guarded("KT_DoTransformTableBulk", [&] { transform_bulk(table, input, output, count); });
}

// Fast exact bulk interpolation: the table is interleaved (per node the four
// output inks Y, M, C, K side by side) and the tetrahedron is chosen without
// branches. Exactness: with the fractions sorted fa >= fb >= fc, the walk
// of the scalar reference gives
//   ((sum >> 4) + V0) >> 6  ==  (V0(16-fa) + V1(fa-fb) + V2(fb-fc) + V3 fc) >> 10
// where V1 = V0 + step(max axis) and V2 = V3 - step(min axis); when
// fractions tie, the vertex whose choice differs gets weight 0, so every
// tie-break gives the same value.
#include "internal.h"

#include <atomic>
#include <cstring>

namespace colorxf {
namespace {

std::atomic<int> g_impl{0};

struct ByteTables {
    uint16_t node_x[256], node_y[256], node_z[256];   // node offsets of the cell
    uint8_t frac[256];
    ByteTables()
    {
        for (int v = 0; v < 256; ++v) {
            node_x[v] = static_cast<uint16_t>(v >> 4);
            node_y[v] = static_cast<uint16_t>((v >> 4) * 17);
            node_z[v] = static_cast<uint16_t>((v >> 4) * 289);
            frac[v] = static_cast<uint8_t>(v & 15);
        }
    }
};
const ByteTables kBytes;

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

} // namespace

void interleave_table(const KtTable* t, InterleavedTable& out)
{
    const int ch = t->channels;
    const int16_t* p0 = table_plane(t, 0);
    if (ch == 1) {
        for (int n = 0; n < KT_TABLE_NODES; ++n) {
            out.node[n][0] = out.node[n][1] = out.node[n][2] = 0;
            out.node[n][3] = p0[n];
        }
        return;
    }
    const int16_t* p1 = table_plane(t, 1);
    const int16_t* p2 = table_plane(t, 2);
    const int16_t* p3 = ch >= 4 ? table_plane(t, 3) : nullptr;
    for (int n = 0; n < KT_TABLE_NODES; ++n) {
        out.node[n][0] = p2[n];   // Y
        out.node[n][1] = p1[n];   // M
        out.node[n][2] = p0[n];   // C
        out.node[n][3] = p3 ? p3[n] : 0;
    }
}

void bulk_portable(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t px = in[i];
        const unsigned r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
        const int fx = kBytes.frac[r], fy = kBytes.frac[g], fz = kBytes.frac[b];
        const int base = kBytes.node_x[r] + kBytes.node_y[g] + kBytes.node_z[b];
        const int hi_xy = fx > fy ? fx : fy;
        const int fa = hi_xy > fz ? hi_xy : fz;
        const int lo_xy = fx < fy ? fx : fy;
        const int fc = lo_xy < fz ? lo_xy : fz;
        const int fb = fx + fy + fz - fa - fc;
        const int oa = fx == fa ? 1 : (fy == fa ? 17 : 289);
        const int oc = fx == fc ? 1 : (fy == fc ? 17 : 289);
        const int16_t* v0 = t.node[base];
        const int16_t* v1 = t.node[base + oa];
        const int16_t* v2 = t.node[base + 307 - oc];
        const int16_t* v3 = t.node[base + 307];
        const int w0 = 16 - fa, w1 = fa - fb, w2 = fb - fc, w3 = fc;
        uint32_t o = 0;
        for (int c = 0; c < 4; ++c) {
            const int s = v0[c] * w0 + v1[c] * w1 + v2[c] * w2 + v3[c] * w3;
            o |= static_cast<uint32_t>(clamp255(s >> 10)) << (8 * c);
        }
        std::memcpy(out + i, &o, 4);
    }
}

bool have_avx2()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

void set_bulk_implementation(int which) { g_impl.store(which); }
int bulk_implementation() { return g_impl.load(); }

void bulk_kernel(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n)
{
    int impl = g_impl.load(std::memory_order_relaxed);
    if ((impl == 0 || impl == 3) && have_avx2())
        bulk_avx2(t, in, out, n);
    else
        bulk_portable(t, in, out, n);
}

void bulk_convert_fast(const KtTable* table, const uint32_t* in, uint32_t* out, size_t n)
{
    int impl = g_impl.load(std::memory_order_relaxed);
    if (impl == 0)
        impl = n < 256 ? 1 : (have_avx2() ? 3 : 2);
    if (impl == 3 && !have_avx2())
        impl = 2;
    if (impl == 1) {
        bulk_reference(table, in, reinterpret_cast<uint8_t*>(out), n);
        return;
    }
    thread_local InterleavedTable t;
    interleave_table(table, t);
    if (impl == 3)
        bulk_avx2(t, in, out, n);
    else
        bulk_portable(t, in, out, n);
}

} // namespace colorxf

// AVX2 bulk interpolation, eight pixels per step: branch-free tetrahedron
// selection in 32-bit lanes, the four vertices of each pixel fetched as
// 64-bit loads (all four inks of a node; on the processors measured, plain
// loads beat vpgatherdq by a third), pmaddwd with the vertex weights,
// saturating packs for the clamp to 0..255. Pixels are laid out (0 1 | 4 5)
// and (2 3 | 6 7) across the two 128-bit lanes, so the weights reach their
// pixels with in-lane shuffles and the packs leave the results in order. Smooth images repeat most
// pixels: a chunk where most pixels equal their predecessor converts only
// its distinct runs and copies each result along its run. Compiled with a
// GCC/Clang target attribute; called only after the runtime check
// have_avx2(). Bit-identical to the scalar reference (see interp_fast.cpp
// for the identity it relies on).
#include "internal.h"

#include <cstring>
#include <immintrin.h>

namespace colorxf {
namespace {

// Callers may hand pixel buffers at any byte address (the output is a byte
// buffer of theirs), so single pixels are moved through memcpy.
inline uint32_t pixel_at(const uint32_t* p, size_t i)
{
    uint32_t v;
    std::memcpy(&v, p + i, sizeof v);
    return v;
}

inline void put_pixel(uint32_t* p, size_t i, uint32_t v) { std::memcpy(p + i, &v, sizeof v); }

#define KT_AVX2 __attribute__((target("avx2,popcnt"), always_inline)) inline

// The nodes at indices[low], indices[low + 1] (low lane) and
// indices[high], indices[high + 1] (high lane), one per 64-bit element:
// broadcast loads and dword blends, which keep the shuffle units free for
// the arithmetic.
KT_AVX2 __m256i fetch4(const long long* nodes, const uint32_t* index, int low, int high)
{
    const __m256i a = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(nodes + index[low])));
    const __m256i b = _mm256_set1_epi64x(nodes[index[low + 1]]);
    const __m256i c = _mm256_set1_epi64x(nodes[index[high]]);
    const __m256i d = _mm256_set1_epi64x(nodes[index[high + 1]]);
    return _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x0C), _mm256_blend_epi32(c, d, 0xC0), 0xF0);
}

// Eight pixels 0xTTRRGGBB -> eight packed outputs Y | M<<8 | C<<16 | K<<24.
KT_AVX2 __m256i convert8(const long long* nodes, __m256i p)
{
    const __m256i m15 = _mm256_set1_epi32(15);
    const __m256i c16 = _mm256_set1_epi32(16);
    const __m256i c1 = _mm256_set1_epi32(1);
    const __m256i c17 = _mm256_set1_epi32(17);
    const __m256i c289 = _mm256_set1_epi32(289);
    const __m256i c307 = _mm256_set1_epi32(307);

    const __m256i r = _mm256_srli_epi32(p, 16);
    const __m256i g = _mm256_srli_epi32(p, 8);
    const __m256i fx = _mm256_and_si256(r, m15);
    const __m256i fy = _mm256_and_si256(g, m15);
    const __m256i fz = _mm256_and_si256(p, m15);
    // base = (r >> 4) + 17 (g >> 4) + 289 (b >> 4) = 17 (17 (b >> 4) + (g >> 4)) + (r >> 4)
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(p, 4), _mm256_set1_epi32(0x000F0F0F));
    const __m256i base = _mm256_madd_epi16(_mm256_maddubs_epi16(high, _mm256_set1_epi32(0x00010111)),
                                           _mm256_set1_epi32(0x00010011));
    const __m256i fa = _mm256_max_epi32(fx, _mm256_max_epi32(fy, fz));
    const __m256i fc = _mm256_min_epi32(fx, _mm256_min_epi32(fy, fz));
    const __m256i fb = _mm256_sub_epi32(_mm256_add_epi32(fx, _mm256_add_epi32(fy, fz)), _mm256_add_epi32(fa, fc));
    const __m256i oa = _mm256_blendv_epi8(_mm256_blendv_epi8(c289, c17, _mm256_cmpeq_epi32(fy, fa)), c1,
                                          _mm256_cmpeq_epi32(fx, fa));
    const __m256i oc = _mm256_blendv_epi8(_mm256_blendv_epi8(c289, c17, _mm256_cmpeq_epi32(fy, fc)), c1,
                                          _mm256_cmpeq_epi32(fx, fc));
    const __m256i i0 = base;
    const __m256i i1 = _mm256_add_epi32(base, oa);
    const __m256i i2 = _mm256_sub_epi32(_mm256_add_epi32(base, c307), oc);
    const __m256i w01 = _mm256_or_si256(_mm256_sub_epi32(c16, fa), _mm256_slli_epi32(_mm256_sub_epi32(fa, fb), 16));
    const __m256i w23 = _mm256_or_si256(_mm256_sub_epi32(fb, fc), _mm256_slli_epi32(fc, 16));

    // Unsigned, so the loads need no sign extension; V3 = V0 + 307 is an
    // address displacement and needs no index of its own.
    alignas(32) uint32_t index[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[0]), i0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[1]), i1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[2]), i2);
    // vertex data of pixels (0 1 | 4 5) and (2 3 | 6 7)
    const __m256i v0a = fetch4(nodes, index[0], 0, 4), v0b = fetch4(nodes, index[0], 2, 6);
    const __m256i v1a = fetch4(nodes, index[1], 0, 4), v1b = fetch4(nodes, index[1], 2, 6);
    const __m256i v2a = fetch4(nodes, index[2], 0, 4), v2b = fetch4(nodes, index[2], 2, 6);
    const __m256i v3a = fetch4(nodes + 307, index[0], 0, 4), v3b = fetch4(nodes + 307, index[0], 2, 6);

    // inks of pixels (0 | 4), (1 | 5), (2 | 6), (3 | 7)
    __m256i s0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v0a, v1a), _mm256_shuffle_epi32(w01, 0x00)),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(v2a, v3a), _mm256_shuffle_epi32(w23, 0x00)));
    __m256i s1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v0a, v1a), _mm256_shuffle_epi32(w01, 0x55)),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(v2a, v3a), _mm256_shuffle_epi32(w23, 0x55)));
    __m256i s2 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v0b, v1b), _mm256_shuffle_epi32(w01, 0xAA)),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(v2b, v3b), _mm256_shuffle_epi32(w23, 0xAA)));
    __m256i s3 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v0b, v1b), _mm256_shuffle_epi32(w01, 0xFF)),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(v2b, v3b), _mm256_shuffle_epi32(w23, 0xFF)));
    s0 = _mm256_srai_epi32(s0, 10);
    s1 = _mm256_srai_epi32(s1, 10);
    s2 = _mm256_srai_epi32(s2, 10);
    s3 = _mm256_srai_epi32(s3, 10);
    const __m256i p01 = _mm256_packs_epi32(s0, s1);   // pixels (0 1 | 4 5)
    const __m256i p23 = _mm256_packs_epi32(s2, s3);   // pixels (2 3 | 6 7)
    return _mm256_packus_epi16(p01, p23);              // pixels (0 1 2 3 | 4 5 6 7)
}

KT_AVX2 void convert_each(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n)
{
    const long long* nodes = reinterpret_cast<const long long*>(&t.node[0][0]);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), convert8(nodes, p));
    }
    if (i < n)
        bulk_portable(t, in + i, out + i, n - i);
}

// How many of pixels 1 .. n - 1 equal their predecessor (n at most 65).
KT_AVX2 size_t repeated_pixels(const uint32_t* in, size_t n)
{
    size_t repeats = 0, i = 1;
    for (; i + 8 <= n; i += 8) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 1));
        const int equal = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(now, before)));
        repeats += static_cast<size_t>(_mm_popcnt_u32(static_cast<unsigned>(equal)));
    }
    for (; i < n; ++i)
        repeats += pixel_at(in, i) == pixel_at(in, i - 1);
    return repeats;
}

// Lane permutations indexed by an 8-bit mask of the pixels that start a new
// run (differ from their predecessor): `pack` moves those pixels to the
// front; `spread` picks for every pixel the result of its run from a window
// of results that starts at the run of the previous pixel (shifted by one
// when pixel 0 starts a run, so the indices stay within 0..7).
struct RunLanes {
    uint8_t pack[256][8];
    uint8_t spread[256][8];
    RunLanes()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int packed = 0, runs = 0;
            for (int lane = 0; lane < 8; ++lane) {
                if (mask >> lane & 1)
                    pack[mask][packed++] = static_cast<uint8_t>(lane);
                runs += mask >> lane & 1;
                spread[mask][lane] = static_cast<uint8_t>(runs - (mask & 1));
            }
            while (packed < 8)
                pack[mask][packed++] = 0;
        }
    }
};
const RunLanes kRunLanes;

KT_AVX2 __m256i lanes(const uint8_t* indices)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices)));
}

// Pixels 1..8 from i on that differ from their predecessor, as a mask.
KT_AVX2 unsigned run_starts(const uint32_t* in, size_t i)
{
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 1));
    return ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(now, before)))) & 255u;
}

// Converts the first pixel of every run of equal pixels, then hands each
// result to every pixel of its run (n from 1 to kChunk).
constexpr size_t kChunk = 2048;
KT_AVX2 void convert_runs(const InterleavedTable& t, const uint32_t* in, uint32_t* out, size_t n)
{
    alignas(32) uint32_t first[kChunk + 8], result[kChunk + 8];
    first[0] = pixel_at(in, 0);
    size_t runs = 1, i = 1;
    for (; i + 8 <= n; i += 8) {
        const unsigned starts = run_starts(in, i);
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + runs),
                            _mm256_permutevar8x32_epi32(p, lanes(kRunLanes.pack[starts])));
        runs += static_cast<size_t>(_mm_popcnt_u32(starts));
    }
    for (; i < n; ++i) {
        first[runs] = pixel_at(in, i);
        runs += pixel_at(in, i) != pixel_at(in, i - 1);
    }
    convert_each(t, first, result, runs);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(result + runs), _mm256_setzero_si256());   // lanes never picked

    put_pixel(out, 0, result[0]);
    runs = 1;
    for (i = 1; i + 8 <= n; i += 8) {
        const unsigned starts = run_starts(in, i);
        const __m256i window =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(result + runs - 1 + (starts & 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(window, lanes(kRunLanes.spread[starts])));
        runs += static_cast<size_t>(_mm_popcnt_u32(starts));
    }
    for (; i < n; ++i) {
        runs += pixel_at(in, i) != pixel_at(in, i - 1);
        put_pixel(out, i, result[runs - 1]);
    }
}

} // namespace

__attribute__((target("avx2,popcnt"))) void bulk_avx2(const InterleavedTable& t, const uint32_t* in, uint32_t* out,
                                                      size_t n)
{
    // The first pixels of a chunk tell what kind of image it holds.
    constexpr size_t kSample = 65;
    for (size_t at = 0; at < n; at += kChunk) {
        const size_t len = n - at < kChunk ? n - at : kChunk;
        const size_t sample = len < kSample ? len : kSample;
        if (2 * repeated_pixels(in + at, sample) > sample)
            convert_runs(t, in + at, out + at, len);
        else
            convert_each(t, in + at, out + at, len);
    }
}

} // namespace colorxf

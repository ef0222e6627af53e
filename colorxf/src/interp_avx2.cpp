// AVX2 bulk interpolation, eight pixels per step: branch-free tetrahedron
// selection in 32-bit lanes, one 64-bit gather per vertex (all four inks of
// a node), pmaddwd with the vertex weights, saturating packs for the clamp
// to 0..255. Compiled with a GCC/Clang target attribute; called only after
// the runtime check have_avx2(). Bit-identical to the scalar reference (see
// interp_fast.cpp for the identity it relies on).
#include "internal.h"

#include <immintrin.h>

namespace colorxf {

__attribute__((target("avx2"))) void bulk_avx2(const InterleavedTable& t, const uint32_t* in, uint32_t* out,
                                               size_t n)
{
    const long long* nodes = reinterpret_cast<const long long*>(&t.node[0][0]);
    const __m256i m15 = _mm256_set1_epi32(15);
    const __m256i mF0 = _mm256_set1_epi32(0xF0);
    const __m256i c16 = _mm256_set1_epi32(16);
    const __m256i c1 = _mm256_set1_epi32(1);
    const __m256i c17 = _mm256_set1_epi32(17);
    const __m256i c289 = _mm256_set1_epi32(289);
    const __m256i c307 = _mm256_set1_epi32(307);
    const __m256i sel0 = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i sel1 = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i sel2 = _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6);
    const __m256i sel3 = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);

    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i r = _mm256_srli_epi32(p, 16);
        const __m256i g = _mm256_srli_epi32(p, 8);
        const __m256i fx = _mm256_and_si256(r, m15);
        const __m256i fy = _mm256_and_si256(g, m15);
        const __m256i fz = _mm256_and_si256(p, m15);
        // base = (r >> 4) + 17 (g >> 4) + 289 (b >> 4)
        const __m256i rh = _mm256_and_si256(_mm256_srli_epi32(p, 20), m15);
        const __m256i gh16 = _mm256_and_si256(g, mF0);                 // 16 (g >> 4)
        const __m256i bh16 = _mm256_and_si256(p, mF0);                 // 16 (b >> 4)
        __m256i base = _mm256_add_epi32(rh, _mm256_add_epi32(gh16, _mm256_srli_epi32(gh16, 4)));
        base = _mm256_add_epi32(base, _mm256_add_epi32(_mm256_slli_epi32(bh16, 4),
                                                       _mm256_add_epi32(_mm256_slli_epi32(bh16, 1),
                                                                        _mm256_srli_epi32(bh16, 4))));
        const __m256i fa = _mm256_max_epi32(fx, _mm256_max_epi32(fy, fz));
        const __m256i fc = _mm256_min_epi32(fx, _mm256_min_epi32(fy, fz));
        const __m256i fb = _mm256_sub_epi32(_mm256_add_epi32(fx, _mm256_add_epi32(fy, fz)), _mm256_add_epi32(fa, fc));
        const __m256i oa = _mm256_blendv_epi8(_mm256_blendv_epi8(c289, c17, _mm256_cmpeq_epi32(fy, fa)), c1,
                                              _mm256_cmpeq_epi32(fx, fa));
        const __m256i oc = _mm256_blendv_epi8(_mm256_blendv_epi8(c289, c17, _mm256_cmpeq_epi32(fy, fc)), c1,
                                              _mm256_cmpeq_epi32(fx, fc));
        const __m256i i0 = base;
        const __m256i i3 = _mm256_add_epi32(base, c307);
        const __m256i i1 = _mm256_add_epi32(base, oa);
        const __m256i i2 = _mm256_sub_epi32(i3, oc);
        const __m256i w01 = _mm256_or_si256(_mm256_sub_epi32(c16, fa), _mm256_slli_epi32(_mm256_sub_epi32(fa, fb), 16));
        const __m256i w23 = _mm256_or_si256(_mm256_sub_epi32(fb, fc), _mm256_slli_epi32(fc, 16));

        const __m256i g0l = _mm256_i32gather_epi64(nodes, _mm256_castsi256_si128(i0), 8);
        const __m256i g1l = _mm256_i32gather_epi64(nodes, _mm256_castsi256_si128(i1), 8);
        const __m256i g2l = _mm256_i32gather_epi64(nodes, _mm256_castsi256_si128(i2), 8);
        const __m256i g3l = _mm256_i32gather_epi64(nodes, _mm256_castsi256_si128(i3), 8);
        const __m256i g0h = _mm256_i32gather_epi64(nodes, _mm256_extracti128_si256(i0, 1), 8);
        const __m256i g1h = _mm256_i32gather_epi64(nodes, _mm256_extracti128_si256(i1, 1), 8);
        const __m256i g2h = _mm256_i32gather_epi64(nodes, _mm256_extracti128_si256(i2, 1), 8);
        const __m256i g3h = _mm256_i32gather_epi64(nodes, _mm256_extracti128_si256(i3, 1), 8);

        // pixels (0 | 2), (1 | 3), (4 | 6), (5 | 7)
        __m256i sa = _mm256_add_epi32(
            _mm256_madd_epi16(_mm256_unpacklo_epi16(g0l, g1l), _mm256_permutevar8x32_epi32(w01, sel0)),
            _mm256_madd_epi16(_mm256_unpacklo_epi16(g2l, g3l), _mm256_permutevar8x32_epi32(w23, sel0)));
        __m256i sb = _mm256_add_epi32(
            _mm256_madd_epi16(_mm256_unpackhi_epi16(g0l, g1l), _mm256_permutevar8x32_epi32(w01, sel1)),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(g2l, g3l), _mm256_permutevar8x32_epi32(w23, sel1)));
        __m256i sc = _mm256_add_epi32(
            _mm256_madd_epi16(_mm256_unpacklo_epi16(g0h, g1h), _mm256_permutevar8x32_epi32(w01, sel2)),
            _mm256_madd_epi16(_mm256_unpacklo_epi16(g2h, g3h), _mm256_permutevar8x32_epi32(w23, sel2)));
        __m256i sd = _mm256_add_epi32(
            _mm256_madd_epi16(_mm256_unpackhi_epi16(g0h, g1h), _mm256_permutevar8x32_epi32(w01, sel3)),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(g2h, g3h), _mm256_permutevar8x32_epi32(w23, sel3)));
        sa = _mm256_srai_epi32(sa, 10);
        sb = _mm256_srai_epi32(sb, 10);
        sc = _mm256_srai_epi32(sc, 10);
        sd = _mm256_srai_epi32(sd, 10);
        const __m256i lo = _mm256_packs_epi32(sa, sb);   // lane0: p0 p1, lane1: p2 p3
        const __m256i hi = _mm256_packs_epi32(sc, sd);   // lane0: p4 p5, lane1: p6 p7
        const __m256i bytes = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(bytes, order));
    }
    if (i < n)
        bulk_portable(t, in + i, out + i, n - i);
}

} // namespace colorxf

// The engine's SIMD kernels and their scalar twins (private to the engine).
//
// Every kernel that has an SSE2 form keeps a scalar twin, compiled on every target: the twin
// is the definition of what the kernel computes, and the SSE2 form does the same operations
// in the same order four lanes at a time (no fused multiply-adds: the engine is built with
// -ffp-contract=off), so both give the same bits. tests/engine/kernel_twins_test.cpp compares
// them on random inputs. The plain name of each kernel is the form the engine uses on this
// target.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VITRELLE_SSE2 1
#else
#define VITRELLE_SSE2 0
#endif
// Eight-lane (AVX2) forms, built beside the SSE2 ones on 64-bit x86 and run only where the
// processor has them.
#if VITRELLE_SSE2 && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VITRELLE_AVX2 1
#else
#define VITRELLE_AVX2 0
#endif

#include "engine/raster_p.h"
#include "engine/shading_p.h"

namespace vitrelle {

// ---- Blend: out.rgb = out.rgb (1 - cover) + acc, out.alpha = alpha + cover (1 - alpha) ----

// A channel value on 0..1 to the nearest level: clamp, scale, round half up by truncation.
template <typename T>
inline T quantize(float v) {
    v = clamp01(v) * ChannelDepth<T>::max + 0.5f;
    return static_cast<T>(v);
}

template <typename T>
inline void blend_pixel_scalar(T* out, const float acc[3], float cover) {
    constexpr float max = ChannelDepth<T>::max;
    const float keep = 1.0f - cover;
    for (int c = 0; c < 3; ++c) {
        out[c] = quantize<T>(static_cast<float>(out[c]) * (1.0f / max) * keep + acc[c]);
    }
    const float a = static_cast<float>(out[3]) * (1.0f / max);
    out[3] = quantize<T>(a + cover * (1.0f - a));
}

#if VITRELLE_SSE2
// The four channels at once.
template <typename T>
inline void blend_pixel_sse2(T* out, const float acc[3], float cover) {
    constexpr float max = ChannelDepth<T>::max;
    __m128i raw;
    if constexpr (sizeof(T) == 1) {
        int32_t word;
        std::memcpy(&word, out, 4);
        raw = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
    } else {
        raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out));
    }
    const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(raw, _mm_setzero_si128())),
                                _mm_set1_ps(1.0f / max));
    const __m128 cov = _mm_set1_ps(cover);
    const __m128 colour = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.0f - cover)),
                                     _mm_setr_ps(acc[0], acc[1], acc[2], 0));
    const __m128 alpha = _mm_add_ps(x, _mm_mul_ps(cov, _mm_sub_ps(_mm_set1_ps(1.0f), x)));
    const __m128 last = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    __m128 v = _mm_or_ps(_mm_and_ps(last, alpha), _mm_andnot_ps(last, colour));
    // quantize: clamp01, scale, round half up by truncation.
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 above = _mm_cmpgt_ps(v, one), below = _mm_cmplt_ps(v, zero);
    v = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, v));
    v = _mm_andnot_ps(below, v);
    const __m128i q =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(max)), _mm_set1_ps(0.5f)));
    if constexpr (sizeof(T) == 1) {
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
        const int32_t word = _mm_cvtsi128_si32(packed);
        std::memcpy(out, &word, 4);
    } else {
        alignas(16) int32_t level[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(level), q);
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<T>(level[c]);
    }
}
#endif

template <typename T>
inline void blend_pixel(T* out, const float acc[3], float cover) {
#if VITRELLE_SSE2
    blend_pixel_sse2<T>(out, acc, cover);
#else
    blend_pixel_scalar<T>(out, acc, cover);
#endif
}

// The set lanes of a four-lane mask (a table: without a popcount instruction the builtin is a
// library call).
inline int popcount4(int mask) {
    return static_cast<int>((0x4332322132212110ull >> (mask * 4)) & 0xF);
}

// ---- Coverage: four samples against the depth buffer ("nearest": larger z wins) ----
//
// Four samples (the four of one pixel at quality 1, or one sample of four neighbouring pixels
// of a row at quality 0), each with its three edge values e0, e1, e2 (inside when none is
// negative); lanes beyond `lanes` are left alone. A sample inside whose
//   z = z0 + b1 dz1 + b2 dz2,  b1 = (e1 - bias1) / area,  b2 = (e2 - bias2) / area
// (each product and sum rounded to float, as written) lies above depth[s] takes depth[s] = z,
// id[s] = local and bary[2 s], bary[2 s + 1] = b1, b2. Returns how many samples were taken.
// These twins take 32-bit edge values: the raster loop uses them where every edge value of the
// primitive over the tile is below 2^30 in size.
struct CoverConstants {
    int32_t bias1, bias2;
    float inv_area, z0, dz1, dz2;
    int32_t local;
};

// Whether a sample at depth z of the primitive at list position `local` replaces what is stored
// (depth `stored`, position `stored_id`): the nearer wins, and of two at the same depth the one
// listed first, in whatever order the primitives are drawn.
inline bool nearer(float z, int32_t local, float stored, int32_t stored_id) {
    return z > stored || (z == stored && local < stored_id);
}

template <typename Edge>
inline int cover4_scalar_of(const Edge e0[4], const Edge e1[4], const Edge e2[4], int lanes,
                            const CoverConstants& c, float* depth, int32_t* id, float* bary) {
    int took = 0;
    for (int s = 0; s < lanes; ++s) {
        if ((e0[s] | e1[s] | e2[s]) < 0) continue;
        const float b1 = static_cast<float>(e1[s] - c.bias1) * c.inv_area;
        const float b2 = static_cast<float>(e2[s] - c.bias2) * c.inv_area;
        const float z = c.z0 + b1 * c.dz1 + b2 * c.dz2;
        if (nearer(z, c.local, depth[s], id[s])) {
            depth[s] = z;
            id[s] = c.local;
            bary[s * 2] = b1;
            bary[s * 2 + 1] = b2;
            ++took;
        }
    }
    return took;
}

inline int cover4_scalar(const int32_t e0[4], const int32_t e1[4], const int32_t e2[4], int lanes,
                         const CoverConstants& c, float* depth, int32_t* id, float* bary) {
    return cover4_scalar_of(e0, e1, e2, lanes, c, depth, id, bary);
}

// The same with 64-bit edge values, for primitives whose edge values over the tile do not fit
// in 32 bits (each below 2^50 in size: the SIMD form converts them exactly through doubles).
inline int cover4_wide_scalar(const int64_t e0[4], const int64_t e1[4], const int64_t e2[4],
                              int lanes, const CoverConstants& c, float* depth, int32_t* id,
                              float* bary) {
    return cover4_scalar_of(e0, e1, e2, lanes, c, depth, id, bary);
}

#if VITRELLE_SSE2
// Four samples as two neighbouring ones on each of two rows `row` samples apart, lane 2 y + x
// holding sample x of row y (at one sample a pixel: two pixels of two rows).
inline __m128 load_rows2(const float* p, int row) {
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)),
                        reinterpret_cast<const __m64*>(p + row));
}
inline void store_rows2(float* p, int row, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(p + row), v);
}

// What the four-lane forms share once the lanes inside and their weights are known: the four
// samples from depth, id and bary on, or with TwoRows two on each of two rows `row` apart.
template <bool TwoRows = false>
inline int cover4_take_sse2(__m128 inside, __m128 b1, __m128 b2, const CoverConstants& c,
                            float* depth, int32_t* id, float* bary, int row = 0) {
    const __m128 z = _mm_add_ps(_mm_add_ps(_mm_set1_ps(c.z0), _mm_mul_ps(b1, _mm_set1_ps(c.dz1))),
                                _mm_mul_ps(b2, _mm_set1_ps(c.dz2)));
    float* const idf = reinterpret_cast<float*>(id);
    const __m128 d = TwoRows ? load_rows2(depth, row) : _mm_loadu_ps(depth);
    __m128 take = _mm_and_ps(inside, _mm_cmpgt_ps(z, d));
    const __m128 equal = _mm_and_ps(inside, _mm_cmpeq_ps(z, d));
    const __m128i local = _mm_set1_epi32(c.local);
    if (_mm_movemask_ps(equal) != 0) {  // rare: the ids decide
        const __m128i ids = _mm_castps_si128(TwoRows ? load_rows2(idf, row) : _mm_loadu_ps(idf));
        take = _mm_or_ps(take, _mm_and_ps(equal, _mm_castsi128_ps(_mm_cmplt_epi32(local, ids))));
    }
    const int taken = _mm_movemask_ps(take);
    if (taken == 0) return 0;
    auto select = [](__m128 m, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
    };
    const __m128 ids = TwoRows ? load_rows2(idf, row) : _mm_loadu_ps(idf);
    if constexpr (TwoRows) {
        store_rows2(depth, row, select(take, z, d));
        store_rows2(idf, row, select(take, _mm_castsi128_ps(local), ids));
    } else {
        _mm_storeu_ps(depth, select(take, z, d));
        _mm_storeu_ps(idf, select(take, _mm_castsi128_ps(local), ids));
    }
    // The (b1, b2) pairs of lanes 0, 1 and of lanes 2, 3: four floats each, the second four right
    // after the first, or with TwoRows at the second row's.
    float* const bary_hi = bary + (TwoRows ? 2 * row : 4);
    const __m128 take_lo = _mm_unpacklo_ps(take, take), take_hi = _mm_unpackhi_ps(take, take);
    _mm_storeu_ps(bary, select(take_lo, _mm_unpacklo_ps(b1, b2), _mm_loadu_ps(bary)));
    _mm_storeu_ps(bary_hi, select(take_hi, _mm_unpackhi_ps(b1, b2), _mm_loadu_ps(bary_hi)));
    return popcount4(taken);
}

// The first n lanes of four.
alignas(16) inline constexpr int32_t kLaneMask[5][4] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};

// cover4 over the lanes of `allowed` (every bit set in a lane that may take its sample), at
// depth, id and bary or, with TwoRows, as load_rows2. (Every lane's depth is found, inside or
// not: whether any lies inside is hard to foresee, and a branch on it costs more than it saves.)
template <bool TwoRows = false>
inline int cover4_masked_sse2(__m128i e0, __m128i e1, __m128i e2, __m128i allowed,
                              const CoverConstants& c, float* depth, int32_t* id, float* bary,
                              int row = 0) {
    const __m128i outside = _mm_srai_epi32(_mm_or_si128(_mm_or_si128(e0, e1), e2), 31);
    const __m128 inside = _mm_castsi128_ps(_mm_andnot_si128(outside, allowed));
    const __m128 inv = _mm_set1_ps(c.inv_area);
    const __m128 b1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(e1, _mm_set1_epi32(c.bias1))), inv);
    const __m128 b2 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(e2, _mm_set1_epi32(c.bias2))), inv);
    return cover4_take_sse2<TwoRows>(inside, b1, b2, c, depth, id, bary, row);
}

inline int cover4_sse2(__m128i e0, __m128i e1, __m128i e2, int lanes, const CoverConstants& c,
                       float* depth, int32_t* id, float* bary) {
    return cover4_masked_sse2(e0, e1, e2,
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask[lanes])),
                              c, depth, id, bary);
}

// cover4 over two samples of each of two rows `row` samples apart (as load_rows2), the second
// sample of each row left alone unless `both`.
inline int cover4_rows2_sse2(__m128i e0, __m128i e1, __m128i e2, bool both, const CoverConstants& c,
                             float* depth, int32_t* id, float* bary, int row) {
    return cover4_masked_sse2<true>(e0, e1, e2,
                                    both ? _mm_set1_epi32(-1) : _mm_setr_epi32(-1, 0, -1, 0), c,
                                    depth, id, bary, row);
}

#endif

#if VITRELLE_AVX2
// Whether this processor runs the eight-lane kernels.
inline bool avx2_available() {
    // (Every processor with AVX2 has POPCNT, which some eight-lane kernels use too.)
    static const bool on = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return on;
}

// cover8's constants, each in eight lanes: set up once for a primitive's many calls.
struct CoverLanes {
    __m256 inv_area, z0, dz1, dz2;
    __m256i bias1, bias2, local;
};
__attribute__((target("avx2"))) inline CoverLanes cover_lanes(const CoverConstants& c) {
    return CoverLanes{_mm256_set1_ps(c.inv_area), _mm256_set1_ps(c.z0),
                      _mm256_set1_ps(c.dz1),      _mm256_set1_ps(c.dz2),
                      _mm256_set1_epi32(c.bias1), _mm256_set1_epi32(c.bias2),
                      _mm256_set1_epi32(c.local)};
}
// The lanes cover8 may take: every bit set in those of the first `lanes_lo` samples of the first
// half and the first `lanes_hi` of the second.
__attribute__((target("avx2"))) inline __m256i cover8_allowed(int lanes_lo, int lanes_hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMask[lanes_lo]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMask[lanes_hi])), 1);
}

// What cover8 finds of its lanes before it meets the buffers: the lanes inside (of those
// `allowed`), their weights and their depth. (Every lane's, inside or not: whether any lies
// inside is hard to foresee, and a branch on it costs more than the arithmetic it saves.)
struct Cover8 {
    __m256 inside, b1, b2, z;
};
__attribute__((target("avx2"))) inline Cover8 cover8_find(__m256i e0, __m256i e1, __m256i e2,
                                                          __m256i allowed, const CoverLanes& c) {
    Cover8 k;
    const __m256i outside = _mm256_srai_epi32(_mm256_or_si256(_mm256_or_si256(e0, e1), e2), 31);
    k.inside = _mm256_castsi256_ps(_mm256_andnot_si256(outside, allowed));
    k.b1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(e1, c.bias1)), c.inv_area);
    k.b2 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(e2, c.bias2)), c.inv_area);
    k.z =
        _mm256_add_ps(_mm256_add_ps(c.z0, _mm256_mul_ps(k.b1, c.dz1)), _mm256_mul_ps(k.b2, c.dz2));
    return k;
}
// The lanes whose samples k takes from the depths d stored there, ties aside: the lanes
// inside at the same depth as stored go into *equal, for cover8_ties (rare, and only they need
// the ids stored).
__attribute__((target("avx2"))) inline __m256 cover8_take(const Cover8& k, __m256 d,
                                                          __m256* equal) {
    *equal = _mm256_and_ps(k.inside, _mm256_cmp_ps(k.z, d, _CMP_EQ_OQ));
    return _mm256_and_ps(k.inside, _mm256_cmp_ps(k.z, d, _CMP_GT_OQ));
}
// take with the lanes of `equal` whose stored ids come after c.local: of two at the same depth
// the one listed first wins.
__attribute__((target("avx2"))) inline __m256 cover8_ties(__m256 take, __m256 equal, __m256 ids,
                                                          const CoverLanes& c) {
    return _mm256_or_ps(take, _mm256_and_ps(equal, _mm256_castsi256_ps(_mm256_cmpgt_epi32(
                                                       _mm256_castps_si256(ids), c.local))));
}
// How many samples a take mask holds.
inline int popcount8(int taken) {
    return popcount4(taken & 0xF) + popcount4(taken >> 4);
}

// The (b1, b2) pairs of the lanes taken, blended into the weights: per 128-bit half of k's
// lanes, those of lanes 0, 1 at lo0 (lower half) or lo1 (upper half), those of lanes 2, 3 at hi0
// or hi1, four floats each.
__attribute__((target("avx2"))) inline void take_bary8(const Cover8& k, __m256 take, float* lo0,
                                                       float* hi0, float* lo1, float* hi1) {
    const __m256 bary_lo = _mm256_unpacklo_ps(k.b1, k.b2), bary_hi = _mm256_unpackhi_ps(k.b1, k.b2);
    const __m256 take_lo = _mm256_unpacklo_ps(take, take), take_hi = _mm256_unpackhi_ps(take, take);
    float* const at[4] = {lo0, hi0, lo1, hi1};
    const __m128 values[4] = {_mm256_castps256_ps128(bary_lo), _mm256_castps256_ps128(bary_hi),
                              _mm256_extractf128_ps(bary_lo, 1), _mm256_extractf128_ps(bary_hi, 1)};
    const __m128 masks[4] = {_mm256_castps256_ps128(take_lo), _mm256_castps256_ps128(take_hi),
                             _mm256_extractf128_ps(take_lo, 1), _mm256_extractf128_ps(take_hi, 1)};
    for (int q = 0; q < 4; ++q)
        _mm_storeu_ps(at[q], _mm_blendv_ps(_mm_loadu_ps(at[q]), values[q], masks[q]));
}

// Where cover8's eight samples lie, with how to read and write them and their weights (the
// (b1, b2) pairs of each 128-bit half of the lanes: those of its lanes 0, 1 and of its lanes 2,
// 3). (No lambdas in these: they would not be built for AVX2.)
// Two halves of four, the second `step` samples after the first: per half its pixel's samples
// 0, 1 and 2, 3.
struct HalvesLayout {
    __attribute__((target("avx2"))) static __m256 load(const float* p, int step) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + step),
                                    1);
    }
    __attribute__((target("avx2"))) static void store(float* p, int step, __m256 v) {
        _mm_storeu_ps(p, _mm256_castps256_ps128(v));
        _mm_storeu_ps(p + step, _mm256_extractf128_ps(v, 1));
    }
    __attribute__((target("avx2"))) static void bary(const Cover8& k, __m256 take, float* bary,
                                                     int step) {
        take_bary8(k, take, bary, bary + 4, bary + 2 * step, bary + 2 * step + 4);
    }
};
// Two neighbouring samples on each of four rows `row` samples apart (at one sample a pixel: two
// pixels of four rows), lane 2 y + x holding sample x of row y. Reading four samples of each
// row, it needs two more samples after the last row's inside the buffers; it writes back only
// the two of each row. Per half: the lower gives its first row's two samples, the upper its
// second row's.
struct QuadLayout {
    __attribute__((target("avx2"))) static __m256 load(const float* p, int row) {
        const __m256 rows02 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)),
                                                   _mm_loadu_ps(p + 2 * row), 1);
        const __m256 rows13 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + row)),
                                                   _mm_loadu_ps(p + 3 * row), 1);
        return _mm256_shuffle_ps(rows02, rows13, _MM_SHUFFLE(1, 0, 1, 0));
    }
    __attribute__((target("avx2"))) static void store(float* p, int row, __m256 v) {
        const __m128 rows01 = _mm256_castps256_ps128(v), rows23 = _mm256_extractf128_ps(v, 1);
        _mm_storel_pi(reinterpret_cast<__m64*>(p), rows01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(p + row), rows01);
        _mm_storel_pi(reinterpret_cast<__m64*>(p + 2 * row), rows23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(p + 3 * row), rows23);
    }
    __attribute__((target("avx2"))) static void bary(const Cover8& k, __m256 take, float* bary,
                                                     int row) {
        take_bary8(k, take, bary, bary + 2 * row, bary + 4 * row, bary + 6 * row);
    }
};

// cover8 (below) over the lanes of `allowed`, with its constants in lanes, its samples laid out
// as Layout says (`step` apart).
template <typename Layout>
__attribute__((target("avx2"))) inline int cover8_in(__m256i e0, __m256i e1, __m256i e2,
                                                     __m256i allowed, const CoverLanes& c,
                                                     float* depth, int32_t* id, float* bary,
                                                     int step) {
    const Cover8 k = cover8_find(e0, e1, e2, allowed, c);
    float* const idf = reinterpret_cast<float*>(id);
    const __m256 d = Layout::load(depth, step);
    __m256 equal;
    __m256 take = cover8_take(k, d, &equal);
    if (_mm256_movemask_ps(equal) != 0) take = cover8_ties(take, equal, Layout::load(idf, step), c);
    const int taken = _mm256_movemask_ps(take);
    if (taken == 0) return 0;
    const __m256 ids = Layout::load(idf, step);
    Layout::store(depth, step, _mm256_blendv_ps(d, k.z, take));
    Layout::store(idf, step, _mm256_blendv_ps(ids, _mm256_castsi256_ps(c.local), take));
    Layout::bary(k, take, bary, step);
    return popcount8(taken);
}
__attribute__((target("avx2"))) inline int cover8_lanes(__m256i e0, __m256i e1, __m256i e2,
                                                        __m256i allowed, const CoverLanes& c,
                                                        float* depth, int32_t* id, float* bary,
                                                        int step) {
    return cover8_in<HalvesLayout>(e0, e1, e2, allowed, c, depth, id, bary, step);
}
__attribute__((target("avx2"))) inline int cover8_quad(__m256i e0, __m256i e1, __m256i e2,
                                                       __m256i allowed, const CoverLanes& c,
                                                       float* depth, int32_t* id, float* bary,
                                                       int row) {
    return cover8_in<QuadLayout>(e0, e1, e2, allowed, c, depth, id, bary, row);
}

// Eight samples in two halves of four: those at depth, id, bary (four samples of a pixel, or
// one of each of four pixels of a row) and those `step` samples after them, with their edge
// values in eight lanes (the first half's in the lower four); the lanes of each half past
// `lanes_lo` and `lanes_hi` are left alone, but both halves' samples are read and written back
// whatever the lane counts are, so both must lie inside the buffers. What cover4 does to each
// half.
__attribute__((target("avx2"))) inline int cover8_avx2(__m256i e0, __m256i e1, __m256i e2,
                                                       int lanes_lo, int lanes_hi,
                                                       const CoverConstants& c, float* depth,
                                                       int32_t* id, float* bary, int step) {
    return cover8_lanes(e0, e1, e2, cover8_allowed(lanes_lo, lanes_hi), cover_lanes(c), depth, id,
                        bary, step);
}

// The same from edge values in memory (for callers built without AVX2).
__attribute__((target("avx2"))) inline int cover8_avx2_of(const int32_t e0[8], const int32_t e1[8],
                                                          const int32_t e2[8], int lanes_lo,
                                                          int lanes_hi, const CoverConstants& c,
                                                          float* depth, int32_t* id, float* bary,
                                                          int step) {
    return cover8_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e0)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e1)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e2)), lanes_lo, lanes_hi,
                       c, depth, id, bary, step);
}
// cover8_quad from edge values in memory, all lanes or (unless `both`) the first of each row.
__attribute__((target("avx2"))) inline int cover8_quad_of(const int32_t e0[8], const int32_t e1[8],
                                                          const int32_t e2[8], bool both,
                                                          const CoverConstants& c, float* depth,
                                                          int32_t* id, float* bary, int row) {
    return cover8_quad(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e0)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e1)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e2)),
                       both ? _mm256_set1_epi32(-1) : _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0),
                       cover_lanes(c), depth, id, bary, row);
}
#endif

// The scalar twin of cover8: cover4 on each of the two halves.
inline int cover8_scalar(const int32_t e0[8], const int32_t e1[8], const int32_t e2[8],
                         int lanes_lo, int lanes_hi, const CoverConstants& c, float* depth,
                         int32_t* id, float* bary, int step) {
    return cover4_scalar(e0, e1, e2, lanes_lo, c, depth, id, bary) +
           cover4_scalar(e0 + 4, e1 + 4, e2 + 4, lanes_hi, c, depth + step, id + step,
                         bary + 2 * step);
}

#if VITRELLE_SSE2
// Four samples, each edge value in two registers of two 64-bit lanes (samples 0, 1 and 2, 3).
inline int cover4_wide_sse2(const __m128i e0[2], const __m128i e1[2], const __m128i e2[2],
                            int lanes, const CoverConstants& c, float* depth, int32_t* id,
                            float* bary) {
    const __m128i any_lo = _mm_or_si128(_mm_or_si128(e0[0], e1[0]), e2[0]);
    const __m128i any_hi = _mm_or_si128(_mm_or_si128(e0[1], e1[1]), e2[1]);
    // The sign of each 64-bit lane, spread over both of its 32-bit halves.
    const __m128i outside = _mm_srai_epi32(
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(any_lo), _mm_castsi128_ps(any_hi),
                                        _MM_SHUFFLE(3, 1, 3, 1))),
        31);
    const __m128 inside = _mm_castsi128_ps(
        _mm_andnot_si128(outside, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMask[lanes]))));
    if (_mm_movemask_ps(inside) == 0) return 0;
    // v exactly as a double (|v| < 2^51): v + 1.5 * 2^52 as the bits of a double, less 1.5 * 2^52.
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    auto to_float = [&](const __m128i v[2], int32_t bias) {
        const __m128i b = _mm_set1_epi64x(bias);
        const __m128d lo = _mm_sub_pd(
            _mm_castsi128_pd(_mm_add_epi64(_mm_sub_epi64(v[0], b), _mm_castpd_si128(magic))), magic);
        const __m128d hi = _mm_sub_pd(
            _mm_castsi128_pd(_mm_add_epi64(_mm_sub_epi64(v[1], b), _mm_castpd_si128(magic))), magic);
        return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    };
    const __m128 inv = _mm_set1_ps(c.inv_area);
    const __m128 b1 = _mm_mul_ps(to_float(e1, c.bias1), inv);
    const __m128 b2 = _mm_mul_ps(to_float(e2, c.bias2), inv);
    return cover4_take_sse2(inside, b1, b2, c, depth, id, bary);
}
#endif

// ---- Depth block summary: what a block of the depth buffer holds ----
//
// Over h rows of w pixels (S samples each; row y starts at d + y * stride, and reading up to
// four floats past a row's end stays inside the buffer): the least depth of all samples
// (-inf when one is empty), the least of the written ones (+inf when none is), how many are
// empty, and the box of the pixels with an empty sample (x0 > x1 when none has one). Minima
// are kept in lanes (four: the lane of a sample is its position in the row modulo 4); a zero
// comes out as +0 whatever its sign in the buffer, so that the twins give the same bits
// whatever order they meet the lanes in (no depth test tells the two zeros apart).
struct BlockDepths {
    float far, written_far;
    int empty;
    int x0, y0, x1, y1;
};

// The minima kept in four lanes met in order into out; a zero comes out as +0.
inline void finish_block_depths(const float far[4], const float written[4], BlockDepths& out) {
    for (int lane = 0; lane < 4; ++lane) {
        out.far = far[lane] < out.far ? far[lane] : out.far;
        out.written_far = written[lane] < out.written_far ? written[lane] : out.written_far;
    }
    out.far += 0.0f;
    out.written_far += 0.0f;
}

// Pixels x0 to x1 of row y, the first and last with an empty sample, into out's box of them.
inline void mark_empty_span(int x0, int x1, int y, BlockDepths& out) {
    out.x0 = std::min(out.x0, x0);
    out.x1 = std::max(out.x1, x1);
    out.y0 = std::min(out.y0, y);
    out.y1 = y;
}
// Row y's pixels with an empty sample (a bit each) into out's box of them.
inline void mark_empty_row(uint32_t empty, int y, BlockDepths& out) {
    if (empty != 0) mark_empty_span(__builtin_ctz(empty), 31 - __builtin_clz(empty), y, out);
}

template <int S>
inline BlockDepths block_depths_scalar(const float* d, int stride, int w, int h) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float far[4] = {kInf, kInf, kInf, kInf}, written[4] = {kInf, kInf, kInf, kInf};
    BlockDepths out{kInf, kInf, 0, w, h, -1, -1};
    for (int y = 0; y < h; ++y, d += stride) {
        for (int x = 0; x < w; ++x) {
            bool empty = false;
            for (int s = 0; s < S; ++s) {
                const int i = x * S + s, lane = i & 3;
                const float v = d[i];
                empty |= v == -kInf;
                out.empty += v == -kInf;
                far[lane] = v < far[lane] ? v : far[lane];
                const float c = v == -kInf ? kInf : v;
                written[lane] = c < written[lane] ? c : written[lane];
            }
            if (empty) {
                out.x0 = std::min(out.x0, x);
                out.x1 = std::max(out.x1, x);
                out.y0 = std::min(out.y0, y);
                out.y1 = y;
            }
        }
    }
    finish_block_depths(far, written, out);
    return out;
}

#if VITRELLE_SSE2
template <int S>
inline BlockDepths block_depths_sse2(const float* d, int stride, int w, int h) {
    static_assert(S == 1 || S == 4, "a pixel's samples fill a lane group or one lane");
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const __m128 ninf = _mm_set1_ps(-kInf), pinf = _mm_set1_ps(kInf);
    __m128 far = pinf, written = pinf;
    BlockDepths out{kInf, kInf, 0, w, h, -1, -1};
    const int n = w * S;
    // Four floats: their least into far, that of the written ones into written; their empty
    // lanes as a mask.
    auto take = [&](__m128 v) {
        const __m128 e = _mm_cmpeq_ps(v, ninf);
        far = _mm_min_ps(v, far);
        written = _mm_min_ps(_mm_or_ps(_mm_and_ps(e, pinf), _mm_andnot_ps(e, v)), written);
        return e;
    };
    for (int y = 0; y < h; ++y, d += stride) {
        uint32_t empty = 0;  // per pixel of the row
        int i = 0;
        {
            // Sixteen floats at a time (four pixels, or sixteen at one sample a pixel): with no
            // empty sample among them (the common case once a block is covered) written takes
            // them as they are.
            for (; i + 16 <= n; i += 16) {
                const __m128 v0 = _mm_loadu_ps(d + i), v1 = _mm_loadu_ps(d + i + 4);
                const __m128 v2 = _mm_loadu_ps(d + i + 8), v3 = _mm_loadu_ps(d + i + 12);
                const __m128 e = _mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(v0, ninf), _mm_cmpeq_ps(v1, ninf)),
                                           _mm_or_ps(_mm_cmpeq_ps(v2, ninf), _mm_cmpeq_ps(v3, ninf)));
                if (_mm_movemask_ps(e) == 0) {
                    far = _mm_min_ps(v0, far);
                    written = _mm_min_ps(v0, written);
                    far = _mm_min_ps(v1, far);
                    written = _mm_min_ps(v1, written);
                    far = _mm_min_ps(v2, far);
                    written = _mm_min_ps(v2, written);
                    far = _mm_min_ps(v3, far);
                    written = _mm_min_ps(v3, written);
                    continue;
                }
                const __m128 vs[4] = {v0, v1, v2, v3};
                for (int j = 0; j < 4; ++j) {
                    const int m = _mm_movemask_ps(take(vs[j]));
                    out.empty += popcount4(m);
                    if (S == 4) {
                        empty |= static_cast<uint32_t>(m != 0) << ((i >> 2) + j);
                    } else {
                        empty |= static_cast<uint32_t>(m) << (i + 4 * j);
                    }
                }
            }
        }
        for (; i < n; i += 4) {
            __m128 v = _mm_loadu_ps(d + i);
            if (S == 1 && n - i < 4) {  // the row ends inside these four: the rest reads +inf
                const __m128 keep = _mm_load_ps(reinterpret_cast<const float*>(kLaneMask[n - i]));
                v = _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, pinf));
            }
            const uint32_t m = static_cast<uint32_t>(_mm_movemask_ps(take(v)));
            out.empty += popcount4(static_cast<int>(m));
            if (S == 4) {
                empty |= static_cast<uint32_t>(m != 0) << (i >> 2);
            } else {
                empty |= m << i;
            }
        }
        mark_empty_row(empty, y, out);
    }
    alignas(16) float f[4], wr[4];
    _mm_store_ps(f, far);
    _mm_store_ps(wr, written);
    finish_block_depths(f, wr, out);
    return out;
}
#endif

#if VITRELLE_AVX2
// The minima kept in eight lanes into out: the two halves' least first (any order of lanes gives
// the same least, zeros aside).
__attribute__((target("avx2"))) inline void finish_block_depths8(__m256 far, __m256 written,
                                                                 BlockDepths& out) {
    alignas(16) float f[4], wr[4];
    _mm_store_ps(f, _mm_min_ps(_mm256_castps256_ps128(far), _mm256_extractf128_ps(far, 1)));
    _mm_store_ps(wr,
                 _mm_min_ps(_mm256_castps256_ps128(written), _mm256_extractf128_ps(written, 1)));
    finish_block_depths(f, wr, out);
}

// block_depths at four samples a pixel, two pixels per eight-lane step (eight at once where none
// of their samples is empty).
__attribute__((target("avx2,popcnt"))) inline BlockDepths block_depths4_avx2(const float* d,
                                                                             int stride, int w,
                                                                             int h) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const __m256 ninf = _mm256_set1_ps(-kInf), pinf = _mm256_set1_ps(kInf);
    __m256 far = pinf, written = pinf;
    BlockDepths out{kInf, kInf, 0, w, h, -1, -1};
    const int n = w * 4;
    for (int y = 0; y < h; ++y, d += stride) {
        if (w == 16) {
            // A whole row: its least first. An empty sample is the least there is (-inf), so
            // where the least is not that, far and written take it as it is.
            __m256 v[8], least[4];
            for (int j = 0; j < 8; ++j)
                v[j] = _mm256_loadu_ps(d + 8 * j);
            for (int j = 0; j < 4; ++j)
                least[j] = _mm256_min_ps(v[j], v[j + 4]);
            least[0] =
                _mm256_min_ps(_mm256_min_ps(least[0], least[2]), _mm256_min_ps(least[1], least[3]));
            far = _mm256_min_ps(least[0], far);
            if (_mm256_movemask_ps(_mm256_cmp_ps(least[0], ninf, _CMP_EQ_OQ)) == 0) {
                written = _mm256_min_ps(least[0], written);
                continue;
            }
            // Else written takes the least of the others; the empty samples (a bit each, four
            // a pixel) are counted and their pixels marked.
            uint64_t empty = 0;
            for (int j = 0; j < 8; ++j) {
                const __m256 e = _mm256_cmp_ps(v[j], ninf, _CMP_EQ_OQ);
                written = _mm256_min_ps(_mm256_blendv_ps(v[j], pinf, e), written);
                empty |= static_cast<uint64_t>(_mm256_movemask_ps(e)) << (8 * j);
            }
            out.empty += __builtin_popcountll(empty);
            uint64_t pixels = empty | empty >> 1;  // bit 4 x: pixel x has an empty sample
            pixels = (pixels | pixels >> 2) & 0x1111111111111111ull;
            mark_empty_span(__builtin_ctzll(pixels) >> 2, (63 - __builtin_clzll(pixels)) >> 2, y,
                            out);
            continue;
        }
        uint32_t empty = 0;  // per pixel of the row
        // Eight floats (two pixels from float i on; v's upper half +inf past the row's end):
        // their least into far, that of the written ones into written, their empty samples
        // counted and their pixels marked.
        // (No lambdas here: they would not be built for AVX2.)
#define VITRELLE_TAKE8(v, i)                                                                     \
    do {                                                                                         \
        const __m256 e_ = _mm256_cmp_ps((v), ninf, _CMP_EQ_OQ);                                  \
        const int m_ = _mm256_movemask_ps(e_);                                                   \
        far = _mm256_min_ps((v), far);                                                           \
        written = _mm256_min_ps(_mm256_blendv_ps((v), pinf, e_), written);                       \
        out.empty += popcount4(m_ & 0xF) + popcount4(m_ >> 4);                                   \
        empty |= (static_cast<uint32_t>((m_ & 0xF) != 0) | static_cast<uint32_t>(m_ > 0xF) << 1) \
                 << ((i) >> 2);                                                                  \
    } while (false)
        int i = 0;
        for (; i + 32 <= n; i += 32) {
            const __m256 v0 = _mm256_loadu_ps(d + i), v1 = _mm256_loadu_ps(d + i + 8);
            const __m256 v2 = _mm256_loadu_ps(d + i + 16), v3 = _mm256_loadu_ps(d + i + 24);
            const __m256 e = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(v0, ninf, _CMP_EQ_OQ),
                                                       _mm256_cmp_ps(v1, ninf, _CMP_EQ_OQ)),
                                          _mm256_or_ps(_mm256_cmp_ps(v2, ninf, _CMP_EQ_OQ),
                                                       _mm256_cmp_ps(v3, ninf, _CMP_EQ_OQ)));
            if (_mm256_movemask_ps(e) == 0) {
                far = _mm256_min_ps(_mm256_min_ps(v0, v1), far);
                written = _mm256_min_ps(_mm256_min_ps(v0, v1), written);
                far = _mm256_min_ps(_mm256_min_ps(v2, v3), far);
                written = _mm256_min_ps(_mm256_min_ps(v2, v3), written);
                continue;
            }
            VITRELLE_TAKE8(v0, i);
            VITRELLE_TAKE8(v1, i + 8);
            VITRELLE_TAKE8(v2, i + 16);
            VITRELLE_TAKE8(v3, i + 24);
        }
        for (; i + 8 <= n; i += 8) {
            const __m256 v = _mm256_loadu_ps(d + i);
            VITRELLE_TAKE8(v, i);
        }
        if (i < n) {  // a last pixel alone
            const __m256 v = _mm256_insertf128_ps(pinf, _mm_loadu_ps(d + i), 0);
            VITRELLE_TAKE8(v, i);
        }
#undef VITRELLE_TAKE8
        mark_empty_row(empty, y, out);
    }
    finish_block_depths8(far, written, out);
    return out;
}

// block_depths at one sample a pixel: a row of at most sixteen pixels in two eight-lane steps.
// It reads sixteen floats of every row whatever w is (those past w count as +inf), so a row's
// sixteen must lie inside the buffer.
__attribute__((target("avx2,popcnt"))) inline BlockDepths block_depths1_avx2(const float* d,
                                                                             int stride, int w,
                                                                             int h) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const __m256 ninf = _mm256_set1_ps(-kInf), pinf = _mm256_set1_ps(kInf);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 keep0 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(w), lane));
    const __m256 keep1 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(w - 8), lane));
    __m256 far = pinf, written = pinf;
    BlockDepths out{kInf, kInf, 0, w, h, -1, -1};
    for (int y = 0; y < h; ++y, d += stride) {
        const __m256 v0 = _mm256_blendv_ps(pinf, _mm256_loadu_ps(d), keep0);
        const __m256 v1 = _mm256_blendv_ps(pinf, _mm256_loadu_ps(d + 8), keep1);
        // The row's least first: where it is not -inf, no pixel is empty.
        const __m256 least = _mm256_min_ps(v0, v1);
        far = _mm256_min_ps(least, far);
        if (_mm256_movemask_ps(_mm256_cmp_ps(least, ninf, _CMP_EQ_OQ)) == 0) {
            written = _mm256_min_ps(least, written);
            continue;
        }
        const __m256 e0 = _mm256_cmp_ps(v0, ninf, _CMP_EQ_OQ),
                     e1 = _mm256_cmp_ps(v1, ninf, _CMP_EQ_OQ);
        written = _mm256_min_ps(_mm256_blendv_ps(v0, pinf, e0), written);
        written = _mm256_min_ps(_mm256_blendv_ps(v1, pinf, e1), written);
        const uint32_t empty = static_cast<uint32_t>(_mm256_movemask_ps(e0)) |
                               static_cast<uint32_t>(_mm256_movemask_ps(e1)) << 8;
        out.empty += __builtin_popcount(empty);  // per pixel of the row
        mark_empty_row(empty, y, out);
    }
    finish_block_depths8(far, written, out);
    return out;
}
#endif

template <int S>
inline BlockDepths block_depths(const float* d, int stride, int w, int h) {
#if VITRELLE_SSE2
    return block_depths_sse2<S>(d, stride, w, h);
#else
    return block_depths_scalar<S>(d, stride, w, h);
#endif
}

// ---- Phong batch: fragments 0 .. count - 1 of a PhongBatch, colour into r, g, b ----

// Each fragment exactly as shade_fragment shades it (engine/material.cpp).
template <typename T>
void shade_phong_batch_scalar(const Scene& s, PhongBatch& batch) noexcept;
#if VITRELLE_SSE2
// Four fragments at a time (engine/simd_kernels.cpp). Lanes past count are padding: their
// slots are overwritten (up to seven past it, for the eight-lane form).
template <typename T>
void shade_phong_batch_sse2(const Scene& s, PhongBatch& batch) noexcept;
#endif

#if VITRELLE_AVX2
// Eight fragments at a time, run only where the processor has AVX2.
template <typename T>
void shade_phong_batch_avx2(const Scene& s, PhongBatch& batch) noexcept;
#endif

// (eight_lanes: the render may use the eight-lane kernels.)
template <typename T>
inline void shade_phong_batch(const Scene& s, PhongBatch& batch, bool eight_lanes) noexcept {
#if VITRELLE_AVX2
    if (eight_lanes) {
        shade_phong_batch_avx2<T>(s, batch);
        return;
    }
#endif
#if VITRELLE_SSE2
    (void)eight_lanes;
    shade_phong_batch_sse2<T>(s, batch);
#else
    (void)eight_lanes;
    shade_phong_batch_scalar<T>(s, batch);
#endif
}

// ---- Corners: a triangle's three points to screen corners (x, y x 256, z as given) ----

constexpr int64_t kGuardFixed = static_cast<int64_t>(kGuardBandPixels) * kSubpixel;

// Screen position x 256 of a mesh coordinate; false when it is not finite or too far away.
inline bool fixed_coordinate(float mesh, int center, int32_t& out) {
    if (!std::isfinite(mesh) || std::fabs(mesh) > static_cast<float>(kGuardBandPixels)) {
        return false;
    }
    int64_t v = std::llrint(static_cast<double>(mesh) * kSubpixel) +
                static_cast<int64_t>(center) * kSubpixel;
    if (v > kGuardFixed || v < -kGuardFixed) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// t's corners from points p[0 .. 2], centre (center_x, center_y) in pixels; false (t's
// corners then undefined) when a coordinate is not finite or a corner lies past the guard band.
inline bool screen_corners_scalar(const __Point3ds* const p[3], int center_x, int center_y,
                                  ScreenTri& t) {
    for (int k = 0; k < 3; ++k) {
        if (!fixed_coordinate(p[k]->x, center_x, t.x[k]) ||
            !fixed_coordinate(p[k]->y, center_y, t.y[k]) || !std::isfinite(p[k]->z)) {
            return false;
        }
        t.z[k] = p[k]->z;
    }
    return true;
}

#if VITRELLE_SSE2
// x, y and z of a point in three lanes. A mesh coordinate within the guard band scaled by 256
// is exact in a float, and rounding it to an integer is what llrint does with the same value
// in a double (both round as the processor's rounding mode says). A centre past twice the guard
// band puts every corner past it (a coordinate moves it by at most the band); below that, the
// sum fits in 32 bits.
constexpr int kLaneCenter = 2 * kGuardBandPixels;
static_assert(int64_t{kLaneCenter} * kSubpixel > 2 * kGuardFixed - 1 &&
                  int64_t{kLaneCenter} * kSubpixel + kGuardFixed < (int64_t{1} << 31),
              "a centre the lanes take moves corners within 32 bits");
inline bool screen_corners_sse2(const __Point3ds* const p[3], int center_x, int center_y,
                                ScreenTri& t) {
    if (center_x < -kLaneCenter || center_x > kLaneCenter || center_y < -kLaneCenter ||
        center_y > kLaneCenter) {
        return false;
    }
    // |x|, |y| within the band and z finite, compared as integers (no floating-point test
    // that could trap on a NaN): the bits of a float without its sign grow with its size, and
    // those of NaN lie above infinity's.
    auto bits = [](float f) {
        int32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    const __m128i size = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i above = _mm_setr_epi32(bits(static_cast<float>(kGuardBandPixels)) + 1,
                                         bits(static_cast<float>(kGuardBandPixels)) + 1,
                                         bits(std::numeric_limits<float>::infinity()), 0);
    const __m128 xy = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    const __m128 scale = _mm_set1_ps(kSubpixel);
    const __m128i center = _mm_setr_epi32(center_x * kSubpixel, center_y * kSubpixel, 0, 0);
    const __m128i high = _mm_set1_epi32(static_cast<int32_t>(kGuardFixed));
    const __m128i low = _mm_set1_epi32(static_cast<int32_t>(-kGuardFixed));
    for (int k = 0; k < 3; ++k) {
        // (The fourth float read is the point's flags: never looked at.)
        const __m128 v = _mm_loadu_ps(&p[k]->x);
        const __m128i inside = _mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(v), size), above);
        if ((_mm_movemask_ps(_mm_castsi128_ps(inside)) & 7) != 7) return false;
        const __m128i fixed =
            _mm_add_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_and_ps(v, xy), scale)), center);
        const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(fixed, high), _mm_cmplt_epi32(fixed, low));
        if ((_mm_movemask_ps(_mm_castsi128_ps(out)) & 3) != 0) return false;
        t.x[k] = _mm_cvtsi128_si32(fixed);
        t.y[k] = _mm_cvtsi128_si32(_mm_shuffle_epi32(fixed, 1));
        t.z[k] = p[k]->z;
    }
    return true;
}
#endif

inline bool screen_corners(const __Point3ds* const p[3], int center_x, int center_y, ScreenTri& t) {
#if VITRELLE_SSE2
    return screen_corners_sse2(p, center_x, center_y, t);
#else
    return screen_corners_scalar(p, center_x, center_y, t);
#endif
}

}  // namespace vitrelle

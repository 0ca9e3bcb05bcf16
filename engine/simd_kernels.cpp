// The SSE2 and AVX2 kernels: the Phong batch four or eight fragments at a time, bump map and
// glass included (engine/phong_lanes_p.h). Its scalar twin is shade_phong_batch_scalar
// (engine/material.cpp).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/kernels_p.h"

#if VITRELLE_SSE2

namespace vitrelle {

namespace four_lanes {

using F = __m128;
using I = __m128i;
constexpr int kWidth = 4;
inline F set1(float v) { return _mm_set1_ps(v); }
inline F zero() { return _mm_setzero_ps(); }
inline F add(F a, F b) { return _mm_add_ps(a, b); }
inline F sub(F a, F b) { return _mm_sub_ps(a, b); }
inline F mul(F a, F b) { return _mm_mul_ps(a, b); }
inline F div(F a, F b) { return _mm_div_ps(a, b); }
inline F sqrt_of(F a) { return _mm_sqrt_ps(a); }
// Operand order matters: when either lane is NaN the result is b's, so a NaN in a is replaced by
// the bound in b.
inline F least(F a, F b) { return _mm_min_ps(a, b); }
inline F both(F a, F b) { return _mm_and_ps(a, b); }
inline F either(F a, F b) { return _mm_or_ps(a, b); }
// The mask comes first: this keeps b's bits where a's are zero, so lanes where a is all ones
// become 0.
inline F clear(F a, F b) { return _mm_andnot_ps(a, b); }
// Comparisons give masks, all ones where true and all zeros where false, ready for both, either,
// clear and signs.
inline F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
inline F less(F a, F b) { return _mm_cmplt_ps(a, b); }
inline F at_least(F a, F b) { return _mm_cmpge_ps(a, b); }
// Packs the lanes' sign bits into an int, lane 0 in bit 0: a mask true in lanes 0 and 2 gives 5,
// and one true everywhere gives 15.
inline int signs(F a) { return _mm_movemask_ps(a); }
// Rounds towards zero, so 2.9 gives 2; NaN or a value outside int32_t gives INT32_MIN, which must
// not reach an index.
inline I truncate(F a) { return _mm_cvttps_epi32(a); }
inline F to_float(I a) { return _mm_cvtepi32_ps(a); }
inline F load(const float* p) { return _mm_loadu_ps(p); }
inline void store(float* p, F a) { _mm_storeu_ps(p, a); }
inline void store_ints(int32_t* p, I a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
// Reinterprets the integers without converting them: -1 becomes an all-ones mask, not -1.0f.
inline F bits_of(const int32_t* p) {
    return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
#include "engine/phong_lanes_p.h"

}  // namespace four_lanes

#if VITRELLE_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace eight_lanes {

using F = __m256;
using I = __m256i;
constexpr int kWidth = 8;
inline F set1(float v) { return _mm256_set1_ps(v); }
inline F zero() { return _mm256_setzero_ps(); }
inline F add(F a, F b) { return _mm256_add_ps(a, b); }
inline F sub(F a, F b) { return _mm256_sub_ps(a, b); }
inline F mul(F a, F b) { return _mm256_mul_ps(a, b); }
inline F div(F a, F b) { return _mm256_div_ps(a, b); }
inline F sqrt_of(F a) { return _mm256_sqrt_ps(a); }
inline F least(F a, F b) { return _mm256_min_ps(a, b); }
inline F both(F a, F b) { return _mm256_and_ps(a, b); }
inline F either(F a, F b) { return _mm256_or_ps(a, b); }
inline F clear(F a, F b) { return _mm256_andnot_ps(a, b); }
// (The quiet comparisons: the same lanes as the four-lane ones, NaN comparing false.)
inline F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline F less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline F at_least(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
// Eight bits here, so a mask true in every lane gives 255 rather than 15.
inline int signs(F a) { return _mm256_movemask_ps(a); }
inline I truncate(F a) { return _mm256_cvttps_epi32(a); }
inline F to_float(I a) { return _mm256_cvtepi32_ps(a); }
// Must stay an unaligned load: PhongBatch aligns its arrays to 16 bytes, while an aligned 256-bit
// load needs 32.
inline F load(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, F a) { _mm256_storeu_ps(p, a); }
inline void store_ints(int32_t* p, I a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a);
}
inline F bits_of(const int32_t* p) {
    return _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
#include "engine/phong_lanes_p.h"

}  // namespace eight_lanes
#pragma GCC pop_options
#endif

template <typename T>
void shade_phong_batch_sse2(const Scene& s, PhongBatch& f) noexcept {
    four_lanes::shade_batch<T>(s, f);
}
// The template's body is in this source file, so other files link against these instantiations;
// another channel type needs its own line.
template void shade_phong_batch_sse2<uint8_t>(const Scene&, PhongBatch&) noexcept;
template void shade_phong_batch_sse2<uint16_t>(const Scene&, PhongBatch&) noexcept;

#if VITRELLE_AVX2
// Callable only where the processor has AVX2. The arguments are references, so no 256-bit value
// crosses this boundary.
template <typename T>
void shade_phong_batch_avx2(const Scene& s, PhongBatch& f) noexcept {
    eight_lanes::shade_batch<T>(s, f);
}
template void shade_phong_batch_avx2<uint8_t>(const Scene&, PhongBatch&) noexcept;
template void shade_phong_batch_avx2<uint16_t>(const Scene&, PhongBatch&) noexcept;
#endif

}  // namespace vitrelle

#endif

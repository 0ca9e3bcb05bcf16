// The SSE2 kernels: the Phong batch four fragments at a time. Its scalar twin is
// shade_phong_batch_scalar (engine/material.cpp).
#include <cmath>

#include "engine/kernels_p.h"

#if VITRELLE_SSE2

namespace vitrelle {

namespace {

// Four fragments at once, each lane doing exactly the operations of shade_fragment in the
// same order (no fused multiply-adds on this target), so the results are the same bits.
struct Lanes {
    __m128 x, y, z;
};

inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128 dot4(Lanes a, Lanes b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
// normalize_or: v / |v|, or the fallback where |v|^2 is not above 1e-30 or not finite.
inline Lanes normalize4(Lanes v, Lanes fallback) {
    const __m128 len2 = dot4(v, v);
    const __m128 ok = _mm_and_ps(_mm_cmpgt_ps(len2, _mm_set1_ps(1e-30f)),
                                 _mm_cmplt_ps(len2, _mm_set1_ps(INFINITY)));
    const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(len2));
    return {select(ok, _mm_mul_ps(v.x, k), fallback.x), select(ok, _mm_mul_ps(v.y, k), fallback.y),
            select(ok, _mm_mul_ps(v.z, k), fallback.z)};
}
inline __m128 abs4(__m128 v) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
// clamp01, NaN passing through as it does there.
inline __m128 clamp4(__m128 v) {
    const __m128 r = select(_mm_cmpgt_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), v);
    return select(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_setzero_ps(), r);
}

}  // namespace

template <typename T>
void shade_phong_batch_sse2(const Scene& s, PhongBatch& f) noexcept {
    const MaterialModel& m = s.material;
    const int count = f.count;
    // Pad the last group of four with copies of the last fragment.
    for (int i = count; i % 4 != 0; ++i) {
        f.attrs[i] = f.attrs[count - 1];
        f.b0[i] = f.b0[count - 1];
        f.b1[i] = f.b1[count - 1];
        f.b2[i] = f.b2[count - 1];
        f.sx[i] = f.sx[count - 1];
        f.sy[i] = f.sy[count - 1];
    }
    const bool may_fix = s.light_count > 0 && s.light_count <= kFixedLights;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    // The render's constants, spread over the lanes once.
    struct LightLanes {
        __m128 position[3], rgb[3];
    } lights[kMaxLights];
    for (int l = 0; l < s.light_count; ++l) {
        for (int c = 0; c < 3; ++c) {
            lights[l].position[c] = _mm_set1_ps(s.lights[l].position[c]);
            lights[l].rgb[c] = _mm_set1_ps(s.lights[l].rgb[c]);
        }
    }
    const __m128 cutoff = _mm_set1_ps(m.spec_cutoff), power_scale = _mm_set1_ps(m.power_scale),
                 steps = _mm_set1_ps(static_cast<float>(kPowerSteps));
    const __m128 si = _mm_set1_ps(m.self_illum), keep = _mm_set1_ps(1.0f - m.self_illum);
    const __m128 strength = _mm_set1_ps(m.spec_strength);
    __m128 ambient[3], diffuse_colour[3], specular[3];
    for (int c = 0; c < 3; ++c) {
        ambient[c] = _mm_set1_ps(m.ambient[c] * kAmbientLight);
        diffuse_colour[c] = _mm_set1_ps(m.diffuse[c]);
        specular[c] = _mm_set1_ps(m.specular[c]);
    }
    const Lanes viewer{zero, zero, one};
    for (int i = 0; i < count; i += 4) {
        const TriAttrs* const* a = &f.attrs[i];
        const bool same = a[0] == a[1] && a[0] == a[2] && a[0] == a[3];
        auto gather = [&](auto get) -> __m128 {
            if (same) return _mm_set1_ps(get(*a[0]));
            return _mm_setr_ps(get(*a[0]), get(*a[1]), get(*a[2]), get(*a[3]));
        };
        const __m128 b0 = _mm_load_ps(&f.b0[i]), b1 = _mm_load_ps(&f.b1[i]),
                     b2 = _mm_load_ps(&f.b2[i]);
        auto interpolate4 = [&](auto get) {
            return _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(gather([&](const TriAttrs& t) { return get(t, 0); }), b0),
                           _mm_mul_ps(gather([&](const TriAttrs& t) { return get(t, 1); }), b1)),
                _mm_mul_ps(gather([&](const TriAttrs& t) { return get(t, 2); }), b2));
        };
        const Lanes sum{interpolate4([](const TriAttrs& t, int k) { return t.n[k].x; }),
                        interpolate4([](const TriAttrs& t, int k) { return t.n[k].y; }),
                        interpolate4([](const TriAttrs& t, int k) { return t.n[k].z; })};
        const Lanes face{gather([](const TriAttrs& t) { return t.face.x; }),
                         gather([](const TriAttrs& t) { return t.face.y; }),
                         gather([](const TriAttrs& t) { return t.face.z; })};
        Lanes n = normalize4(sum, face);
        if (s.bump.on) {
            alignas(16) float nx[4], ny[4], nz[4];
            _mm_store_ps(nx, n.x);
            _mm_store_ps(ny, n.y);
            _mm_store_ps(nz, n.z);
            for (int j = 0; j < 4; ++j) {
                const float b[3] = {f.b0[i + j], f.b1[i + j], f.b2[i + j]};
                const Vec3 bent = bump_normal(s, *a[j], b, Vec3{nx[j], ny[j], nz[j]});
                nx[j] = bent.x;
                ny[j] = bent.y;
                nz[j] = bent.z;
            }
            n = {_mm_load_ps(nx), _mm_load_ps(ny), _mm_load_ps(nz)};
        }

        // Lighting: each light's direction and half vector, fixed per triangle or per point.
        __m128 fixed = zero;
        if (may_fix) {
            fixed = _mm_castsi128_ps(_mm_setr_epi32(-a[0]->lights_fixed, -a[1]->lights_fixed,
                                                    -a[2]->lights_fixed, -a[3]->lights_fixed));
        }
        const bool all_fixed = _mm_movemask_ps(fixed) == 15;
        Lanes p{zero, zero, zero};
        if (!all_fixed) {
            p = {interpolate4([](const TriAttrs& t, int k) { return t.p[k].x; }),
                 interpolate4([](const TriAttrs& t, int k) { return t.p[k].y; }),
                 interpolate4([](const TriAttrs& t, int k) { return t.p[k].z; })};
        }
        Lanes diffuse{zero, zero, zero}, highlight_sum{zero, zero, zero};
        for (int l = 0; l < s.light_count; ++l) {
            const LightLanes& light = lights[l];
            Lanes to_light{zero, zero, zero}, half{zero, zero, zero};
            if (!all_fixed) {
                to_light = normalize4(
                    {_mm_sub_ps(light.position[0], p.x), _mm_sub_ps(light.position[1], p.y),
                     _mm_sub_ps(light.position[2], p.z)},
                    viewer);
                half = normalize4({_mm_add_ps(to_light.x, zero), _mm_add_ps(to_light.y, zero),
                                   _mm_add_ps(to_light.z, one)},
                                  viewer);
            }
            if (may_fix && _mm_movemask_ps(fixed) != 0) {
                const Lanes tf{gather([l](const TriAttrs& t) { return t.to_light[l].x; }),
                               gather([l](const TriAttrs& t) { return t.to_light[l].y; }),
                               gather([l](const TriAttrs& t) { return t.to_light[l].z; })};
                const Lanes hf{gather([l](const TriAttrs& t) { return t.half[l].x; }),
                               gather([l](const TriAttrs& t) { return t.half[l].y; }),
                               gather([l](const TriAttrs& t) { return t.half[l].z; })};
                to_light = {select(fixed, tf.x, to_light.x), select(fixed, tf.y, to_light.y),
                            select(fixed, tf.z, to_light.z)};
                half = {select(fixed, hf.x, half.x), select(fixed, hf.y, half.y),
                        select(fixed, hf.z, half.z)};
            }
            __m128 ndl = dot4(n, to_light);
            if (s.double_side) ndl = abs4(ndl);
            const __m128 lit_mask = _mm_cmpgt_ps(ndl, zero);
            if (_mm_movemask_ps(lit_mask) == 0) continue;
            const __m128 cr = light.rgb[0], cg = light.rgb[1], cb = light.rgb[2];
            diffuse.x = _mm_add_ps(diffuse.x, _mm_and_ps(lit_mask, _mm_mul_ps(cr, ndl)));
            diffuse.y = _mm_add_ps(diffuse.y, _mm_and_ps(lit_mask, _mm_mul_ps(cg, ndl)));
            diffuse.z = _mm_add_ps(diffuse.z, _mm_and_ps(lit_mask, _mm_mul_ps(cb, ndl)));
            __m128 ndh = dot4(n, half);
            if (s.double_side) ndh = abs4(ndh);
            const __m128 hl_mask = _mm_and_ps(lit_mask, _mm_cmpgt_ps(ndh, cutoff));
            const int hl_bits = _mm_movemask_ps(hl_mask);
            if (hl_bits == 0) continue;
            // highlight(): the power table, read linearly between steps.
            const __m128 t = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(ndh, cutoff), power_scale), steps);
            const __m128i index = _mm_cvttps_epi32(_mm_and_ps(hl_mask, t));
            const __m128 frac = _mm_sub_ps(t, _mm_cvtepi32_ps(index));
            alignas(16) int idx[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), index);
            const __m128 lo =
                _mm_setr_ps(m.power[idx[0]], m.power[idx[1]], m.power[idx[2]], m.power[idx[3]]);
            const __m128 hi = _mm_setr_ps(m.power[idx[0] + 1], m.power[idx[1] + 1],
                                          m.power[idx[2] + 1], m.power[idx[3] + 1]);
            const __m128 h =
                _mm_and_ps(hl_mask, _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), frac)));
            highlight_sum.x = _mm_add_ps(highlight_sum.x, _mm_and_ps(hl_mask, _mm_mul_ps(cr, h)));
            highlight_sum.y = _mm_add_ps(highlight_sum.y, _mm_and_ps(hl_mask, _mm_mul_ps(cg, h)));
            highlight_sum.z = _mm_add_ps(highlight_sum.z, _mm_and_ps(hl_mask, _mm_mul_ps(cb, h)));
        }
        // finish_lighting
        const __m128 lift[3] = {_mm_add_ps(_mm_mul_ps(diffuse.x, keep), si),
                                _mm_add_ps(_mm_mul_ps(diffuse.y, keep), si),
                                _mm_add_ps(_mm_mul_ps(diffuse.z, keep), si)};
        const __m128 sums[3] = {highlight_sum.x, highlight_sum.y, highlight_sum.z};
        __m128 lit[3], hl[3];
        for (int c = 0; c < 3; ++c) {
            lit[c] = _mm_add_ps(ambient[c], _mm_mul_ps(diffuse_colour[c], lift[c]));
            hl[c] = _mm_mul_ps(_mm_mul_ps(specular[c], sums[c]), strength);
        }
        if (s.glass.on || s.reflect.on) {
            alignas(16) float lr[4], lg[4], lb[4], nx[4], ny[4], nz[4];
            _mm_store_ps(lr, lit[0]);
            _mm_store_ps(lg, lit[1]);
            _mm_store_ps(lb, lit[2]);
            _mm_store_ps(nx, n.x);
            _mm_store_ps(ny, n.y);
            _mm_store_ps(nz, n.z);
            for (int j = 0; j < 4; ++j) {
                const Vec3 body =
                    glass_colour<T>(s, Vec3{lr[j], lg[j], lb[j]}, Vec3{nx[j], ny[j], nz[j]},
                                    f.sx[i + j], f.sy[i + j]);
                lr[j] = body.x;
                lg[j] = body.y;
                lb[j] = body.z;
            }
            lit[0] = _mm_load_ps(lr);
            lit[1] = _mm_load_ps(lg);
            lit[2] = _mm_load_ps(lb);
        }
        _mm_store_ps(&f.r[i], clamp4(_mm_add_ps(lit[0], hl[0])));
        _mm_store_ps(&f.g[i], clamp4(_mm_add_ps(lit[1], hl[1])));
        _mm_store_ps(&f.b[i], clamp4(_mm_add_ps(lit[2], hl[2])));
    }
}

template void shade_phong_batch_sse2<uint8_t>(const Scene&, PhongBatch&) noexcept;
template void shade_phong_batch_sse2<uint16_t>(const Scene&, PhongBatch&) noexcept;

}  // namespace vitrelle

#endif

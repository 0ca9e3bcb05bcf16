// The SSE2 kernels: the Phong batch four fragments at a time, bump map and glass included. Its
// scalar twin is shade_phong_batch_scalar (engine/material.cpp).
#include <algorithm>
#include <cmath>
#include <cstddef>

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

// floor_of: truncate, then one down where that went up (|t| < 2^31).
inline __m128 floor4(__m128 t) {
    const __m128 i = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
    return select(_mm_cmpgt_ps(i, t), _mm_sub_ps(i, _mm_set1_ps(1.0f)), i);
}
// wrap01: into [0, 1); 0 beyond 2^23 and for what is not a number.
inline __m128 wrap01_4(__m128 t) {
    const __m128 ok = _mm_cmplt_ps(abs4(t), _mm_set1_ps(8388608.0f));
    const __m128 v = _mm_and_ps(ok, t);
    __m128 r = _mm_sub_ps(v, floor4(v));
    r = _mm_andnot_ps(_mm_cmpge_ps(r, _mm_set1_ps(1.0f)), r);
    return _mm_and_ps(ok, r);
}
// wrap_pair: texels a, b around x on an axis of n texels, and the weight f of b.
inline void wrap_pair4(__m128 x, int n, int a[4], int b[4], __m128& f) {
    const __m128 fl = floor4(x);
    f = _mm_sub_ps(x, fl);
    alignas(16) int32_t ia[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ia), _mm_cvttps_epi32(fl));
    for (int j = 0; j < 4; ++j) {
        int v = ia[j];
        if (v < 0) v = n - 1;
        if (v > n - 1) v = n - 1;
        a[j] = v;
        b[j] = v + 1 == n ? 0 : v + 1;
    }
}

// bump_normal_in, four fragments: the slope read bilinearly at their (u, v) bends n.
Lanes bump4(const BumpField& f, const TriAttrs* const* a, __m128 b0, __m128 b1, __m128 b2,
            Lanes n) {
    auto gather = [&](auto get) { return _mm_setr_ps(get(*a[0]), get(*a[1]), get(*a[2]), get(*a[3])); };
    auto interpolate = [&](auto get) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, gather([&](const TriAttrs& t) { return get(t, 0); })),
                                     _mm_mul_ps(b1, gather([&](const TriAttrs& t) { return get(t, 1); }))),
                          _mm_mul_ps(b2, gather([&](const TriAttrs& t) { return get(t, 2); })));
    };
    const __m128 u = interpolate([](const TriAttrs& t, int k) { return t.u[k]; });
    const __m128 v = interpolate([](const TriAttrs& t, int k) { return t.v[k]; });
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 x = _mm_sub_ps(
        _mm_mul_ps(wrap01_4(_mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(f.scale_u)), _mm_set1_ps(f.offset_u))),
                   _mm_set1_ps(static_cast<float>(f.width))),
        half);
    const __m128 y = _mm_sub_ps(
        _mm_mul_ps(wrap01_4(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(f.scale_v)), _mm_set1_ps(f.offset_v))),
                   _mm_set1_ps(static_cast<float>(f.height))),
        half);
    int xa[4], xb[4], ya[4], yb[4];
    __m128 fx, fy;
    wrap_pair4(x, f.width, xa, xb, fx);
    wrap_pair4(y, f.height, ya, yb, fy);
    alignas(16) float t[8][4];  // s00, s01, s10, s11, each u then v slope
    for (int j = 0; j < 4; ++j) {
        const float* s00 = &f.slope[(static_cast<size_t>(ya[j]) * f.width + xa[j]) * 2];
        const float* s01 = &f.slope[(static_cast<size_t>(ya[j]) * f.width + xb[j]) * 2];
        const float* s10 = &f.slope[(static_cast<size_t>(yb[j]) * f.width + xa[j]) * 2];
        const float* s11 = &f.slope[(static_cast<size_t>(yb[j]) * f.width + xb[j]) * 2];
        for (int k = 0; k < 2; ++k) {
            t[k][j] = s00[k];
            t[2 + k][j] = s01[k];
            t[4 + k][j] = s10[k];
            t[6 + k][j] = s11[k];
        }
    }
    const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    __m128 g[2];
    for (int k = 0; k < 2; ++k) {
        const __m128 top = _mm_add_ps(_mm_mul_ps(_mm_load_ps(t[k]), gx), _mm_mul_ps(_mm_load_ps(t[2 + k]), fx));
        const __m128 bot = _mm_add_ps(_mm_mul_ps(_mm_load_ps(t[4 + k]), gx), _mm_mul_ps(_mm_load_ps(t[6 + k]), fx));
        g[k] = _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bot, fy));
    }
    const __m128 k = _mm_set1_ps(f.strength);
    const __m128 du0 = gather([](const TriAttrs& t) { return t.du[0]; }),
                 du1 = gather([](const TriAttrs& t) { return t.du[1]; }),
                 dv0 = gather([](const TriAttrs& t) { return t.dv[0]; }),
                 dv1 = gather([](const TriAttrs& t) { return t.dv[1]; });
    const Lanes bent{
        _mm_sub_ps(n.x, _mm_mul_ps(k, _mm_add_ps(_mm_mul_ps(g[0], du0), _mm_mul_ps(g[1], dv0)))),
        _mm_sub_ps(n.y, _mm_mul_ps(k, _mm_add_ps(_mm_mul_ps(g[0], du1), _mm_mul_ps(g[1], dv1)))),
        n.z};
    return normalize4(bent, n);
}

// frame_channel, four positions: the frame's channel c read bilinearly at (x, y), clamped to
// the frame (std::max and std::min as there: max(x, 0) is x < 0 ? 0 : x, min(v, w - 1) is
// w - 1 < v ? w - 1 : v).
template <typename T>
__m128 frame_channel4(const T* pixels, int width, int height, int stride, __m128 x, __m128 y,
                      int c) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    auto clamp_to = [&](__m128 v, int n) {
        v = select(_mm_cmplt_ps(v, zero), zero, v);
        const __m128 top = _mm_set1_ps(static_cast<float>(n - 1));
        return select(_mm_cmplt_ps(top, v), top, v);
    };
    x = clamp_to(_mm_sub_ps(x, half), width);
    y = clamp_to(_mm_sub_ps(y, half), height);
    const __m128i ix = _mm_cvttps_epi32(x), iy = _mm_cvttps_epi32(y);
    const __m128 fx = _mm_sub_ps(x, _mm_cvtepi32_ps(ix)), fy = _mm_sub_ps(y, _mm_cvtepi32_ps(iy));
    alignas(16) int32_t x0[4], y0[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), iy);
    alignas(16) float v[4][4];  // (x0, y0), (x1, y0), (x0, y1), (x1, y1) per lane
    for (int j = 0; j < 4; ++j) {
        const int x1 = std::min(x0[j] + 1, width - 1), y1 = std::min(y0[j] + 1, height - 1);
        const T* r0 = pixels + static_cast<ptrdiff_t>(y0[j]) * stride;
        const T* r1 = pixels + static_cast<ptrdiff_t>(y1) * stride;
        v[0][j] = static_cast<float>(r0[x0[j] * 4 + c]);
        v[1][j] = static_cast<float>(r0[x1 * 4 + c]);
        v[2][j] = static_cast<float>(r1[x0[j] * 4 + c]);
        v[3][j] = static_cast<float>(r1[x1 * 4 + c]);
    }
    const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    const __m128 top = _mm_add_ps(_mm_mul_ps(_mm_load_ps(v[0]), gx), _mm_mul_ps(_mm_load_ps(v[1]), fx));
    const __m128 bottom =
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(v[2]), gx), _mm_mul_ps(_mm_load_ps(v[3]), fx));
    return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy)),
                      _mm_set1_ps(1.0f / ChannelDepth<T>::max));
}

// refracted, four fragments at (sx, sy) under unit normals n: one shift per channel.
template <typename T>
Lanes refracted4(const Scene& s, __m128 sx, __m128 sy, Lanes n) {
    const __m128 zero = _mm_setzero_ps();
    if (s.src == nullptr) return {zero, zero, zero};
    const T* src = static_cast<const T*>(s.src);
    const __m128 shift = _mm_set1_ps(s.glass.shift);
    const __m128 dx = _mm_mul_ps(shift, n.x), dy = _mm_mul_ps(shift, n.y);
    const __m128 kr = _mm_set1_ps(1.0f - s.glass.spread), kb = _mm_set1_ps(1.0f + s.glass.spread);
    auto read = [&](__m128 x, __m128 y, int c) {
        return frame_channel4(src, s.width, s.height, s.stride, x, y, c);
    };
    return {read(_mm_add_ps(sx, _mm_mul_ps(kr, dx)), _mm_add_ps(sy, _mm_mul_ps(kr, dy)), 0),
            read(_mm_add_ps(sx, dx), _mm_add_ps(sy, dy), 1),
            read(_mm_add_ps(sx, _mm_mul_ps(kb, dx)), _mm_add_ps(sy, _mm_mul_ps(kb, dy)), 2)};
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
        if (s.bump.on) n = bump4(s.bump, a, b0, b1, b2, n);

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
        if (s.glass.on) {
            // glass_colour's first step: body = T refr + (1 - T) lit.
            const Lanes refr = refracted4<T>(s, _mm_load_ps(&f.sx[i]), _mm_load_ps(&f.sy[i]), n);
            const __m128 t = _mm_set1_ps(s.glass.transmission);
            const __m128 keep_lit = _mm_set1_ps(1.0f - s.glass.transmission);
            lit[0] = _mm_add_ps(_mm_mul_ps(refr.x, t), _mm_mul_ps(lit[0], keep_lit));
            lit[1] = _mm_add_ps(_mm_mul_ps(refr.y, t), _mm_mul_ps(lit[1], keep_lit));
            lit[2] = _mm_add_ps(_mm_mul_ps(refr.z, t), _mm_mul_ps(lit[2], keep_lit));
        }
        if (s.reflect.on) {
            alignas(16) float lr[4], lg[4], lb[4], nx[4], ny[4], nz[4];
            _mm_store_ps(lr, lit[0]);
            _mm_store_ps(lg, lit[1]);
            _mm_store_ps(lb, lit[2]);
            _mm_store_ps(nx, n.x);
            _mm_store_ps(ny, n.y);
            _mm_store_ps(nz, n.z);
            for (int j = 0; j < 4; ++j) {
                const Vec3 body =
                    with_reflection(s, Vec3{lr[j], lg[j], lb[j]}, Vec3{nx[j], ny[j], nz[j]});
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

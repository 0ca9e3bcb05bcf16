// The Phong batch a kernel's lanes at a time, bump map and glass included (private to
// engine/simd_kernels.cpp, which includes it once per kernel width, inside a namespace that
// defines the width's operations: F and I, its float and integer vectors, and kWidth, its
// lanes; set1, zero, add, sub, mul, div, sqrt_of, least, both, either, clear (~a & b), greater,
// less, at_least, signs, truncate, to_float, load, store, store_ints and bits_of). Each lane
// does exactly the operations of shade_fragment in the same order (no fused multiply-adds on
// this target), so the results are the same bits whatever the width. No include guard: each
// inclusion is a copy of its own.

struct Lanes {
    F x, y, z;
};

inline F select(F mask, F a, F b) {
    return either(both(mask, a), clear(mask, b));
}
inline F dot(Lanes a, Lanes b) {
    return add(add(mul(a.x, b.x), mul(a.y, b.y)), mul(a.z, b.z));
}
// normalize_or: v / |v|, or the fallback where |v|^2 is not above 1e-30 or not finite.
inline Lanes normalize(Lanes v, Lanes fallback) {
    const F len2 = dot(v, v);
    const F ok = both(greater(len2, set1(1e-30f)), less(len2, set1(INFINITY)));
    const F k = div(set1(1.0f), sqrt_of(len2));
    return {select(ok, mul(v.x, k), fallback.x), select(ok, mul(v.y, k), fallback.y),
            select(ok, mul(v.z, k), fallback.z)};
}
inline F magnitude(F v) {
    return clear(set1(-0.0f), v);
}
// clamp01, NaN passing through as it does there.
inline F clamp_unit(F v) {
    const F r = select(greater(v, set1(1.0f)), set1(1.0f), v);
    return select(less(v, zero()), zero(), r);
}

// floor_of: truncate, then one down where that went up (|t| < 2^31).
inline F floor_lanes(F t) {
    const F i = to_float(truncate(t));
    return select(greater(i, t), sub(i, set1(1.0f)), i);
}
// wrap01: into [0, 1); 0 beyond 2^23 and for what is not a number.
inline F wrap_unit(F t) {
    const F ok = less(magnitude(t), set1(8388608.0f));
    const F v = both(ok, t);
    F r = sub(v, floor_lanes(v));
    r = clear(at_least(r, set1(1.0f)), r);
    return both(ok, r);
}
// wrap_pair: texels a, b around x on an axis of n texels, and the weight f of b.
inline void wrap_pair(F x, int n, int a[kWidth], int b[kWidth], F& f) {
    const F fl = floor_lanes(x);
    f = sub(x, fl);
    alignas(32) int32_t ia[kWidth];
    store_ints(ia, truncate(fl));
    for (int j = 0; j < kWidth; ++j) {
        int v = ia[j];
        if (v < 0) v = n - 1;
        if (v > n - 1) v = n - 1;
        a[j] = v;
        b[j] = v + 1 == n ? 0 : v + 1;
    }
}

// A value of each lane's attributes.
template <typename Get>
inline F gather(const TriAttrs* const* a, Get get) {
    alignas(32) float v[kWidth];
    for (int j = 0; j < kWidth; ++j)
        v[j] = get(*a[j]);
    return load(v);
}

// bump_normal_in: the slope read bilinearly at the fragments' (u, v) bends n.
inline Lanes bump(const BumpField& f, const TriAttrs* const* a, F b0, F b1, F b2, Lanes n) {
    auto interpolate = [&](auto get) {
        return add(add(mul(b0, gather(a, [&](const TriAttrs& t) { return get(t, 0); })),
                       mul(b1, gather(a, [&](const TriAttrs& t) { return get(t, 1); }))),
                   mul(b2, gather(a, [&](const TriAttrs& t) { return get(t, 2); })));
    };
    const F u = interpolate([](const TriAttrs& t, int k) { return t.u[k]; });
    const F v = interpolate([](const TriAttrs& t, int k) { return t.v[k]; });
    const F half = set1(0.5f), one = set1(1.0f);
    const F x = sub(mul(wrap_unit(add(mul(u, set1(f.scale_u)), set1(f.offset_u))),
                        set1(static_cast<float>(f.width))),
                    half);
    const F y = sub(mul(wrap_unit(add(mul(v, set1(f.scale_v)), set1(f.offset_v))),
                        set1(static_cast<float>(f.height))),
                    half);
    int xa[kWidth], xb[kWidth], ya[kWidth], yb[kWidth];
    F fx, fy;
    wrap_pair(x, f.width, xa, xb, fx);
    wrap_pair(y, f.height, ya, yb, fy);
    alignas(32) float t[8][kWidth];  // s00, s01, s10, s11, each u then v slope
    for (int j = 0; j < kWidth; ++j) {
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
    const F gx = sub(one, fx), gy = sub(one, fy);
    F g[2];
    for (int k = 0; k < 2; ++k) {
        const F top = add(mul(load(t[k]), gx), mul(load(t[2 + k]), fx));
        const F bot = add(mul(load(t[4 + k]), gx), mul(load(t[6 + k]), fx));
        g[k] = add(mul(top, gy), mul(bot, fy));
    }
    const F k = set1(f.strength);
    const F du0 = gather(a, [](const TriAttrs& t) { return t.du[0]; }),
            du1 = gather(a, [](const TriAttrs& t) { return t.du[1]; }),
            dv0 = gather(a, [](const TriAttrs& t) { return t.dv[0]; }),
            dv1 = gather(a, [](const TriAttrs& t) { return t.dv[1]; });
    const Lanes bent{sub(n.x, mul(k, add(mul(g[0], du0), mul(g[1], dv0)))),
                     sub(n.y, mul(k, add(mul(g[0], du1), mul(g[1], dv1)))), n.z};
    return normalize(bent, n);
}

// frame_channel: the frame's channel c read bilinearly at (x, y), clamped to the frame
// (std::max and std::min as there: max(x, 0) is x < 0 ? 0 : x, min(v, w - 1) is
// w - 1 < v ? w - 1 : v).
template <typename T>
F frame_channel(const T* pixels, int width, int height, int stride, F x, F y, int c) {
    const F one = set1(1.0f), half = set1(0.5f);
    auto clamp_to = [&](F v, int n) {
        v = select(less(v, zero()), zero(), v);
        const F top = set1(static_cast<float>(n - 1));
        return select(less(top, v), top, v);
    };
    x = clamp_to(sub(x, half), width);
    y = clamp_to(sub(y, half), height);
    const I ix = truncate(x), iy = truncate(y);
    const F fx = sub(x, to_float(ix)), fy = sub(y, to_float(iy));
    alignas(32) int32_t x0[kWidth], y0[kWidth];
    store_ints(x0, ix);
    store_ints(y0, iy);
    alignas(32) float v[4][kWidth];  // (x0, y0), (x1, y0), (x0, y1), (x1, y1) per lane
    for (int j = 0; j < kWidth; ++j) {
        const int x1 = std::min(x0[j] + 1, width - 1), y1 = std::min(y0[j] + 1, height - 1);
        const T* r0 = pixels + static_cast<ptrdiff_t>(y0[j]) * stride;
        const T* r1 = pixels + static_cast<ptrdiff_t>(y1) * stride;
        v[0][j] = static_cast<float>(r0[x0[j] * 4 + c]);
        v[1][j] = static_cast<float>(r0[x1 * 4 + c]);
        v[2][j] = static_cast<float>(r1[x0[j] * 4 + c]);
        v[3][j] = static_cast<float>(r1[x1 * 4 + c]);
    }
    const F gx = sub(one, fx), gy = sub(one, fy);
    const F top = add(mul(load(v[0]), gx), mul(load(v[1]), fx));
    const F bottom = add(mul(load(v[2]), gx), mul(load(v[3]), fx));
    return mul(add(mul(top, gy), mul(bottom, fy)), set1(1.0f / ChannelDepth<T>::max));
}

// refracted: the fragments at (sx, sy) under unit normals n, one shift per channel.
template <typename T>
Lanes refracted(const Scene& s, F sx, F sy, Lanes n) {
    if (s.src == nullptr) return {zero(), zero(), zero()};
    const T* src = static_cast<const T*>(s.src);
    const F shift = set1(s.glass.shift);
    const F dx = mul(shift, n.x), dy = mul(shift, n.y);
    const F kr = set1(1.0f - s.glass.spread), kb = set1(1.0f + s.glass.spread);
    auto read = [&](F x, F y, int c) {
        return frame_channel(src, s.width, s.height, s.stride, x, y, c);
    };
    return {read(add(sx, mul(kr, dx)), add(sy, mul(kr, dy)), 0), read(add(sx, dx), add(sy, dy), 1),
            read(add(sx, mul(kb, dx)), add(sy, mul(kb, dy)), 2)};
}

// The batch, kWidth fragments at a time (the last group padded with copies of the last
// fragment: their slots are overwritten).
template <typename T>
void shade_batch(const Scene& s, PhongBatch& f) noexcept {
    const MaterialModel& m = s.material;
    const int count = f.count;
    for (int i = count; i % kWidth != 0; ++i) {
        f.attrs[i] = f.attrs[count - 1];
        f.b0[i] = f.b0[count - 1];
        f.b1[i] = f.b1[count - 1];
        f.b2[i] = f.b2[count - 1];
        f.sx[i] = f.sx[count - 1];
        f.sy[i] = f.sy[count - 1];
    }
    constexpr int kAll = (1 << kWidth) - 1;
    const bool may_fix = s.light_count > 0 && s.light_count <= kFixedLights;
    const F one = set1(1.0f);
    // The render's constants, spread over the lanes once.
    struct LightLanes {
        F position[3], rgb[3];
    } lights[kMaxLights];
    for (int l = 0; l < s.light_count; ++l) {
        for (int c = 0; c < 3; ++c) {
            lights[l].position[c] = set1(s.lights[l].position[c]);
            lights[l].rgb[c] = set1(s.lights[l].rgb[c]);
        }
    }
    const F cutoff = set1(m.spec_cutoff), power_scale = set1(m.power_scale),
            steps = set1(static_cast<float>(kPowerSteps));
    const F si = set1(m.self_illum), keep = set1(1.0f - m.self_illum);
    const F strength = set1(m.spec_strength);
    F ambient[3], diffuse_colour[3], specular[3];
    for (int c = 0; c < 3; ++c) {
        ambient[c] = set1(m.ambient[c] * kAmbientLight);
        diffuse_colour[c] = set1(m.diffuse[c]);
        specular[c] = set1(m.specular[c]);
    }
    const Lanes viewer{zero(), zero(), one};
    for (int i = 0; i < count; i += kWidth) {
        const TriAttrs* const* a = &f.attrs[i];
        bool same = true;
        for (int j = 1; j < kWidth; ++j)
            same &= a[j] == a[0];
        auto value = [&](auto get) -> F {
            if (same) return set1(get(*a[0]));
            return gather(a, get);
        };
        const F b0 = load(&f.b0[i]), b1 = load(&f.b1[i]), b2 = load(&f.b2[i]);
        auto interpolate = [&](auto get) {
            return add(add(mul(value([&](const TriAttrs& t) { return get(t, 0); }), b0),
                           mul(value([&](const TriAttrs& t) { return get(t, 1); }), b1)),
                       mul(value([&](const TriAttrs& t) { return get(t, 2); }), b2));
        };
        const Lanes sum{interpolate([](const TriAttrs& t, int k) { return t.n[k].x; }),
                        interpolate([](const TriAttrs& t, int k) { return t.n[k].y; }),
                        interpolate([](const TriAttrs& t, int k) { return t.n[k].z; })};
        const Lanes face{value([](const TriAttrs& t) { return t.face.x; }),
                         value([](const TriAttrs& t) { return t.face.y; }),
                         value([](const TriAttrs& t) { return t.face.z; })};
        Lanes n = normalize(sum, face);
        if (s.bump.on) n = bump(s.bump, a, b0, b1, b2, n);

        // Lighting: each light's direction and half vector, fixed per triangle or per point.
        F fixed = zero();
        if (may_fix) {
            alignas(32) int32_t lanes[kWidth];
            for (int j = 0; j < kWidth; ++j)
                lanes[j] = -a[j]->lights_fixed;
            fixed = bits_of(lanes);
        }
        const bool all_fixed = signs(fixed) == kAll;
        Lanes p{zero(), zero(), zero()};
        if (!all_fixed) {
            p = {interpolate([](const TriAttrs& t, int k) { return t.p[k].x; }),
                 interpolate([](const TriAttrs& t, int k) { return t.p[k].y; }),
                 interpolate([](const TriAttrs& t, int k) { return t.p[k].z; })};
        }
        Lanes diffuse{zero(), zero(), zero()}, highlight_sum{zero(), zero(), zero()};
        for (int l = 0; l < s.light_count; ++l) {
            const LightLanes& light = lights[l];
            Lanes to_light{zero(), zero(), zero()}, half{zero(), zero(), zero()};
            if (!all_fixed) {
                to_light = normalize({sub(light.position[0], p.x), sub(light.position[1], p.y),
                                      sub(light.position[2], p.z)},
                                     viewer);
                half = normalize(
                    {add(to_light.x, zero()), add(to_light.y, zero()), add(to_light.z, one)},
                    viewer);
            }
            if (may_fix && signs(fixed) != 0) {
                const Lanes tf{value([l](const TriAttrs& t) { return t.to_light[l].x; }),
                               value([l](const TriAttrs& t) { return t.to_light[l].y; }),
                               value([l](const TriAttrs& t) { return t.to_light[l].z; })};
                const Lanes hf{value([l](const TriAttrs& t) { return t.half[l].x; }),
                               value([l](const TriAttrs& t) { return t.half[l].y; }),
                               value([l](const TriAttrs& t) { return t.half[l].z; })};
                to_light = {select(fixed, tf.x, to_light.x), select(fixed, tf.y, to_light.y),
                            select(fixed, tf.z, to_light.z)};
                half = {select(fixed, hf.x, half.x), select(fixed, hf.y, half.y),
                        select(fixed, hf.z, half.z)};
            }
            F ndl = dot(n, to_light);
            if (s.double_side) ndl = magnitude(ndl);
            const F lit_mask = greater(ndl, zero());
            if (signs(lit_mask) == 0) continue;
            const F cr = light.rgb[0], cg = light.rgb[1], cb = light.rgb[2];
            diffuse.x = add(diffuse.x, both(lit_mask, mul(cr, ndl)));
            diffuse.y = add(diffuse.y, both(lit_mask, mul(cg, ndl)));
            diffuse.z = add(diffuse.z, both(lit_mask, mul(cb, ndl)));
            F ndh = dot(n, half);
            if (s.double_side) ndh = magnitude(ndh);
            const F hl_mask = both(lit_mask, greater(ndh, cutoff));
            if (signs(hl_mask) == 0) continue;
            // highlight(): the power table, read linearly between steps.
            const F t = least(mul(sub(ndh, cutoff), power_scale), steps);
            const I index = truncate(both(hl_mask, t));
            const F frac = sub(t, to_float(index));
            alignas(32) int32_t idx[kWidth];
            store_ints(idx, index);
            alignas(32) float lo_v[kWidth], hi_v[kWidth];
            for (int j = 0; j < kWidth; ++j) {
                lo_v[j] = m.power[idx[j]];
                hi_v[j] = m.power[idx[j] + 1];
            }
            const F lo = load(lo_v), hi = load(hi_v);
            const F h = both(hl_mask, add(lo, mul(sub(hi, lo), frac)));
            highlight_sum.x = add(highlight_sum.x, both(hl_mask, mul(cr, h)));
            highlight_sum.y = add(highlight_sum.y, both(hl_mask, mul(cg, h)));
            highlight_sum.z = add(highlight_sum.z, both(hl_mask, mul(cb, h)));
        }
        // finish_lighting
        const F lift[3] = {add(mul(diffuse.x, keep), si), add(mul(diffuse.y, keep), si),
                           add(mul(diffuse.z, keep), si)};
        const F sums[3] = {highlight_sum.x, highlight_sum.y, highlight_sum.z};
        F lit[3], hl[3];
        for (int c = 0; c < 3; ++c) {
            lit[c] = add(ambient[c], mul(diffuse_colour[c], lift[c]));
            hl[c] = mul(mul(specular[c], sums[c]), strength);
        }
        if (s.glass.on) {
            // glass_colour's first step: body = T refr + (1 - T) lit.
            const Lanes refr = refracted<T>(s, load(&f.sx[i]), load(&f.sy[i]), n);
            const F t = set1(s.glass.transmission);
            const F keep_lit = set1(1.0f - s.glass.transmission);
            lit[0] = add(mul(refr.x, t), mul(lit[0], keep_lit));
            lit[1] = add(mul(refr.y, t), mul(lit[1], keep_lit));
            lit[2] = add(mul(refr.z, t), mul(lit[2], keep_lit));
        }
        if (s.reflect.on) {
            alignas(32) float lr[kWidth], lg[kWidth], lb[kWidth], nx[kWidth], ny[kWidth],
                nz[kWidth];
            store(lr, lit[0]);
            store(lg, lit[1]);
            store(lb, lit[2]);
            store(nx, n.x);
            store(ny, n.y);
            store(nz, n.z);
            for (int j = 0; j < kWidth; ++j) {
                const Vec3 body =
                    with_reflection(s, Vec3{lr[j], lg[j], lb[j]}, Vec3{nx[j], ny[j], nz[j]});
                lr[j] = body.x;
                lg[j] = body.y;
                lb[j] = body.z;
            }
            lit[0] = load(lr);
            lit[1] = load(lg);
            lit[2] = load(lb);
        }
        store(&f.r[i], clamp_unit(add(lit[0], hl[0])));
        store(&f.g[i], clamp_unit(add(lit[1], hl[1])));
        store(&f.b[i], clamp_unit(add(lit[2], hl[2])));
    }
}

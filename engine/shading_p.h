// The material model: what one fragment of a triangle looks like (private to the engine).
// The formulas are written out in engine/vitrelle.h; the code below follows them step by step.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/scene_p.h"

namespace vitrelle {

struct Vec3 {
    float x, y, z;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline Vec3 mul(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 normalize_or(Vec3 v, Vec3 fallback) {
    float len2 = dot(v, v);
    if (!(len2 > 1e-30f) || !std::isfinite(len2)) return fallback;
    return v * (1.0f / std::sqrt(len2));
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}
inline float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
inline bool finite3(float a, float b, float c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}
inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

constexpr Vec3 kViewer{0.0f, 0.0f, 1.0f};
// Level of the ambient light that the material's ambient colour reflects.
constexpr float kAmbientLight = 0.08f;

// Channel depth: 8-bit 0..255 or 16-bit 0..32768. The one definition of both maxima.
template <typename T>
struct ChannelDepth;
template <>
struct ChannelDepth<uint8_t> {
    static constexpr float max = 255.0f;
};
template <>
struct ChannelDepth<uint16_t> {
    static constexpr float max = 32768.0f;
};

// Lights whose direction a small triangle takes once (the plug-ins pass one or two).
constexpr int kFixedLights = 2;

// What the modes other than Phong need besides TriAttrs.
struct TriExtras {
    Vec3 centroid;
    Vec3 corner_lit[3], corner_spec[3];  // "Patches": lit colour and highlight per corner
    Vec3 mid[3];                         // "Bezier": mid-edge normals of edges 0-1, 1-2, 2-0
};

// What the shading of one triangle needs, gathered once per tile that shows it. Kept small:
// a tile gathers thousands.
struct TriAttrs {
    Vec3 p[3];           // corner positions, mesh coordinates
    Vec3 n[3];           // corner normals turned towards the viewer, not unit length
    Vec3 face;           // unit face normal towards the viewer (the viewer's axis in Phong)
    float u[3], v[3];    // texture coordinates (with a bump map)
    float du[2], dv[2];  // unit screen directions in which u and v grow (0 when undefined)
    // A triangle within 1/30 of its distance to every light (and with at most kFixedLights
    // lights) takes each light direction and half vector once, at its centre: the angle
    // changes by under 2 degrees across it.
    bool lights_fixed;
    Vec3 to_light[kFixedLights], half[kFixedLights];
    const TriExtras* x;  // null in Phong
};

// Fills a (and *x when not null) for input triangle `triangle`, as the tile with pixel bounds
// tile = {x0, y0, x1, y1} (inclusive) shows it.
void triangle_attrs(const Scene& scene, uint32_t triangle, const int tile[4], TriAttrs& a,
                    TriExtras* x) noexcept;

// Diffuse-lit colour and the highlights of all lights at point p with unit normal n.
struct Lighting {
    Vec3 lit;
    Vec3 highlight_sum;
};
Lighting light_point(const Scene& scene, Vec3 n, Vec3 p) noexcept;

// Straight colour (0..1) and opacity of one fragment.
struct Shade {
    Vec3 rgb;
    float alpha;
};

inline Vec3 interpolate(const Vec3 v[3], const float b[3]) {
    return v[0] * b[0] + v[1] * b[1] + v[2] * b[2];
}
inline Vec3 clamp_rgb(Vec3 c) {
    return {clamp01(c.x), clamp01(c.y), clamp01(c.z)};
}

// x^exponent for x in (spec_cutoff, 1], from the material's table.
inline float highlight(const MaterialModel& m, float x) {
    const float t = std::min((x - m.spec_cutoff) * m.power_scale, static_cast<float>(kPowerSteps));
    const int i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    return m.power[i] + (m.power[i + 1] - m.power[i]) * f;
}

// One light's share: diffuse n.l and highlight (n.h)^e, as colour sums.
inline void add_light(const Scene& s, const LightModel& l, Vec3 n, Vec3 to_light, Vec3 half,
                      Vec3& diffuse, Vec3& highlight_sum) {
    float ndl = dot(n, to_light);
    if (s.double_side) ndl = std::fabs(ndl);
    if (ndl <= 0.0f) return;
    const Vec3 rgb{l.rgb[0], l.rgb[1], l.rgb[2]};
    diffuse = diffuse + rgb * ndl;
    float ndh = dot(n, half);
    if (s.double_side) ndh = std::fabs(ndh);
    if (ndh > s.material.spec_cutoff)
        highlight_sum = highlight_sum + rgb * highlight(s.material, ndh);
}

inline Vec3 light_direction(const LightModel& l, Vec3 p) {
    return normalize_or(Vec3{l.position[0] - p.x, l.position[1] - p.y, l.position[2] - p.z},
                        kViewer);
}

inline Lighting finish_lighting(const Scene& s, Vec3 diffuse, Vec3 highlight_sum) {
    const MaterialModel& m = s.material;
    const Vec3 ambient{m.ambient[0], m.ambient[1], m.ambient[2]};
    const Vec3 diff{m.diffuse[0], m.diffuse[1], m.diffuse[2]};
    const Vec3 lift =
        diffuse * (1.0f - m.self_illum) + Vec3{m.self_illum, m.self_illum, m.self_illum};
    Lighting out;
    out.lit = ambient * kAmbientLight + mul(diff, lift);
    out.highlight_sum =
        mul(Vec3{m.specular[0], m.specular[1], m.specular[2]}, highlight_sum) * m.spec_strength;
    return out;
}

// Lighting of a fragment of triangle a at barycentric weights b with unit normal n, using
// the triangle's fixed light directions when it has them.
inline Lighting light_fragment(const Scene& s, const TriAttrs& a, Vec3 n, const float b[3]) {
    if (!a.lights_fixed) return light_point(s, n, interpolate(a.p, b));
    Vec3 diffuse{0, 0, 0}, highlight_sum{0, 0, 0};
    for (int i = 0; i < s.light_count; ++i) {
        add_light(s, s.lights[i], n, a.to_light[i], a.half[i], diffuse, highlight_sum);
    }
    return finish_lighting(s, diffuse, highlight_sum);
}

// Out of line, for what the common case does not need.
Vec3 bump_normal(const Scene& s, const TriAttrs& a, const float b[3], Vec3 n) noexcept;
Vec3 bezier_normal(const TriAttrs& a, const float b[3]) noexcept;
// The lit colour seen through the glass and with the reflection map, before highlights.
template <typename T>
Vec3 glass_colour(const Scene& s, Vec3 lit, Vec3 n, float sx, float sy) noexcept;
// Its last step: c with the reflection map's colour at n mixed in (c itself when there is no
// reflection map).
Vec3 with_reflection(const Scene& s, Vec3 c, Vec3 n) noexcept;
// Every mode but Phong and Bezier.
template <typename T>
Shade shade_other(const Scene& s, const TriAttrs& a, float sx, float sy, const float b[3]) noexcept;

// Straight colour and opacity of one fragment. sx, sy: screen position in pixels (pixel
// centres at +0.5); b: barycentric weights of corners 0, 1, 2.
template <typename T>
inline Shade shade_fragment(const Scene& s, const TriAttrs& a, float sx, float sy,
                            const float b[3]) noexcept {
    if (s.shading != Shading::phong && s.shading != Shading::bezier) {
        return shade_other<T>(s, a, sx, sy, b);
    }
    Vec3 n = s.shading == Shading::bezier ? bezier_normal(a, b)
                                          : normalize_or(interpolate(a.n, b), a.face);
    if (s.bump.on) n = bump_normal(s, a, b, n);
    const Lighting l = light_fragment(s, a, n, b);
    const Vec3 body = s.glass.on || s.reflect.on ? glass_colour<T>(s, l.lit, n, sx, sy) : l.lit;
    return {clamp_rgb(body + l.highlight_sum), s.material.opacity};
}

// Phong fragments of one tile row, gathered so that they are shaded several at a time
// (structure of arrays). Every fragment comes out exactly as shade_fragment makes it: the
// batch only does the same arithmetic for four fragments at once.
constexpr int kPhongBatch = kTileSize * 4 + 8;  // a row of 4-sample pixels, and lane padding
struct PhongBatch {
    int count = 0;
    const TriAttrs* attrs[kPhongBatch];
    alignas(16) float b0[kPhongBatch], b1[kPhongBatch], b2[kPhongBatch];
    alignas(16) float sx[kPhongBatch], sy[kPhongBatch];
    alignas(16) float r[kPhongBatch], g[kPhongBatch], b[kPhongBatch];  // results, 0..1
};

// The batch is shaded by shade_phong_batch (engine/kernels_p.h).

// Colour of the line modes: "Line" unlit, "Wire" lit flat.
Shade shade_line(const Scene& scene, const TriAttrs& a) noexcept;

}  // namespace vitrelle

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
inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

constexpr Vec3 kViewer{0.0f, 0.0f, 1.0f};
// Level of the ambient light that the material's ambient colour reflects.
constexpr float kAmbientLight = 0.08f;

// Channel depth: 8-bit 0..255 or 16-bit 0..32768.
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

// What the shading of one triangle needs, gathered once per tile that shows it.
struct TriAttrs {
    Vec3 p[3];         // corner positions, mesh coordinates
    Vec3 n[3];         // corner normals turned towards the viewer, not unit length
    float u[3], v[3];  // texture coordinates
    Vec3 face;         // unit face normal towards the viewer
    Vec3 centroid;
    float du[2], dv[2];  // unit screen directions in which u and v grow (0 when undefined)
    Vec3 corner_lit[3], corner_spec[3];  // "Patches": lit colour and highlight per corner
    Vec3 mid[3];                         // "Bezier": mid-edge normals of edges 0-1, 1-2, 2-0
    // A triangle far smaller than its distance to the lights takes each light direction and
    // half vector once, at its centre: within 1/30 of the distance the angle changes by
    // under 2 degrees across it.
    bool lights_fixed;
    Vec3 to_light[kMaxLights], half[kMaxLights];
};

void triangle_attrs(const Scene& scene, uint32_t triangle, TriAttrs& a) noexcept;

// Diffuse-lit colour and the highlights of all lights at point p with unit normal n.
struct Lighting {
    Vec3 lit;
    Vec3 spec;
};
Lighting light_point(const Scene& scene, Vec3 n, Vec3 p) noexcept;
// The same for a fragment of triangle a, using its fixed light directions when it has them.
Lighting light_fragment(const Scene& scene, const TriAttrs& a, Vec3 n, Vec3 p) noexcept;

// Straight colour (0..1) and opacity of one fragment. sx, sy: screen position in pixels
// (pixel centres at +0.5); b: barycentric weights of corners 0, 1, 2.
struct Shade {
    Vec3 rgb;
    float alpha;
};

template <typename T>
Shade shade_fragment(const Scene& scene, const TriAttrs& a, float sx, float sy,
                     const float b[3]) noexcept;

// Colour of the line modes: "Line" unlit, "Wire" lit flat.
Shade shade_line(const Scene& scene, const TriAttrs& a) noexcept;

}  // namespace vitrelle

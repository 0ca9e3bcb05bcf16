// Scalar shading: the material model of engine/vitrelle.h, fragment by fragment, and the
// scalar twin of the Phong batch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernels_p.h"

namespace vitrelle {
namespace {

// floor for |t| < 2^31, without a library call.
inline float floor_of(float t) {
    // The cast truncates toward zero, so a negative t with a fraction lands one too high: -0.25
    // gives 0, which is above t, and the result becomes -1. A whole value such as -2 stays as it
    // is.
    const float i = static_cast<float>(static_cast<int>(t));
    return i > t ? i - 1.0f : i;
}

// Texel columns (or rows) a, b around continuous position x of a wrapping axis of n texels,
// x in [-0.5, n - 0.5), and the weight f of b.
inline void wrap_pair(float x, int n, int& a, int& b, float& f) {
    // For n = 4, x = -0.5 has floor -1 and f = 0.5. Column -1 wraps to 3 and b becomes 0, so the
    // read is half the last texel and half the first. The weight is taken before a is wrapped, so
    // wrapping can't disturb it.
    const float fl = floor_of(x);
    f = x - fl;
    a = static_cast<int>(fl);
    if (a < 0) a = n - 1;
    if (a > n - 1) a = n - 1;
    b = a + 1 == n ? 0 : a + 1;
}

// Wraps a texture coordinate into [0, 1). Beyond 2^23 a float has no fraction left (and a
// value that is not a number gives 0).
inline float wrap01(float t) {
    // The test is negated because a NaN fails every comparison and so takes this return too. It
    // also keeps floor_of within the range its int cast can hold.
    if (!(std::fabs(t) < 8388608.0f)) return 0.0f;
    t -= floor_of(t);
    // A tiny negative such as -1e-9 has floor -1, and adding 1 rounds to exactly 1.0f. That is
    // outside the promised range, so it becomes 0.
    return t >= 1.0f ? 0.0f : t;
}

// Bilinear read of one channel of an engine frame (pixel centres at +0.5, clamped to the edge).
template <typename T>
inline float frame_channel(const T* pixels, int width, int height, int stride, float x, float y,
                           int channel) {
    x -= 0.5f;
    y -= 0.5f;
    // Clamping comes before the casts below, so x and y are not negative there and truncation
    // equals floor. On the last column x1 equals x0 and the read stays inside the row.
    x = std::min(std::max(x, 0.0f), static_cast<float>(width - 1));
    y = std::min(std::max(y, 0.0f), static_cast<float>(height - 1));
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // The stride counts elements of T, not bytes, because it is added to a typed pointer. Widening
    // y0 first keeps the product out of int arithmetic.
    const T* r0 = pixels + static_cast<ptrdiff_t>(y0) * stride;
    const T* r1 = pixels + static_cast<ptrdiff_t>(y1) * stride;
    float top = static_cast<float>(r0[x0 * 4 + channel]) * (1 - fx) +
                static_cast<float>(r0[x1 * 4 + channel]) * fx;
    float bottom = static_cast<float>(r1[x0 * 4 + channel]) * (1 - fx) +
                   static_cast<float>(r1[x1 * 4 + channel]) * fx;
    return (top * (1 - fy) + bottom * fy) * (1.0f / ChannelDepth<T>::max);
}

Vec3 reflection_rgb(const Scene& s, Vec3 n) {
    // Sphere map: the mirror direction of the view ray (0, 0, -1) about n reaches the map at
    // (0.5 + n.x / 2, 0.5 + n.y / 2). Bilinear between texel centres, wrapping.
    const ReflectMap& r = s.reflect;
    // With scale 1 and offset 0, n.x = -1 gives u = 0 and n.x = 1 gives u = 1, which wrap01 also
    // turns into 0, so opposite rims read the same texels.
    const float u = (0.5f + 0.5f * n.x) * r.scale_u + r.offset_u;
    const float v = (0.5f + 0.5f * n.y) * r.scale_v + r.offset_v;
    const int w = r.width, h = r.height;
    // The half-texel step puts x in the range wrap_pair expects, from -0.5 up to w - 0.5.
    float x = wrap01(u) * static_cast<float>(w) - 0.5f;
    float y = wrap01(v) * static_cast<float>(h) - 0.5f;
    int xa, xb, ya, yb;
    float fx, fy;
    wrap_pair(x, w, xa, xb, fx);
    wrap_pair(y, h, ya, yb, fy);
    const float* p00 = &r.rgb[(static_cast<size_t>(ya) * w + xa) * 3];
    const float* p01 = &r.rgb[(static_cast<size_t>(ya) * w + xb) * 3];
    const float* p10 = &r.rgb[(static_cast<size_t>(yb) * w + xa) * 3];
    const float* p11 = &r.rgb[(static_cast<size_t>(yb) * w + xb) * 3];
    float c[3];
    for (int k = 0; k < 3; ++k) {
        float top = p00[k] * (1 - fx) + p01[k] * fx;
        float bottom = p10[k] * (1 - fx) + p11[k] * fx;
        c[k] = top * (1 - fy) + bottom * fy;
    }
    return {c[0], c[1], c[2]};
}

inline float reflection_weight(const Scene& s, Vec3 n) {
    // A normal facing the viewer (n.z = 1) gives 0.15 of percent, and an edge-on one (n.z = 0)
    // gives 0.75 of it. The absolute value treats normals facing away alike.
    float grazing = 1.0f - std::fabs(n.z);
    return clamp01(s.reflect.percent * (0.15f + 0.6f * grazing * grazing));
}

// The bump map's slope at (u, v), bilinear between texel centres, wrapping.
inline void bump_slope(const BumpField& f, float u, float v, float& gu, float& gv) {
    float x = wrap01(u * f.scale_u + f.offset_u) * static_cast<float>(f.width) - 0.5f;
    float y = wrap01(v * f.scale_v + f.offset_v) * static_cast<float>(f.height) - 0.5f;
    int xa, xb, ya, yb;
    float fx, fy;
    wrap_pair(x, f.width, xa, xb, fx);
    wrap_pair(y, f.height, ya, yb, fy);
    const float* s00 = &f.slope[(static_cast<size_t>(ya) * f.width + xa) * 2];
    const float* s01 = &f.slope[(static_cast<size_t>(ya) * f.width + xb) * 2];
    const float* s10 = &f.slope[(static_cast<size_t>(yb) * f.width + xa) * 2];
    const float* s11 = &f.slope[(static_cast<size_t>(yb) * f.width + xb) * 2];
    // Each texel holds two floats: the first goes to gu, the second to gv.
    for (int k = 0; k < 2; ++k) {
        float top = s00[k] * (1 - fx) + s01[k] * fx;
        float bot = s10[k] * (1 - fx) + s11[k] * fx;
        (k == 0 ? gu : gv) = top * (1 - fy) + bot * fy;
    }
}

// n tilted down the bump map's slope: n' = normalize(n - percent (gu u_dir + gv v_dir)).
Vec3 bump_normal_in(const Scene& s, const TriAttrs& a, const float b[3], Vec3 n) {
    float u = b[0] * a.u[0] + b[1] * a.u[1] + b[2] * a.u[2];
    float v = b[0] * a.v[0] + b[1] * a.v[1] + b[2] * a.v[2];
    float gu, gv;
    bump_slope(s.bump, u, v, gu, gv);
    float k = s.bump.strength;
    // Only x and y are bent. With n = (0, 0, 1), k = 0.5, gu = 1, gv = 0 and du = (1, 0), bent is
    // (-0.5, 0, 1), about (-0.447, 0, 0.894) at unit length.
    Vec3 bent{n.x - k * (gu * a.du[0] + gv * a.dv[0]), n.y - k * (gu * a.du[1] + gv * a.dv[1]),
              n.z};
    return normalize_or(bent, n);
}

// The frame seen through the glass at (sx, sy) under unit normal n, one shift per channel.
template <typename T>
Vec3 refracted(const Scene& s, float sx, float sy, Vec3 n) {
    // Without a source frame the transmitted part is black, while callers still add their own
    // share of the surface colour.
    if (s.src == nullptr) return {0, 0, 0};
    const T* src = static_cast<const T*>(s.src);
    float dx = s.glass.shift * n.x, dy = s.glass.shift * n.y;
    // With shift 10, spread 0.1 and n.x = 0.5, dx is 5, and channels 0, 1 and 2 read 4.5, 5 and
    // 5.5 pixels to the side. A normal of (0, 0, 1) shifts nothing.
    float kr = 1.0f - s.glass.spread, kb = 1.0f + s.glass.spread;
    return {frame_channel(src, s.width, s.height, s.stride, sx + kr * dx, sy + kr * dy, 0),
            frame_channel(src, s.width, s.height, s.stride, sx + dx, sy + dy, 1),
            frame_channel(src, s.width, s.height, s.stride, sx + kb * dx, sy + kb * dy, 2)};
}

}  // namespace

Shading shading_for_mode(unsigned char draw_mode) noexcept {
    // Modes 4 to 7 and those above 9 share the phong default. Shading::solid is not reachable from
    // a draw mode.
    switch (draw_mode) {
        case 0:
            return Shading::unlit;
        case 1:
            return Shading::lines;
        case 2:
            return Shading::wire;
        case 3:
            return Shading::flat;
        case 8:
            return Shading::patches;
        case 9:
            return Shading::bezier;
        default:
            return Shading::phong;
    }
}

Lighting light_point(const Scene& s, Vec3 n, Vec3 p) noexcept {
    Vec3 diffuse{0, 0, 0}, highlight_sum{0, 0, 0};
    for (int i = 0; i < s.light_count; ++i) {
        const Vec3 to_light = light_direction(s.lights[i], p);
        // The highlight uses the direction halfway between light and viewer. A light directly
        // opposite the viewer makes the sum zero, which has no direction, hence kViewer as the
        // second argument.
        add_light(s, s.lights[i], n, to_light, normalize_or(to_light + kViewer, kViewer), diffuse,
                  highlight_sum);
    }
    return finish_lighting(s, diffuse, highlight_sum);
}

Vec3 bump_normal(const Scene& s, const TriAttrs& a, const float b[3], Vec3 n) noexcept {
    return bump_normal_in(s, a, b, n);
}

// Quadratic normal patch over the corner normals and the mid-edge normals.
Vec3 bezier_normal(const TriAttrs& a, const float b[3]) noexcept {
    Vec3 n0 = normalize_or(a.n[0], a.face), n1 = normalize_or(a.n[1], a.face),
         n2 = normalize_or(a.n[2], a.face);
    // At corner 0, b = (1, 0, 0) leaves n0 alone. Midway along edge 0-1 the weights are 0.25 each
    // for n0, n1 and mid[0]. mid[1] belongs to edge 1-2 and mid[2] to edge 2-0; each enters at its
    // stored scale, as the products carry no factor of 2.
    Vec3 n = n0 * (b[0] * b[0]) + n1 * (b[1] * b[1]) + n2 * (b[2] * b[2]) +
             a.x->mid[0] * (b[0] * b[1]) + a.x->mid[1] * (b[1] * b[2]) +
             a.x->mid[2] * (b[2] * b[0]);
    return normalize_or(n, a.face);
}

Vec3 with_reflection(const Scene& s, Vec3 c, Vec3 n) noexcept {
    // The map is read only when reflection is on.
    return s.reflect.on ? lerp(c, reflection_rgb(s, n), reflection_weight(s, n)) : c;
}

template <typename T>
Vec3 glass_colour(const Scene& s, Vec3 lit, Vec3 n, float sx, float sy) noexcept {
    // Refraction is mixed with the lit colour first and the reflection is laid over the result.
    // With transmission 0.75, a frame value of 0.8 and lit 0.4 give 0.7. Highlights are not passed
    // in: shade_other adds them afterwards, so neither mix dims them.
    Vec3 c = lit;
    if (s.glass.on) {
        float t = s.glass.transmission;
        c = refracted<T>(s, sx, sy, n) * t + lit * (1.0f - t);
    }
    return with_reflection(s, c, n);
}

template <typename T>
Shade shade_other(const Scene& s, const TriAttrs& a, float sx, float sy,
                  const float b[3]) noexcept {
    const MaterialModel& m = s.material;
    const Vec3 diffuse{m.diffuse[0], m.diffuse[1], m.diffuse[2]};
    Vec3 rgb;
    switch (s.shading) {
        case Shading::solid:
            // The solid colour returns at once, with its own alpha instead of the material's
            // opacity and without the final clamp.
            return {{s.solid_rgba[0], s.solid_rgba[1], s.solid_rgba[2]}, s.solid_rgba[3]};
        case Shading::unlit:
            rgb = diffuse;
            // Unlit surfaces still refract, using the face normal, but take no reflection because
            // glass_colour is bypassed.
            if (s.glass.on) {
                float t = s.glass.transmission;
                rgb = refracted<T>(s, sx, sy, a.face) * t + diffuse * (1.0f - t);
            }
            break;
        case Shading::flat: {
            // Lighting is evaluated at the centroid with the face normal, so it is the same across
            // the triangle; only the refracted frame varies with sx and sy.
            Lighting l = light_point(s, a.face, a.x->centroid);
            rgb = glass_colour<T>(s, l.lit, a.face, sx, sy) + l.highlight_sum;
            break;
        }
        case Shading::patches:
        default: {
            // The interpolated normal serves only refraction and reflection here. The light itself
            // was computed at the corners and is blended, so a.x must already hold corner_lit and
            // corner_spec.
            Vec3 n = normalize_or(interpolate(a.n, b), a.face);
            Vec3 lit = interpolate(a.x->corner_lit, b);
            rgb = glass_colour<T>(s, lit, n, sx, sy) + interpolate(a.x->corner_spec, b);
            break;
        }
    }
    return {clamp_rgb(rgb), m.opacity};
}

Shade shade_line(const Scene& s, const TriAttrs& a) noexcept {
    const MaterialModel& m = s.material;
    // Wire lines take the lighting of their face, one colour per triangle. Other line shading
    // returns the plain diffuse colour, and neither applies glass or reflection.
    if (s.shading == Shading::wire) {
        Lighting l = light_point(s, a.face, a.x->centroid);
        return {clamp_rgb(l.lit + l.highlight_sum), m.opacity};
    }
    return {{m.diffuse[0], m.diffuse[1], m.diffuse[2]}, m.opacity};
}

template <typename T>
void shade_phong_batch_scalar(const Scene& s, PhongBatch& f) noexcept {
    for (int i = 0; i < f.count; ++i) {
        const float b[3] = {f.b0[i], f.b1[i], f.b2[i]};
        // Each fragment has its own attrs pointer, so one batch can mix triangles. Only the colour
        // is written back; the opacity in shade is dropped.
        const Shade shade = shade_fragment<T>(s, *f.attrs[i], f.sx[i], f.sy[i], b);
        f.r[i] = shade.rgb.x;
        f.g[i] = shade.rgb.y;
        f.b[i] = shade.rgb.z;
    }
}

// These templates are defined in a source file, so other units can link only to the depths
// instantiated here. A further pixel type needs its own lines.
template void shade_phong_batch_scalar<uint8_t>(const Scene&, PhongBatch&) noexcept;
template void shade_phong_batch_scalar<uint16_t>(const Scene&, PhongBatch&) noexcept;
template Vec3 glass_colour<uint8_t>(const Scene&, Vec3, Vec3, float, float) noexcept;
template Vec3 glass_colour<uint16_t>(const Scene&, Vec3, Vec3, float, float) noexcept;
template Shade shade_other<uint8_t>(const Scene&, const TriAttrs&, float, float,
                                    const float[3]) noexcept;
template Shade shade_other<uint16_t>(const Scene&, const TriAttrs&, float, float,
                                     const float[3]) noexcept;

}  // namespace vitrelle

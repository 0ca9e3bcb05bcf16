// The material model of engine/vitrelle.h.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/shading_p.h"

namespace vitrelle {
namespace {

inline bool finite3(float a, float b, float c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// floor for |t| < 2^31, without a library call.
inline float floor_of(float t) {
    // The cast drops the fraction towards zero, so a negative t with a fraction lands above t and
    // needs one taken off: -0.25 gives 0, then -1, while -2.0 stays -2. The cast is defined only
    // within int range, which is why wrap01 tests the size of t before it calls this.
    const float i = static_cast<float>(static_cast<int>(t));
    return i > t ? i - 1.0f : i;
}

// Texel columns (or rows) a, b around continuous position x of a wrapping axis of n texels,
// x in [-0.5, n - 0.5), and the weight f of b.
inline void wrap_pair(float x, int n, int& a, int& b, float& f) {
    // Position -0.5 on an axis of 4 texels has floor -1 and f 0.5. Index a becomes 3 and b becomes
    // 0, an even mix of the last and first texels across the seam.
    const float fl = floor_of(x);
    f = x - fl;
    a = static_cast<int>(fl);
    if (a < 0) a = n - 1;
    // Holds a on the axis even if rounding has pushed x up to the end, so the texel reads stay
    // inside the map.
    if (a > n - 1) a = n - 1;
    // The neighbour of the last texel is the first. On an axis of one texel both indices are 0.
    b = a + 1 == n ? 0 : a + 1;
}

// Wraps a texture coordinate into [0, 1). Beyond 2^23 a float has no fraction left (and a
// value that is not a number gives 0).
inline float wrap01(float t) {
    // Written as a negated "less than" so that NaN, which fails every ordered comparison, takes
    // this exit too and never reaches the integer cast in floor_of.
    if (!(std::fabs(t) < 8388608.0f)) return 0.0f;
    t -= floor_of(t);
    // A tiny negative t such as -1e-9 has floor -1, and t + 1 rounds to exactly 1.0f. That is
    // outside the half-open range, so it is folded back to 0.
    return t >= 1.0f ? 0.0f : t;
}

// Bilinear read of one channel of an engine frame (pixel centres at +0.5, clamped to the edge).
template <typename T>
inline float frame_channel(const T* pixels, int width, int height, int stride, float x, float y,
                           int channel) {
    // After the half pixel shift a whole number means a pixel centre, so the fraction left over is
    // directly the blend weight.
    x -= 0.5f;
    y -= 0.5f;
    x = std::min(std::max(x, 0.0f), static_cast<float>(width - 1));
    y = std::min(std::max(y, 0.0f), static_cast<float>(height - 1));
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // In the last column or row the neighbour is the pixel itself. The clamp above has made the
    // fraction 0 there, so the read stays in the frame without changing the result.
    int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // The stride counts elements of T, not bytes, because it is added to a T pointer. The row is
    // widened before the product so that a large frame does not overflow int.
    const T* r0 = pixels + static_cast<ptrdiff_t>(y0) * stride;
    const T* r1 = pixels + static_cast<ptrdiff_t>(y1) * stride;
    float top = static_cast<float>(r0[x0 * 4 + channel]) * (1 - fx) +
                static_cast<float>(r0[x1 * 4 + channel]) * fx;
    float bottom = static_cast<float>(r1[x0 * 4 + channel]) * (1 - fx) +
                   static_cast<float>(r1[x1 * 4 + channel]) * fx;
    // Dividing by the channel type's maximum puts both pixel types on one scale, so the colours
    // can be mixed with lit colours whichever T is used.
    return (top * (1 - fy) + bottom * fy) * (1.0f / ChannelDepth<T>::max);
}

Vec3 reflection_rgb(const Scene& s, Vec3 n) {
    // Sphere map: the mirror direction of the view ray (0, 0, -1) about n reaches the map at
    // (0.5 + n.x / 2, 0.5 + n.y / 2). Bilinear between texel centres, wrapping.
    const ReflectMap& r = s.reflect;
    const float u = (0.5f + 0.5f * n.x) * r.scale_u + r.offset_u;
    const float v = (0.5f + 0.5f * n.y) * r.scale_v + r.offset_v;
    const int w = r.width, h = r.height;
    // The half texel shift puts texel centres on whole numbers and gives wrap_pair the range it
    // requires. With w = 4 and a wrapped coordinate of 0, x is -0.5, halfway between texels 3 and
    // 0.
    float x = wrap01(u) * static_cast<float>(w) - 0.5f;
    float y = wrap01(v) * static_cast<float>(h) - 0.5f;
    int xa, xb, ya, yb;
    float fx, fy;
    wrap_pair(x, w, xa, xb, fx);
    wrap_pair(y, h, ya, yb, fy);
    // Rows are packed with three floats per texel and no padding. The cast makes the whole index
    // size_t arithmetic.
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

// Reflection grows as the surface turns edge-on. With percent 1, a normal facing the viewer (n.z =
// 1) gives 0.15, n.z = 0.5 gives 0.15 + 0.6 * 0.25 = 0.3, and n.z = 0 gives 0.75. The clamp keeps
// the result usable as a lerp weight.
inline float reflection_weight(const Scene& s, Vec3 n) {
    float grazing = 1.0f - std::fabs(n.z);
    return clamp01(s.reflect.percent * (0.15f + 0.6f * grazing * grazing));
}

// The bump map's slope at (u, v), bilinear between texel centres, wrapping.
inline void bump_slope(const BumpField& f, float u, float v, float& gu, float& gv) {
    // Scale and offset are applied before wrapping, so a scale of 2 repeats the map twice over one
    // unit of u.
    float x = wrap01(u * f.scale_u + f.offset_u) * static_cast<float>(f.width) - 0.5f;
    float y = wrap01(v * f.scale_v + f.offset_v) * static_cast<float>(f.height) - 0.5f;
    int xa, xb, ya, yb;
    float fx, fy;
    wrap_pair(x, f.width, xa, xb, fx);
    wrap_pair(y, f.height, ya, yb, fy);
    // Each texel holds two floats, the slope along u and then along v, and the loop below blends
    // the two separately with the same four weights.
    const float* s00 = &f.slope[(static_cast<size_t>(ya) * f.width + xa) * 2];
    const float* s01 = &f.slope[(static_cast<size_t>(ya) * f.width + xb) * 2];
    const float* s10 = &f.slope[(static_cast<size_t>(yb) * f.width + xa) * 2];
    const float* s11 = &f.slope[(static_cast<size_t>(yb) * f.width + xb) * 2];
    for (int k = 0; k < 2; ++k) {
        float top = s00[k] * (1 - fx) + s01[k] * fx;
        float bot = s10[k] * (1 - fx) + s11[k] * fx;
        (k == 0 ? gu : gv) = top * (1 - fy) + bot * fy;
    }
}

// n tilted down the bump map's slope: n' = normalize(n - percent (gu u_dir + gv v_dir)).
Vec3 bump_normal_in(const Scene& s, const TriAttrs& a, const float b[3], Vec3 n) {
    // The texture coordinates and the directions du and dv are filled by triangle_attrs only when
    // s.bump.on is set, so this may run only in that case.
    float u = b[0] * a.u[0] + b[1] * a.u[1] + b[2] * a.u[2];
    float v = b[0] * a.v[0] + b[1] * a.v[1] + b[2] * a.v[2];
    float gu, gv;
    bump_slope(s.bump, u, v, gu, gv);
    float k = s.bump.strength;
    // Only x and y are bent, because du and dv are directions on the screen. With n = (0, 0, 1), k
    // = 0.5, gu = 1, gv = 0 and du = (1, 0), bent is (-0.5, 0, 1), about (-0.447, 0, 0.894) once
    // normalised.
    Vec3 bent{n.x - k * (gu * a.du[0] + gv * a.dv[0]), n.y - k * (gu * a.du[1] + gv * a.dv[1]),
              n.z};
    return normalize_or(bent, n);
}

// The frame seen through the glass at (sx, sy) under unit normal n, one shift per channel.
template <typename T>
Vec3 refracted(const Scene& s, float sx, float sy, Vec3 n) {
    // Without a source frame the glass shows black instead of reading through a null pointer.
    if (s.src == nullptr) return {0, 0, 0};
    const T* src = static_cast<const T*>(s.src);
    // The offset follows the tilt of the normal, so a surface that faces the viewer squarely shows
    // the frame unshifted.
    float dx = s.glass.shift * n.x, dy = s.glass.shift * n.y;
    // Green takes the plain shift, red a smaller and blue a larger one for a positive spread. With
    // shift 10, n.x = 0.5 and spread 0.1 the three read 4.5, 5 and 5.5 pixels to the side, which
    // gives the coloured fringe.
    float kr = 1.0f - s.glass.spread, kb = 1.0f + s.glass.spread;
    return {frame_channel(src, s.width, s.height, s.stride, sx + kr * dx, sy + kr * dy, 0),
            frame_channel(src, s.width, s.height, s.stride, sx + dx, sy + dy, 1),
            frame_channel(src, s.width, s.height, s.stride, sx + kb * dx, sy + kb * dy, 2)};
}

}  // namespace

Shading shading_for_mode(unsigned char draw_mode) noexcept {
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
        // Modes 4 to 7 and those above 9 have no case of their own and are drawn as phong.
        // Shading::solid is not reachable from a draw mode.
        default:
            return Shading::phong;
    }
}

// Sums the lights into separate diffuse and highlight totals and applies the material once at the
// end. shade_phong_batch repeats these steps in lanes, so a change here has to be made there too
// or the two give different colours.
Lighting light_point(const Scene& s, Vec3 n, Vec3 p) noexcept {
    Vec3 diffuse{0, 0, 0}, highlight_sum{0, 0, 0};
    for (int i = 0; i < s.light_count; ++i) {
        const Vec3 to_light = light_direction(s.lights[i], p);
        // The half vector lies between the directions to the light and to the viewer. If the light
        // is exactly behind, their sum vanishes and the viewer direction stands in.
        add_light(s, s.lights[i], n, to_light, normalize_or(to_light + kViewer, kViewer), diffuse,
                  highlight_sum);
    }
    return finish_lighting(s, diffuse, highlight_sum);
}

namespace {

// Centre and squared half-diagonal of the box holding the part of triangle a over the pixel
// rectangle `tile` (screen pixels, inclusive); left as they are when that box is not smaller.
void part_of_tile(const Scene& s, const TriAttrs& a, const int tile[4], Vec3& centre,
                  float& extent2) {
    float lo_x = std::min({a.p[0].x, a.p[1].x, a.p[2].x}),
          hi_x = std::max({a.p[0].x, a.p[1].x, a.p[2].x});
    float lo_y = std::min({a.p[0].y, a.p[1].y, a.p[2].y}),
          hi_y = std::max({a.p[0].y, a.p[1].y, a.p[2].y});
    float lo_z = std::min({a.p[0].z, a.p[1].z, a.p[2].z}),
          hi_z = std::max({a.p[0].z, a.p[1].z, a.p[2].z});
    // Mesh coordinates have their origin at the screen centre, so the tile's pixels are moved by
    // the centre before the two boxes are intersected. With center_x = 100, a tile from pixel 64
    // to 95 spans -36 to -4.
    lo_x = std::max(lo_x, static_cast<float>(tile[0] - s.center_x));
    lo_y = std::max(lo_y, static_cast<float>(tile[1] - s.center_y));
    // The last pixel is inclusive and one unit wide, so its far edge is at tile[2] + 1.
    hi_x = std::min(hi_x, static_cast<float>(tile[2] + 1 - s.center_x));
    hi_y = std::min(hi_y, static_cast<float>(tile[3] + 1 - s.center_y));
    // Stops when the boxes do not meet. The negated form also stops on NaN.
    if (!(lo_x <= hi_x && lo_y <= hi_y)) return;
    // Depth over the box from the triangle's plane z = z0 + gx (x - x0) + gy (y - y0).
    const float x1 = a.p[1].x - a.p[0].x, y1 = a.p[1].y - a.p[0].y, z1 = a.p[1].z - a.p[0].z;
    const float x2 = a.p[2].x - a.p[0].x, y2 = a.p[2].y - a.p[0].y, z2 = a.p[2].z - a.p[0].z;
    // Twice the signed screen area. A triangle that is nearly edge-on makes it tiny, and the
    // slopes divided by it would be useless, so the caller's bound is kept.
    const float det = x1 * y2 - x2 * y1;
    if (!(std::fabs(det) > 1e-6f)) return;
    // Solves z1 = gx x1 + gy y1 and z2 = gx x2 + gy y2 for the plane's two slopes.
    const float gx = (z1 * y2 - z2 * y1) / det, gy = (x1 * z2 - x2 * z1) / det;
    const float cx = 0.5f * (lo_x + hi_x) - a.p[0].x, cy = 0.5f * (lo_y + hi_y) - a.p[0].y;
    const float zc = a.p[0].z + gx * cx + gy * cy;
    // Over a box a plane strays furthest from its centre value at a corner, by half of each slope
    // times the side. Slopes 2 and -1 over a 4 by 6 box give 0.5 * (8 + 6) = 7.
    const float half_z = 0.5f * (std::fabs(gx) * (hi_x - lo_x) + std::fabs(gy) * (hi_y - lo_y));
    // The plane runs on beyond the triangle, so its range over the box is cut back to the depths
    // the corners actually span.
    const float part_lo_z = std::max(lo_z, zc - half_z), part_hi_z = std::min(hi_z, zc + half_z);
    if (!std::isfinite(zc) || !(part_lo_z <= part_hi_z)) return;
    const float dx = 0.5f * (hi_x - lo_x), dy = 0.5f * (hi_y - lo_y),
                dz = 0.5f * (part_hi_z - part_lo_z);
    const float e2 = dx * dx + dy * dy + dz * dz;
    if (e2 < extent2) {
        extent2 = e2;
        centre = {0.5f * (lo_x + hi_x), 0.5f * (lo_y + hi_y), 0.5f * (part_lo_z + part_hi_z)};
    }
}

}  // namespace

// Gathers what the shading functions read for one triangle. The light directions may be taken at
// the centre of the part inside `tile`, so the result belongs to that tile and must not be reused
// for another. The point indices are used as they are, so the triangle has to be one that face_of
// accepted. `x` may be null, and then the extras are not computed.
void triangle_attrs(const Scene& s, uint32_t triangle, const int tile[4], TriAttrs& a,
                    TriExtras* x) noexcept {
    const __Triangle3ds& t = s.triangles[triangle];
    const __Point3ds* q[3] = {&s.points[t.index0], &s.points[t.index1], &s.points[t.index2]};
    for (int k = 0; k < 3; ++k)
        a.p[k] = {q[k]->x, q[k]->y, q[k]->z};

    // Corner normals as given (the face normal where a corner has none); the triangle's
    // normals are turned round together when they point away from the viewer on the whole.
    bool given[3];
    bool all_given = true;
    float z_sum = 0;
    for (int k = 0; k < 3; ++k) {
        // The size limit keeps z_sum finite. An all-zero normal still counts as given, and
        // normalize_or replaces it with a.face when it is used.
        given[k] = q[k]->has_normal != 0 && finite3(q[k]->nx, q[k]->ny, q[k]->nz) &&
                   std::fabs(q[k]->nx) + std::fabs(q[k]->ny) + std::fabs(q[k]->nz) < 1e30f;
        all_given = all_given && given[k];
        if (given[k]) z_sum += q[k]->nz;
    }
    // These modes shade with a.face itself, so they need the true face normal even when every
    // corner brings its own.
    const bool flat_modes =
        s.shading == Shading::unlit || s.shading == Shading::flat || s.shading == Shading::wire;
    if (!all_given || flat_modes) {
        Vec3 f = cross(a.p[1] - a.p[0], a.p[2] - a.p[0]);
        // The winding may go either way, so the face normal is turned to the viewer's side.
        if (f.z < 0) f = f * -1.0f;
        a.face = normalize_or(f, kViewer);
    } else {
        a.face = kViewer;  // only the fallback of a normal that vanishes
    }
    // One sign serves all three corners: z values of -0.3, -0.2 and 0.1 sum to -0.4, so all are
    // flipped, including the third. Flipping them one by one would make normals on a curved edge
    // oppose each other and spoil the interpolation.
    const float turn = z_sum < 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k) {
        // The normals keep their given lengths here and are normalised where they are used. The
        // face normal already points to the viewer, so it is not turned.
        a.n[k] = given[k] ? Vec3{q[k]->nx, q[k]->ny, q[k]->nz} * turn : a.face;
    }

    if (s.bump.on) {
        for (int k = 0; k < 3; ++k) {
            // A coordinate that is not finite becomes 0, so one bad corner does not spread NaN
            // through the interpolated lookup.
            a.u[k] = std::isfinite(q[k]->u) ? q[k]->u : 0.0f;
            a.v[k] = std::isfinite(q[k]->v) ? q[k]->v : 0.0f;
        }
        // Screen gradients of u and v over the triangle (x, y of the mesh are screen axes).
        float x1 = a.p[1].x - a.p[0].x, y1 = a.p[1].y - a.p[0].y;
        float x2 = a.p[2].x - a.p[0].x, y2 = a.p[2].y - a.p[0].y;
        // A true gradient would be divided by this area, but only its direction is wanted. Its
        // sign is enough, and a triangle without area causes no division by zero.
        float sign = x1 * y2 - x2 * y1 < 0 ? -1.0f : 1.0f;
        auto direction = [&](const float w[3], float out[2]) {
            float w1 = w[1] - w[0], w2 = w[2] - w[0];
            // With corners (0,0), (4,0), (0,4) and values 0, 1, 0, gx is 1 * 4 - 0 = 4 and gy is
            // 0, so the direction is (1, 0), the way the value grows.
            float gx = (w1 * y2 - w2 * y1) * sign, gy = (w2 * x1 - w1 * x2) * sign;
            float len = std::sqrt(gx * gx + gy * gy);
            if (len > 0 && std::isfinite(len)) {
                out[0] = gx / len;
                out[1] = gy / len;
            } else {
                // A coordinate that is constant over the triangle has no direction. Zero makes its
                // slope add no tilt in bump_normal_in.
                out[0] = out[1] = 0;
            }
        };
        direction(a.u, a.du);
        direction(a.v, a.dv);
    }

    // Fixed light directions: when the part of the triangle this tile shows lies within 1/30
    // of its distance to every light, each light's direction is taken once, at that part's
    // centre. The part is bounded first by the triangle's own corners, else by the box of the
    // tile and the triangle's depth over it.
    Vec3 centre = (a.p[0] + a.p[1] + a.p[2]) * (1.0f / 3.0f);
    float extent2 = 0;
    for (int k = 0; k < 3; ++k) {
        const Vec3 d = a.p[k] - centre;
        extent2 = std::max(extent2, dot(d, d));
    }
    // Reads centre and extent2 by reference, so the second call below works with whatever
    // part_of_tile has narrowed them to.
    auto fix_lights = [&] {
        // The arrays to_light and half are used only up to kFixedLights entries, so with more
        // lights the directions are worked out per point.
        a.lights_fixed = s.light_count > 0 && s.light_count <= kFixedLights;
        for (int i = 0; i < s.light_count && a.lights_fixed; ++i) {
            const LightModel& l = s.lights[i];
            const Vec3 d{l.position[0] - centre.x, l.position[1] - centre.y,
                         l.position[2] - centre.z};
            // 900 is 30 squared, which avoids square roots: an extent of 2 needs a light more than
            // 60 away. One light that is too near ends the loop and leaves the flag false, and the
            // entries already written are then not used.
            a.lights_fixed = extent2 * 900.0f < dot(d, d);
            a.to_light[i] = light_direction(l, centre);
            a.half[i] = normalize_or(a.to_light[i] + kViewer, kViewer);
        }
    };
    fix_lights();
    // The smaller box is tried only when the whole triangle was too large for some light, since it
    // costs a plane solution and has nothing to gain otherwise.
    if (!a.lights_fixed && s.light_count > 0 && s.light_count <= kFixedLights) {
        part_of_tile(s, a, tile, centre, extent2);
        fix_lights();
    }
    // Only the pointer is kept, so the extras must outlive every use of `a` that reads through it.
    a.x = x;
    if (x != nullptr) x->centroid = centre;
    // Lighting is evaluated at the corners only, and shade_other interpolates it. The highlight is
    // stored apart because glass and reflection act on the lit colour alone.
    if (s.shading == Shading::patches && x != nullptr) {
        for (int k = 0; k < 3; ++k) {
            Lighting l = light_point(s, normalize_or(a.n[k], a.face), a.p[k]);
            x->corner_lit[k] = l.lit;
            x->corner_spec[k] = l.highlight_sum;
        }
    }
    if (s.shading == Shading::bezier && x != nullptr) {
        for (int e = 0; e < 3; ++e) {
            int i = e, j = (e + 1) % 3;
            Vec3 ni = normalize_or(a.n[i], a.face), nj = normalize_or(a.n[j], a.face);
            Vec3 d = a.p[j] - a.p[i];
            float dd = dot(d, d);
            Vec3 sum = ni + nj;
            // Mirrors the sum of the end normals in the plane across the edge, so that a bend
            // along the edge is not averaged away. With d = (2, 0, 0) and normals (0, 0, 1) and
            // (0.6, 0, 0.8), sum is (0.6, 0, 1.8) and m is (-0.6, 0, 1.8). An edge of zero length
            // keeps the plain sum.
            Vec3 m = dd > 0 ? sum - d * (2.0f * dot(d, sum) / dd) : sum;
            // Length 2 carries the factor 2 of the mixed terms in a quadratic patch, so
            // bezier_normal can multiply by b[i] * b[j] alone.
            x->mid[e] = normalize_or(m, normalize_or(sum, a.face)) * 2.0f;
        }
    }
}

Vec3 bump_normal(const Scene& s, const TriAttrs& a, const float b[3], Vec3 n) noexcept {
    return bump_normal_in(s, a, b, n);
}

// Quadratic normal patch over the corner normals and the mid-edge normals.
Vec3 bezier_normal(const TriAttrs& a, const float b[3]) noexcept {
    Vec3 n0 = normalize_or(a.n[0], a.face), n1 = normalize_or(a.n[1], a.face),
         n2 = normalize_or(a.n[2], a.face);
    // mid[0], mid[1] and mid[2] belong to the edges 0-1, 1-2 and 2-0. If all normals equal n, the
    // weights sum to (b0 + b1 + b2)^2 = 1 and n comes back. a.x must hold the mid-edge normals,
    // which triangle_attrs fills for bezier shading only.
    Vec3 n = n0 * (b[0] * b[0]) + n1 * (b[1] * b[1]) + n2 * (b[2] * b[2]) +
             a.x->mid[0] * (b[0] * b[1]) + a.x->mid[1] * (b[1] * b[2]) +
             a.x->mid[2] * (b[2] * b[0]);
    return normalize_or(n, a.face);
}

// Glass is mixed first and the reflection laid over it, so the mirror image is not dimmed by
// transmission. Callers add the highlight afterwards for the same reason.
template <typename T>
Vec3 glass_colour(const Scene& s, Vec3 lit, Vec3 n, float sx, float sy) noexcept {
    Vec3 c = lit;
    if (s.glass.on) {
        float t = s.glass.transmission;
        c = refracted<T>(s, sx, sy, n) * t + lit * (1.0f - t);
    }
    if (s.reflect.on) c = lerp(c, reflection_rgb(s, n), reflection_weight(s, n));
    return c;
}

template <typename T>
Shade shade_other(const Scene& s, const TriAttrs& a, float sx, float sy,
                  const float b[3]) noexcept {
    const MaterialModel& m = s.material;
    const Vec3 diffuse{m.diffuse[0], m.diffuse[1], m.diffuse[2]};
    Vec3 rgb;
    switch (s.shading) {
        case Shading::solid:
            // Returns at once, so neither the clamp nor the material's opacity below touches this
            // colour.
            return {{s.solid_rgba[0], s.solid_rgba[1], s.solid_rgba[2]}, s.solid_rgba[3]};
        case Shading::unlit:
            rgb = diffuse;
            // Unlit surfaces can still be glass, but take no lighting and no reflection.
            if (s.glass.on) {
                float t = s.glass.transmission;
                rgb = refracted<T>(s, sx, sy, a.face) * t + diffuse * (1.0f - t);
            }
            break;
        // The normal is the face's own, so the weights b are not read. Within one TriAttrs only
        // refraction varies, through sx and sy.
        case Shading::flat: {
            Lighting l = light_point(s, a.face, a.x->centroid);
            rgb = glass_colour<T>(s, l.lit, a.face, sx, sy) + l.highlight_sum;
            break;
        }
        case Shading::patches:
        default: {
            // This normal only steers refraction and reflection. The light itself comes from the
            // corner values.
            Vec3 n = normalize_or(interpolate(a.n, b), a.face);
            Vec3 lit = interpolate(a.x->corner_lit, b);
            rgb = glass_colour<T>(s, lit, n, sx, sy) + interpolate(a.x->corner_spec, b);
            break;
        }
    }
    // Adding the highlight can take a channel past 1, hence the clamp at the end.
    return {clamp_rgb(rgb), m.opacity};
}

// Wire lines are lit like a flat face and need a.x. For other modes the plain diffuse colour is
// returned and `a` is not read.
Shade shade_line(const Scene& s, const TriAttrs& a) noexcept {
    const MaterialModel& m = s.material;
    if (s.shading == Shading::wire) {
        Lighting l = light_point(s, a.face, a.x->centroid);
        return {clamp_rgb(l.lit + l.highlight_sum), m.opacity};
    }
    return {{m.diffuse[0], m.diffuse[1], m.diffuse[2]}, m.opacity};
}

#if defined(__SSE2__)

namespace {

// Four fragments at once, each lane doing exactly the operations of shade_fragment in the
// same order (no fused multiply-adds on this target), so the results are the same bits.
struct Lanes {
    __m128 x, y, z;
};

// Mask lanes must be all ones or all zeros, as comparisons give them, since the choice is made bit
// by bit.
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// Float addition is not associative, so adding x and y before z is part of matching the scalar
// bits.
inline __m128 dot4(Lanes a, Lanes b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
// normalize_or: v / |v|, or the fallback where |v|^2 is not above 1e-30 or not finite.
inline Lanes normalize4(Lanes v, Lanes fallback) {
    const __m128 len2 = dot4(v, v);
    const __m128 ok = _mm_and_ps(_mm_cmpgt_ps(len2, _mm_set1_ps(1e-30f)),
                                 _mm_cmplt_ps(len2, _mm_set1_ps(INFINITY)));
    // Computed for all lanes, including those with zero or infinite length. Whatever comes out
    // there is discarded by the selects below.
    const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(len2));
    return {select(ok, _mm_mul_ps(v.x, k), fallback.x), select(ok, _mm_mul_ps(v.y, k), fallback.y),
            select(ok, _mm_mul_ps(v.z, k), fallback.z)};
}
// -0.0f has only the sign bit set, so and-not clears the sign and leaves the rest.
inline __m128 abs4(__m128 v) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
// clamp01, NaN passing through as it does there.
inline __m128 clamp4(__m128 v) {
    // Comparisons with NaN are false, so such a lane keeps its value. _mm_min_ps(v, 1) would turn
    // it into 1.
    const __m128 r = select(_mm_cmpgt_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), v);
    return select(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_setzero_ps(), r);
}

}  // namespace

// Works in whole groups of four, so inputs and outputs need room for count rounded up: with count
// 5, lanes 5 to 7 are filled and written as well. The arrays must be 16-byte aligned for the
// aligned loads and stores. A count of 0 does nothing. Only colour is written, not opacity.
template <typename T>
void shade_phong_batch(const Scene& s, PhongBatch& f) noexcept {
    const MaterialModel& m = s.material;
    const int count = f.count;
    // Pad the last group of four with copies of the last fragment.
    for (int i = count; i % 4 != 0; ++i) {
        // Padded lanes need real attributes because the gathers below read through all four
        // pointers.
        f.attrs[i] = f.attrs[count - 1];
        f.b0[i] = f.b0[count - 1];
        f.b1[i] = f.b1[count - 1];
        f.b2[i] = f.b2[count - 1];
        f.sx[i] = f.sx[count - 1];
        f.sy[i] = f.sy[count - 1];
    }
    // The same limit as in triangle_attrs. It keeps the index l within to_light and half when they
    // are gathered.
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
        // When four fragments share their attributes, one value is read and spread over the lanes
        // instead of four separate reads.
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
            // The bump lookup reads different texels for each lane, so the normals go through
            // memory and the scalar function one at a time.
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
            // lights_fixed is 0 or 1, and its negative as an integer is 0 or all ones, which is
            // exactly a lane mask.
            fixed = _mm_castsi128_ps(_mm_setr_epi32(-a[0]->lights_fixed, -a[1]->lights_fixed,
                                                    -a[2]->lights_fixed, -a[3]->lights_fixed));
        }
        const bool all_fixed = _mm_movemask_ps(fixed) == 15;
        Lanes p{zero, zero, zero};
        // The surface point is needed only if some lane must find its own light directions.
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
                // Adding zero to x and y looks idle but follows the scalar sum with the viewer (0,
                // 0, 1), where -0 + 0 becomes +0.
                half = normalize4({_mm_add_ps(to_light.x, zero), _mm_add_ps(to_light.y, zero),
                                   _mm_add_ps(to_light.z, one)},
                                  viewer);
            }
            if (may_fix && _mm_movemask_ps(fixed) != 0) {
                // All four lanes are gathered, even those whose triangle has no fixed lights. The
                // selects below keep the per-point values for those.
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
            // Skips a light that reaches none of the four. In a mixed group the masks add zero to
            // the unlit lanes instead.
            if (_mm_movemask_ps(lit_mask) == 0) continue;
            const __m128 cr = light.rgb[0], cg = light.rgb[1], cb = light.rgb[2];
            diffuse.x = _mm_add_ps(diffuse.x, _mm_and_ps(lit_mask, _mm_mul_ps(cr, ndl)));
            diffuse.y = _mm_add_ps(diffuse.y, _mm_and_ps(lit_mask, _mm_mul_ps(cg, ndl)));
            diffuse.z = _mm_add_ps(diffuse.z, _mm_and_ps(lit_mask, _mm_mul_ps(cb, ndl)));
            __m128 ndh = dot4(n, half);
            if (s.double_side) ndh = abs4(ndh);
            // A highlight needs a lit lane as well as a half-vector cosine above the cutoff, so
            // none appears on a side turned away from the light.
            const __m128 hl_mask = _mm_and_ps(lit_mask, _mm_cmpgt_ps(ndh, cutoff));
            const int hl_bits = _mm_movemask_ps(hl_mask);
            if (hl_bits == 0) continue;
            // highlight(): the power table, read linearly between steps.
            const __m128 t = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(ndh, cutoff), power_scale), steps);
            // Masking before the conversion gives index 0 to lanes without a highlight, so their
            // table reads stay in range. With t = 3.25 the index is 3 and the value lies a quarter
            // of the way from entry 3 to entry 4. t may equal kPowerSteps, so the table needs one
            // entry beyond that.
            const __m128i index = _mm_cvttps_epi32(_mm_and_ps(hl_mask, t));
            const __m128 frac = _mm_sub_ps(t, _mm_cvtepi32_ps(index));
            alignas(16) int idx[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), index);
            const __m128 lo =
                _mm_setr_ps(m.power[idx[0]], m.power[idx[1]], m.power[idx[2]], m.power[idx[3]]);
            const __m128 hi = _mm_setr_ps(m.power[idx[0] + 1], m.power[idx[1] + 1],
                                          m.power[idx[2] + 1], m.power[idx[3] + 1]);
            // The mask removes the lanes that read entry 0 only as a placeholder.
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
            // lift blends the light sum towards 1 by the self-illumination: with 0.25 and a light
            // sum of 0.4 it is 0.4 * 0.75 + 0.25 = 0.55.
            lit[c] = _mm_add_ps(ambient[c], _mm_mul_ps(diffuse_colour[c], lift[c]));
            hl[c] = _mm_mul_ps(_mm_mul_ps(specular[c], sums[c]), strength);
        }
        // Frame and map reads differ per lane, so this step is scalar too. It rewrites lit but
        // leaves hl alone, and the highlight is added at full strength below.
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

#else

// Without SSE2 each fragment goes through shade_fragment on its own, so no padding or alignment is
// needed here.
template <typename T>
void shade_phong_batch(const Scene& s, PhongBatch& f) noexcept {
    for (int i = 0; i < f.count; ++i) {
        const float b[3] = {f.b0[i], f.b1[i], f.b2[i]};
        const Shade shade = shade_fragment<T>(s, *f.attrs[i], f.sx[i], f.sy[i], b);
        f.r[i] = shade.rgb.x;
        f.g[i] = shade.rgb.y;
        f.b[i] = shade.rgb.z;
    }
}

#endif

// The template bodies are in a .cpp file, so other translation units can link only to the
// instances named here. A further pixel type needs its own line for each of the three templates.
template void shade_phong_batch<uint8_t>(const Scene&, PhongBatch&) noexcept;
template void shade_phong_batch<uint16_t>(const Scene&, PhongBatch&) noexcept;
template Vec3 glass_colour<uint8_t>(const Scene&, Vec3, Vec3, float, float) noexcept;
template Vec3 glass_colour<uint16_t>(const Scene&, Vec3, Vec3, float, float) noexcept;
template Shade shade_other<uint8_t>(const Scene&, const TriAttrs&, float, float,
                                    const float[3]) noexcept;
template Shade shade_other<uint16_t>(const Scene&, const TriAttrs&, float, float,
                                     const float[3]) noexcept;

}  // namespace vitrelle

// Per-triangle shading setup: the attributes (corner normals, texture directions, fixed light
// directions, the extras of the smooth modes) of every primitive that shows in a tile.
#include <algorithm>
#include <cmath>

#include "engine/tile_p.h"

namespace vitrelle {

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
    lo_x = std::max(lo_x, static_cast<float>(tile[0] - s.center_x));
    lo_y = std::max(lo_y, static_cast<float>(tile[1] - s.center_y));
    hi_x = std::min(hi_x, static_cast<float>(tile[2] + 1 - s.center_x));
    hi_y = std::min(hi_y, static_cast<float>(tile[3] + 1 - s.center_y));
    if (!(lo_x <= hi_x && lo_y <= hi_y)) return;
    // Depth over the box from the triangle's plane z = z0 + gx (x - x0) + gy (y - y0).
    const float x1 = a.p[1].x - a.p[0].x, y1 = a.p[1].y - a.p[0].y, z1 = a.p[1].z - a.p[0].z;
    const float x2 = a.p[2].x - a.p[0].x, y2 = a.p[2].y - a.p[0].y, z2 = a.p[2].z - a.p[0].z;
    const float det = x1 * y2 - x2 * y1;
    if (!(std::fabs(det) > 1e-6f)) return;
    const float gx = (z1 * y2 - z2 * y1) / det, gy = (x1 * z2 - x2 * z1) / det;
    const float cx = 0.5f * (lo_x + hi_x) - a.p[0].x, cy = 0.5f * (lo_y + hi_y) - a.p[0].y;
    const float zc = a.p[0].z + gx * cx + gy * cy;
    const float half_z = 0.5f * (std::fabs(gx) * (hi_x - lo_x) + std::fabs(gy) * (hi_y - lo_y));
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
        given[k] = q[k]->has_normal != 0 && finite3(q[k]->nx, q[k]->ny, q[k]->nz) &&
                   std::fabs(q[k]->nx) + std::fabs(q[k]->ny) + std::fabs(q[k]->nz) < 1e30f;
        all_given = all_given && given[k];
        if (given[k]) z_sum += q[k]->nz;
    }
    const bool flat_modes =
        s.shading == Shading::unlit || s.shading == Shading::flat || s.shading == Shading::wire;
    if (!all_given || flat_modes) {
        Vec3 f = cross(a.p[1] - a.p[0], a.p[2] - a.p[0]);
        if (f.z < 0) f = f * -1.0f;
        a.face = normalize_or(f, kViewer);
    } else {
        a.face = kViewer;  // only the fallback of a normal that vanishes
    }
    const float turn = z_sum < 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k) {
        a.n[k] = given[k] ? Vec3{q[k]->nx, q[k]->ny, q[k]->nz} * turn : a.face;
    }

    if (s.bump.on) {
        for (int k = 0; k < 3; ++k) {
            a.u[k] = std::isfinite(q[k]->u) ? q[k]->u : 0.0f;
            a.v[k] = std::isfinite(q[k]->v) ? q[k]->v : 0.0f;
        }
        // Screen gradients of u and v over the triangle (x, y of the mesh are screen axes).
        float x1 = a.p[1].x - a.p[0].x, y1 = a.p[1].y - a.p[0].y;
        float x2 = a.p[2].x - a.p[0].x, y2 = a.p[2].y - a.p[0].y;
        float sign = x1 * y2 - x2 * y1 < 0 ? -1.0f : 1.0f;
        auto direction = [&](const float w[3], float out[2]) {
            float w1 = w[1] - w[0], w2 = w[2] - w[0];
            float gx = (w1 * y2 - w2 * y1) * sign, gy = (w2 * x1 - w1 * x2) * sign;
            float len = std::sqrt(gx * gx + gy * gy);
            if (len > 0 && std::isfinite(len)) {
                out[0] = gx / len;
                out[1] = gy / len;
            } else {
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
    auto fix_lights = [&] {
        a.lights_fixed = s.light_count > 0 && s.light_count <= kFixedLights;
        for (int i = 0; i < s.light_count && a.lights_fixed; ++i) {
            const LightModel& l = s.lights[i];
            const Vec3 d{l.position[0] - centre.x, l.position[1] - centre.y,
                         l.position[2] - centre.z};
            a.lights_fixed = extent2 * 900.0f < dot(d, d);
            a.to_light[i] = light_direction(l, centre);
            a.half[i] = normalize_or(a.to_light[i] + kViewer, kViewer);
        }
    };
    fix_lights();
    if (!a.lights_fixed && s.light_count > 0 && s.light_count <= kFixedLights) {
        part_of_tile(s, a, tile, centre, extent2);
        fix_lights();
    }
    a.x = x;
    if (x != nullptr) x->centroid = centre;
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
            Vec3 m = dd > 0 ? sum - d * (2.0f * dot(d, sum) / dd) : sum;
            x->mid[e] = normalize_or(m, normalize_or(sum, a.face)) * 2.0f;
        }
    }
}

// The primitives that show in the tile: the distinct list positions left in the id buffer,
// found through a small hash table (at most one entry per sample, so its size depends on the
// tile alone), put in ascending order and numbered 0, 1, ...; the id buffer is rewritten to
// those numbers. Then their shading attributes, in list order, so that the scattered reads of
// the triangle and point arrays can be fetched ahead.
template <int S>
void gather_attrs(const Scene& scene, const std::vector<ScreenTri>& prims, const uint32_t* list,
                  const TileRect& tile, TileScratch& sc) {
    constexpr size_t kSamples = static_cast<size_t>(kTilePixels) * S;
    const int bounds[4] = {tile.x0, tile.y0, tile.x1, tile.y1};
    int32_t* const keys = sc.hash_key.data();
    int32_t* const values = sc.hash_slot.data();
    const uint32_t mask = static_cast<uint32_t>(sc.hash_key.size()) - 1;
    auto find = [&](int32_t id) {
        uint32_t h = (static_cast<uint32_t>(id) * 2654435761u) & mask;
        while (keys[h] != id && keys[h] != kEmpty)
            h = (h + 1) & mask;
        return h;
    };
    sc.visible.clear();
    // Large triangles leave long runs of one number: look each run up once.
    int32_t last = kEmpty;
    for (size_t i = 0; i < kSamples; ++i) {
        const int32_t id = sc.id[i];
        if (id == last) continue;
        last = id;
        if (id == kEmpty) continue;
        const uint32_t h = find(id);
        if (keys[h] == kEmpty) {
            keys[h] = id;
            sc.hash_used[sc.visible.size()] = h;
            sc.visible.push_back(static_cast<uint32_t>(id));
        }
    }
    std::sort(sc.visible.begin(), sc.visible.end());
    const size_t n = sc.visible.size();
    for (size_t j = 0; j < n; ++j) {
        values[find(static_cast<int32_t>(sc.visible[j]))] = static_cast<int32_t>(j);
        sc.local[j] = list[sc.visible[j]];
    }
    last = kEmpty;
    int32_t slot = kEmpty;
    for (size_t i = 0; i < kSamples; ++i) {
        const int32_t id = sc.id[i];
        if (id == kEmpty) continue;
        if (id != last) {
            last = id;
            slot = values[find(id)];
        }
        sc.id[i] = slot;
    }
    for (size_t j = 0; j < n; ++j)
        keys[sc.hash_used[j]] = kEmpty;

    if (scene.shading == Shading::lines) return;  // "Line" shades without attributes
    auto triangle_of = [&](size_t j) { return prims[sc.local[j]].source & kSourceMask; };
    for (size_t j = 0; j < n; ++j) {
        if (j + 2 * kLookAhead < n) {
            __builtin_prefetch(&scene.triangles[triangle_of(j + 2 * kLookAhead)]);
        }
        if (j + kLookAhead < n) {
            const __Triangle3ds& t = scene.triangles[triangle_of(j + kLookAhead)];
            __builtin_prefetch(&scene.points[t.index0]);
            __builtin_prefetch(&scene.points[t.index1]);
            __builtin_prefetch(&scene.points[t.index2]);
            __builtin_prefetch(reinterpret_cast<const char*>(&scene.points[t.index2]) + 39);
        }
        triangle_attrs(scene, triangle_of(j), bounds, sc.attrs[j],
                       needs_extras(scene) ? &sc.extras[j] : nullptr);
    }
}

template void gather_attrs<1>(const Scene&, const std::vector<ScreenTri>&, const uint32_t*,
                              const TileRect&, TileScratch&);
template void gather_attrs<4>(const Scene&, const std::vector<ScreenTri>&, const uint32_t*,
                              const TileRect&, TileScratch&);

}  // namespace vitrelle

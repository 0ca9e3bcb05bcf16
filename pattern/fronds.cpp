#include "pattern/fronds.h"

#include <climits>
#include <cmath>
#include <utility>

#include "mesh/mesh_transforms.h"
#include "pattern/growth_factor_p.h"
#include "pattern/random.h"

namespace {

// Angle of the direction (dx, dy): atan(dy / dx), minus 3.141592 when dx < 0 and dy <= 0, plus
// 3.141592 when dx < 0 and dy > 0; for dx = 0: 1.5707964 (dy > 0), -1.5707964 (dy < 0), 0.
float direction_angle(float dx, float dy) noexcept {
    if (dx == 0.0f) {
        if (dy > 0.0f) return 1.5707964f;
        if (dy < 0.0f) return -1.5707964f;
        return 0.0f;
    }
    float g = static_cast<float>(std::atan(static_cast<double>(dy) / dx));
    if (dx < 0.0f) g = dy <= 0.0f ? g - 3.141592f : g + 3.141592f;
    return g;
}

}  // namespace

// d = hypot(|dx|, |dy|); by quadrant:
//   dx >= 0, dy > 0:  acos(|dx| / d)             dx < 0, dy > 0:   1.5707964 + acos(|dy| / d)
//   dx < 0, dy <= 0:  3.1415927 + acos(|dx| / d)  dx >= 0, dy <= 0: 4.712389 + acos(|dy| / d)
float polar_angle(FrondPoint a, FrondPoint b) noexcept {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const double ax = std::fabs(dx);
    const double ay = std::fabs(dy);
    const double d = std::hypot(ax, ay);
    double angle;
    if (dx >= 0.0f && dy > 0.0f) {
        angle = std::acos(ax / d);
    } else if (dx < 0.0f && dy > 0.0f) {
        angle = 1.5707964f + std::acos(ay / d);
    } else if (dx < 0.0f) {
        angle = 3.1415927f + std::acos(ax / d);
    } else {
        angle = 4.712389f + std::acos(ay / d);
    }
    return static_cast<float>(angle);
}

int lowest_vertex_edge(int edge_count, const FrondPoint* points, const FrondEdge* edges) noexcept {
    int best = 0;
    for (int i = 1; i < edge_count; ++i) {
        if (points[edges[i].from].y >= points[edges[best].from].y) best = i;
    }
    return best;
}

void rotate_edges(int edge_count, int first, FrondEdge* edges) noexcept {
    if (edge_count <= 0) return;
    first %= edge_count;
    if (first < 0) first += edge_count;
    for (int turn = 0; turn < first; ++turn) {
        const FrondEdge head = edges[0];
        for (int i = 0; i + 1 < edge_count; ++i)
            edges[i] = edges[i + 1];
        edges[edge_count - 1] = head;
    }
}

// d = polar_angle(A, C) - polar_angle(A, B); |d| < 0.00001 changes nothing; d < 0 or
// d > 3.141592 exchanges the coordinates of B and C.
bool fix_winding(const FrondEdge* edges, FrondPoint* points) noexcept {
    FrondPoint& a = points[edges[0].from];
    FrondPoint& b = points[edges[1].from];
    FrondPoint& c = points[edges[1].to];
    // Seen from A, a corner on A itself has no direction: nothing to fix.
    if ((b.x == a.x && b.y == a.y) || (c.x == a.x && c.y == a.y)) return false;
    const float d = polar_angle(a, c) - polar_angle(a, b);
    if (std::fabs(d) < 0.00001f) return false;
    if (d < 0.0f || d > 3.141592f) std::swap(b, c);
    return true;
}

// M = (start + end) / 2; one draw r, u = (r mod 1000) / 1000, hh = h u + h / 2; apex
// M + hh (dx, dy). Points p0 = start, p1 = end, p2 = apex with edges p0->p1, p1->p2, p2->p0,
// rotated so that the edge from the lowest corner (largest y) comes first, winding fixed; then
// the triangle V1 = (p0, u hh), V2 = (p1, u h), V3 = (p2, 0) — the depths stay with the slots.
void build_frond_base(TriangleList& list, float start_x, float start_y, float end_x, float end_y,
                      float dx, float dy, float h) noexcept {
    if (triangle_list_exhausted(list)) return;
    const float mx = (start_x + end_x) / 2.0f;
    const float my = (start_y + end_y) / 2.0f;
    const int r = random_next();
    const float u = static_cast<float>(r % 1000) / 1000.0f;
    const float hh = h * u + h / 2.0f;
    FrondPoint p[3] = {{start_x, start_y}, {end_x, end_y}, {mx + hh * dx, my + hh * dy}};
    FrondEdge e[3] = {{0, 1}, {1, 2}, {2, 0}};
    rotate_edges(3, lowest_vertex_edge(3, p, e), e);
    fix_winding(e, p);
    add_triangle(list, p[0].x, p[0].y, u * hh, p[1].x, p[1].y, u * h, p[2].x, p[2].y, 0.0f);
}

namespace {

// One fan of `fan`'s level: its dispersion t and its Max Triangles v come with it, the rest of
// the inputs from the render's settings.
void grow_fan(TriangleList& list, const FrondSettings& s, const FrondFan& fan, float dispersion,
              int max_triangles) noexcept {
    if (triangle_list_exhausted(list)) return;
    if (fan.depth == 0) {
        random_next();  // drawn and not used
    } else if (fan.depth >= s.max_iterations) {
        return;
    }

    random_next();  // the fan-size draw has no further use
    int k = 1;
    if (!(0.5 * max_triangles < 1.0)) {
        random_next();
        k = trunc_int(0.5 * max_triangles);
    }

    const bool flipped =
        (s.kind == 1 && fan.depth % 2 != 0) || (s.kind == 3 && fan.seed_index % 2 != 0);

    float child_width = (1.0f - s.width_decay) * fan.blade_width;
    if (child_width <= 0.01f) child_width = 0.01f;
    float child_length = (1.0f - s.length_decay) * fan.blade_length;
    if (child_length <= 0.001f) child_length = 0.001f;
    const float child_dispersion = 1.2f * dispersion;
    const int child_max_triangles = trunc_int(1.5 * max_triangles);

    const float x = fan.x, y = fan.y, z = fan.z;
    const float dx = fan.dx, dy = fan.dy;
    const float blade_width = fan.blade_width, blade_length = fan.blade_length;
    float theta = 0.0f;
    float rad = 0.0f;
    for (int i = 0; i < k; ++i) {
        if (triangle_list_exhausted(list)) return;
        g_triangle_count += 1;
        const int n = g_triangle_count;
        const int r = random_next();
        const float e = static_cast<float>(r % 1000) / 1000.0f;
        const float e2 = e * e - 0.5f;
        if (i == 0) {
            float g = direction_angle(dx, dy);
            if (flipped) g = g - 2.0f * static_cast<float>(k) * blade_width;
            theta = g + e2 * dispersion;
            rad = blade_length * (e + 0.5f);
        }
        if (i % 2 != 0) rad = blade_length * (e + 0.5f);
        const float x1 = x + rad * cos_f(theta);
        const float y1 = y + rad * sin_f(theta);
        const float z1 = z + rad * cos_f(static_cast<float>(n - 1));
        theta = theta + blade_width * (e + 0.25f);
        rad = rad + blade_length * e * e;
        const float x2 = x + rad * cos_f(theta);
        const float y2 = y + rad * sin_f(theta);
        const float z2 = z + rad * cos_f(static_cast<float>(n));

        // The store's normal rule gives each corner's (nx, ny) as the unit edge perpendicular
        // of the edge leaving it: E12 at V1, E23 at V2, E31 at V3.
        StoredTriangle t;
        set_vertex_normals(t, x, y, z, x1, y1, z1, x2, y2, z2);
        const float e12x = t.v[0].nx, e12y = t.v[0].ny;
        const float e23x = t.v[1].nx, e23y = t.v[1].ny;
        const float e31x = t.v[2].nx, e31y = t.v[2].ny;
        const float c1x = s.blend * (e12x + e23x) / 2.0f + (1.0f - s.blend) * dx;
        const float c1y = s.blend * (e12y + e23y) / 2.0f + (1.0f - s.blend) * dy;
        const float c2x = (e31x + e23x) / 2.0f;
        const float c2y = (e31y + e23y) / 2.0f;

        if (!store_triangle(list, x, y, z, x1, y1, z1, x2, y2, z2)) return;

        FrondFan child = fan;
        child.depth = fan.depth + 1;
        child.blade_width = child_width;
        child.blade_length = child_length;
        child.x = x1, child.y = y1, child.dx = c1x, child.dy = c1y;  // at the parent's z
        grow_fan(list, s, child, child_dispersion, child_max_triangles);
        child.x = x2, child.y = y2, child.dx = c2x, child.dy = c2y;
        grow_fan(list, s, child, child_dispersion, child_max_triangles);
    }
}

}  // namespace

// One fan. Depth 0 first draws one value it does not use; a deeper call returns at once when
// depth >= w. Fan size: one draw; k = 1 when 0.5 v < 1, otherwise a second draw and
// k = trunc(0.5 v). Side s = -1 for (kind 1, odd depth) or (kind 3, odd seed index), else 1.
// Blade i = 0..k-1, with n the triangle counter after its increment:
//   draw r, e = (r mod 1000) / 1000, e2 = e^2 - 0.5;
//   i = 0: g = angle of (dx, dy), minus 2 k A when s = -1; theta = g + e2 t; rad = L (e + 0.5);
//   odd i: rad = L (e + 0.5);
//   P1 = (x + rad cos theta, y + rad sin theta, z + rad cos(n - 1));
//   theta += A (e + 0.25); rad += L e^2;
//   P2 = (x + rad cos theta, y + rad sin theta, z + rad cos n);
//   triangle (x, y, z), P1, P2 with edge perpendiculars E12, E23, E31 (as the store's normals);
//   children at P1 with direction b (E12 + E23) / 2 + (1 - b) (dx, dy) and at P2 with
//   (E31 + E23) / 2, both at the parent's z, with A' = (1 - pw) A (at least 0.01 above),
//   L' = (1 - pl) L (at least 0.001 above), t' = 1.2 t, v' = trunc(1.5 v), depth + 1.
void grow_frond(TriangleList& list, const FrondSettings& settings, const FrondFan& fan) noexcept {
    grow_fan(list, settings, fan, settings.dispersion, settings.max_triangles);
}

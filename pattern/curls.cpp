#include "pattern/curls.h"

#include <climits>
#include <cmath>
#include <utility>

#include "mesh/mesh_transforms.h"
#include "pattern/growth_factor_p.h"
#include "pattern/random.h"

namespace {

// The local frame of a spiral with centre (cx, cy), direction rot, sweep S and radius R.
// A local point (u, v) is placed with phi = rot - S:
//   X = u cos phi - v sin phi + cx,  Y = u sin phi + v cos phi + cy.
// The eye is O = (-R cos S, -R sin S); the spiral point at angle a and radius r is
// O + r (cos a, sin a), which at a = S, r = R is the local origin, the centre itself.
struct SpiralFrame {
    float cos_phi, sin_phi;
    float cx, cy;
    float eye_u, eye_v;
};

SpiralFrame spiral_frame(float cx, float cy, float rot, float sweep, float radius) noexcept {
    const float phi = rot - sweep;
    return {cos_f(phi), sin_f(phi), cx, cy, -radius * cos_f(sweep), -radius * sin_f(sweep)};
}

struct PlanePoint {
    float x, y;
};

PlanePoint place(const SpiralFrame& f, float u, float v) noexcept {
    return {u * f.cos_phi - v * f.sin_phi + f.cx, u * f.sin_phi + v * f.cos_phi + f.cy};
}

// Local coordinates of the spiral point at angle a and radius r.
void spiral_point(const SpiralFrame& f, float a, float r, float& u, float& v) noexcept {
    u = f.eye_u + r * cos_f(a);
    v = f.eye_v + r * sin_f(a);
}

}  // namespace

// Curl of n steps, dA = S / n, dR = R / n, running from a = S, r = R down to the eye (j = 0..n):
//   p1 = O + r (cos a, sin a)                      the current spiral point
//   p2 = O + (r + dR) (cos(a + dA), sin(a + dA))   the previous one
//   p3 = p1 - 5w (p2 - p1)                         5w chord lengths further on
//   theta = a + dA (S < 0) or a + dA - 3.141592 (S >= 0)
//   p4 = p1 + w (-r sin theta + 2 dR cos theta, r cos theta + 2 dR sin theta)   along the tangent
//   triangle V1 = (P1, z), V2 = (P3, zA), V3 = (P4, zB), zA = (z + r) / 1.5, zB = (z + r) * 1.5,
//   with P3 and P4 exchanged (their z slots kept) when S < 0.
// End point: the image of O + (R / 2) (cos(S / 2), sin(S / 2)). Then one draw v; when
// v mod 100 > 35 and depth < 2, a sub-curl at the image of O + 0.75 R (cos 0.75 S, sin 0.75 S)
// with z = zA of the last triangle + 50, rot +/- 1.570796 (sign of S), sweep -0.85 S, radius
// 0.6 R, trunc(0.75 n) steps, width 0.8 w, depth + 1.
void build_curl(TriangleList& list, float cx, float cy, float z, float rot, float sweep,
                float radius, int n, float width, int depth, float* end_x, float* end_y) noexcept {
    if (n < 1 || triangle_list_exhausted(list)) return;
    const SpiralFrame f = spiral_frame(cx, cy, rot, sweep, radius);
    const float d_angle = sweep / n;
    const float d_radius = radius / n;
    const float spread = 5.0f * width;
    float a = sweep;
    float r = radius;
    float last_z_a = 0.0f;
    for (long long j = 0; j <= n; ++j) {
        float p1u, p1v, p2u, p2v;
        spiral_point(f, a, r, p1u, p1v);
        spiral_point(f, a + d_angle, r + d_radius, p2u, p2v);
        const float p3u = p1u - spread * (p2u - p1u);
        const float p3v = p1v - spread * (p2v - p1v);
        const float theta = sweep < 0.0f ? a + d_angle : a + d_angle - 3.141592f;
        const float ct = cos_f(theta);
        const float st = sin_f(theta);
        const float tu = -r * st + 2.0f * d_radius * ct;
        const float tv = r * ct + 2.0f * d_radius * st;
        const float p4u = p1u + width * tu;
        const float p4v = p1v + width * tv;

        const PlanePoint q1 = place(f, p1u, p1v);
        PlanePoint q3 = place(f, p3u, p3v);
        PlanePoint q4 = place(f, p4u, p4v);
        const float z_a = (z + r) / 1.5f;
        const float z_b = (z + r) * 1.5f;
        if (sweep < 0.0f) std::swap(q3, q4);
        add_triangle(list, q1.x, q1.y, z, q3.x, q3.y, z_a, q4.x, q4.y, z_b);
        if (triangle_list_exhausted(list)) return;
        last_z_a = z_a;
        a = a - d_angle;
        r = r - d_radius;
    }

    float eu, ev;
    spiral_point(f, sweep / 2.0f, radius / 2.0f, eu, ev);
    const PlanePoint end = place(f, eu, ev);
    if (end_x) *end_x = end.x;
    if (end_y) *end_y = end.y;

    const int v = random_next();
    if (v % 100 > 35 && depth < 2) {
        float qu, qv;
        spiral_point(f, 0.75f * sweep, 0.75f * radius, qu, qv);
        const PlanePoint q = place(f, qu, qv);
        const float sub_rot = sweep >= 0.0f ? rot + 1.570796f : rot - 1.570796f;
        build_curl(list, q.x, q.y, last_z_a + 50.0f, sub_rot, -0.85f * sweep, 0.6f * radius,
                   trunc_int(0.75 * n), 0.8f * width, depth + 1, nullptr, nullptr);
    }
}

// Chain: e = n when n > 0, otherwise trunc((|turn| length + length) / 10), at least 7.
// Lead-in: the fan, or the counter-curl (start, z, rot0, -turn / 2, length / 2, e div 2,
// width / 2, depth 0) with rot0 = angle -/+ 1.570796 + turn / 3 (minus when turn > 0).
// Then `count` curls; after each: one draw v, rho = ((v mod 2000) - 1000) / 2000; the next curl
// starts at this one's end point, z + 10, angle + clamp(0.3 turn, +/-0.785398), turn * -1.25,
// length * 0.8 ((rho + 1) / 8 + 0.75), width 0.85 of the argument, steps trunc(1.15 k).
void build_curl_chain(TriangleList& list, const CurlChainShape& chain, float start_x, float start_y,
                      float z) noexcept {
    const int count = chain.count;
    const float angle = chain.angle, turn = chain.turn, length = chain.length, width = chain.width;
    const bool fan = chain.fan;
    const int n = chain.steps;
    if (triangle_list_exhausted(list)) return;
    int e = n;
    if (n <= 0) {
        e = trunc_int((std::fabs(turn) * length + length) / 10.0f);
        if (e < 7) e = 7;
    }

    if (fan) {
        build_curl_fan(list, start_x, start_y, z, angle, turn, length);
    } else {
        const float rot0 =
            turn > 0.0f ? angle - 1.570796f + turn / 3.0f : angle + 1.570796f + turn / 3.0f;
        build_curl(list, start_x, start_y, z, rot0, -turn / 2.0f, length / 2.0f, e / 2,
                   width / 2.0f, 0, nullptr, nullptr);
    }

    float px = start_x;
    float py = start_y;
    float zc = z;
    float ang = angle;
    float t = turn;
    float len = length;
    float wc = width;
    int k = e;
    float delta = 0.3f * turn;
    if (delta > 0.785398f) delta = 0.785398f;
    if (delta < -0.785398f) delta = -0.785398f;
    for (int i = 0; i < count; ++i) {
        if (triangle_list_exhausted(list)) return;
        float ex = px;
        float ey = py;
        build_curl(list, px, py, zc, ang, t, len, k, wc, 0, &ex, &ey);
        if (triangle_list_exhausted(list)) return;
        const int v = random_next();
        const float rho = static_cast<float>((v % 2000) - 1000) / 2000.0f;
        px = ex;
        py = ey;
        zc = zc + 10.0f;
        ang = ang + delta;
        t = -1.25f * t;
        len = len * 0.8f * ((rho + 1.0f) / 8.0f + 0.75f);
        wc = 0.85f * width;
        k = trunc_int(1.15 * k);
    }
}

// Fan: step = 0.27488929 (2.1991143 / 8 in single precision), a = angle + 2.1991144 when
// turn > 0, otherwise a = angle - 2.1991144 and the step negative; rad = length / 3,
// dr = length / 20. Blade i = 0..7 (rad halved first for i = 7):
//   P1 = start + rad (cos a, sin a),  P2 = start + (rad + dr) (cos(a + step), sin(a + step)),
//   exchanged when turn < 0; triangle V1 = (start, z), V2 = (P1, z / 2), V3 = (P2, 1.5 z);
//   then a += step, rad += dr.
void build_curl_fan(TriangleList& list, float start_x, float start_y, float z, float angle,
                    float turn, float length) noexcept {
    if (triangle_list_exhausted(list)) return;
    float step = 0.27488929f;
    float a;
    if (turn > 0.0f) {
        a = angle + 2.1991144f;
    } else {
        a = angle - 2.1991144f;
        step = -step;
    }
    float rad = length / 3.0f;
    const float dr = length / 20.0f;
    for (int i = 0; i < 8; ++i) {
        if (i == 7) rad = rad / 2.0f;
        PlanePoint p1{start_x + rad * cos_f(a), start_y + rad * sin_f(a)};
        const float rad2 = rad + dr;
        const float a2 = a + step;
        PlanePoint p2{start_x + rad2 * cos_f(a2), start_y + rad2 * sin_f(a2)};
        if (turn < 0.0f) std::swap(p1, p2);
        add_triangle(list, start_x, start_y, z, p1.x, p1.y, z / 2.0f, p2.x, p2.y, 1.5f * z);
        if (triangle_list_exhausted(list)) return;
        a = a + step;
        rad = rad + dr;
    }
}

// Fern: the stem spiral of a curl (not drawn), dA = S / n, dR = R / n, with the fixed decrements
// ddR = p dR / n and ddA = p dA / n; m = nt when nt > 0, otherwise 3 |t0| + R / 15, at least 7.
// From i = n, a = S, r = R while i >= 0, at the stem point P:
//   frond radius fr = R (i + 0.4) / n * 0.25 (stop when under 3), sweep tt = (n - i) dt + t0
//   (at least 0.00001 in size, negative when S < 0);
//   direction beta = rot + 1.570796 (style 2) or phi + a + 2 dA + 1.570796 (style 3);
//   curls (P, z, beta, tt, fr, trunc(m), w, depth 3) and (P, z, beta + 3.141592, -tt, ...);
//   then z -= 50, dR -= ddR, dA -= ddA, m -= 0.5 (at least 7), i -= 1, r -= dR, a -= dA.
void build_fern(TriangleList& list, const FernShape& fern, float start_x, float start_y,
                float z) noexcept {
    const FernStyle style = fern.style;
    const float rot = fern.rot, sweep = fern.sweep, radius = fern.radius, width = fern.width;
    const int n = fern.stem_steps, nt = fern.frond_steps;
    const float p = fern.proportion, t0 = fern.frond_turn, dt = fern.proportion_turn;
    if (n < 1 || triangle_list_exhausted(list)) return;
    const SpiralFrame f = spiral_frame(start_x, start_y, rot, sweep, radius);
    const float phi = rot - sweep;
    float d_angle = sweep / n;
    float d_radius = radius / n;
    const float dd_radius = p * d_radius / n;
    const float dd_angle = p * d_angle / n;
    float m = static_cast<float>(nt);
    if (nt <= 0) {
        m = 3.0f * std::fabs(t0) + radius / 15.0f;
        if (m < 7.0f) m = 7.0f;
    }
    int i = n;
    float a = sweep;
    float r = radius;
    float zc = z;
    while (i >= 0) {
        if (triangle_list_exhausted(list)) return;
        float u, v;
        spiral_point(f, a, r, u, v);
        const PlanePoint stem = place(f, u, v);
        const float frond_radius = radius * (static_cast<float>(i) + 0.4f) / n * 0.25f;
        float tt = static_cast<float>(n - i) * dt + t0;
        if (frond_radius < 3.0f) return;
        if (std::fabs(tt) < 0.00001f) tt = sweep < 0.0f ? -0.00001f : 0.00001f;
        const float beta =
            style == kFernStemFollowing ? phi + a + 2.0f * d_angle + 1.570796f : rot + 1.570796f;
        const int steps = trunc_int(m);
        build_curl(list, stem.x, stem.y, zc, beta, tt, frond_radius, steps, width, 3, nullptr,
                   nullptr);
        if (triangle_list_exhausted(list)) return;
        build_curl(list, stem.x, stem.y, zc, beta + 3.141592f, -tt, frond_radius, steps, width, 3,
                   nullptr, nullptr);
        zc = zc - 50.0f;
        d_radius = d_radius - dd_radius;
        d_angle = d_angle - dd_angle;
        m = m - 0.5f;
        if (m < 7.0f) m = 7.0f;
        i = i - 1;
        r = r - d_radius;
        a = a - d_angle;
    }
}

// With dx = x1 - x2, dy = y1 - y2: dy = 0 gives 270 when x1 < x2, else 90; otherwise
// b = -atan(dx / dy) * 57.29579143313326, plus 180 when dy > 0, else plus 360 when dx < 0.
float bearing_degrees(float x1, float y1, float x2, float y2) noexcept {
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    if (dy == 0.0f) return x1 < x2 ? 270.0f : 90.0f;
    double b = -std::atan(static_cast<double>(dx) / dy) * 57.29579143313326;
    if (dy > 0.0f) {
        b += 180.0;
    } else if (dx < 0.0f) {
        b += 360.0;
    }
    return static_cast<float>(b);
}

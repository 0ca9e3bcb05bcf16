#include "growth/walk.h"

#include <cmath>

#include "mesh/render_abort.h"
#include "pattern/bezier.h"
#include "pattern/random.h"

void apply_direction_variant(int v, float& dx, float& dy) noexcept {
    switch (v) {
        case 2:
            dx = -dx, dy = -dy;
            break;
        case 3:
            dx = std::fabs(dx), dy = std::fabs(dy);
            break;
        case 4:
            dx = -dx;
            break;
        case 5:
            dy = -dy;
            break;
        case 6:
            dx = std::fabs(dx);
            break;
        case 7:
            dy = std::fabs(dy);
            break;
        default:
            break;  // 1, 0 and anything else keep the direction
    }
}

namespace {

// The values fixed by the walk's setup.
struct WalkPlan {
    float F;    // n x completance / 100, the real number of fully grown links
    int G;      // F truncated
    float fr;   // reach of the last walked link (F - G, or 1 when that is 0)
    int K;      // links in the fade zone
    int total;  // links walked
};

WalkPlan plan_walk(const WalkSettings& s, int n) {
    WalkPlan p;
    p.F = static_cast<float>(n) * s.completance / 100.0f;
    p.G = static_cast<int>(std::trunc(p.F));
    p.fr = p.F - static_cast<float>(p.G);
    int J = p.G;
    if (p.fr > 0) {
        J = p.G + 1;
    } else {
        p.fr = 1;
    }
    p.K = static_cast<int>(std::trunc(static_cast<float>(n) * s.completance_distance / 100.0f));
    p.total = J + p.K < n ? J + p.K : n;
    return p;
}

// The geometry of one link: its extent Q, interval measure im, start point, step U and,
// for an edge frame, the fixed direction and step offset.
struct LinkGeometry {
    float Q, im;
    float px, py;  // start point (edge frame)
    float sx, sy;  // step offset (edge frame)
    float dx, dy;  // direction (edge frame)
    float U;
};

LinkGeometry edge_link_geometry(const WalkSettings& s, const WalkConstants& r, const WalkContour& c,
                                int i, int v, int width) {
    const SkeletonLink& link = c.links[i];
    const SkeletonPoint& from = c.points[link.from];
    const SkeletonPoint& to = c.points[link.to];
    LinkGeometry g;
    g.Q = link.spacing * 400.0f / static_cast<float>(width);
    g.dx = link.dx;
    g.dy = link.dy;
    apply_direction_variant(v, g.dx, g.dy);
    g.im = g.Q / r.edge_measure_divisor;
    g.px = from.x;
    g.py = from.y;
    const float ex = (to.x - from.x) / g.Q;
    const float ey = (to.y - from.y) / g.Q;
    g.U = s.interval / r.edge_step_divisor;
    if (g.U > g.Q) g.U = g.Q;
    if (g.U < 0.25f) g.U = 0.25f;
    g.sx = ex * g.U;
    g.sy = ey * g.U;
    return g;
}

// Segment i of the custom contour as two Bezier axes.
void custom_segment(const CustomContour& c, int i, BezierAxis& x, BezierAxis& y) {
    const CustomContourEntry& a = c.entries[i];
    const CustomContourEntry& b = c.entries[(i + 1) % c.count];
    x = BezierAxis{a.x, a.out_x, b.in_x, b.x};
    y = BezierAxis{a.y, a.out_y, b.in_y, b.y};
}

int contour_links(const WalkContour& contour) {
    return contour.custom != nullptr ? contour.custom->count : contour.link_count;
}

}  // namespace

void walk_contour(const WalkSettings& s, WalkRules& rules, const WalkContour& contour, int width,
                  int height, TriangleList& list) noexcept {
    g_triangle_count = 0;
    random_seed(static_cast<uint32_t>(s.seed + 1212));
    const int total = walked_links(s, contour, width);
    for (int i = 0; i < total && !triangle_list_exhausted(list); ++i)
        walk_link(s, rules, contour, i, width, height, list);
}

int walked_links(const WalkSettings& s, const WalkContour& contour, int width) noexcept {
    const int n = contour_links(contour);
    if (n <= 0 || width <= 0) return 0;
    return plan_walk(s, n).total;
}

void walk_link(const WalkSettings& s, WalkRules& rules, const WalkContour& contour, int i,
               int width, int height, TriangleList& list) noexcept {
    const bool custom = contour.custom != nullptr;
    const int n = contour_links(contour);
    if (n <= 0 || width <= 0) return;
    const WalkPlan plan = plan_walk(s, n);
    if (i < 0 || i >= plan.total || triangle_list_exhausted(list)) return;
    const float hW = static_cast<float>(width / 2);
    const float hH = static_cast<float>(height / 2);
    const float D = s.depend;

    const float I = (i == plan.total - 1) ? plan.fr : 1.0f;
    random_seed(rules.link_seed(s.seed, i));
    const int v = s.direction_mode == 8 ? i % 7 : s.direction_mode;

    // Fade values and base sizes.
    float f0 = 1, f1 = 1;
    if (i >= plan.G && plan.K != 0) {
        f0 = 1.0f - static_cast<float>(i - plan.G) / static_cast<float>(plan.K);
        f1 = 1.0f - static_cast<float>(i + 1 - plan.G) / static_cast<float>(plan.K);
    }
    float N = f0 * s.length;
    float M = f0 * s.width;
    float T_link = f0 * s.turn;

    LinkGeometry g{};
    BezierAxis bx{}, by{};
    if (custom) {
        const double fraction = contour.custom->fractions[i];
        g.Q = static_cast<float>(fraction * width);
        g.im = static_cast<float>(2.0 * fraction);
        // A zero-length entry places nothing (the last entry of an open path is one).
        if (fraction == 0 || g.Q == 0) return;
        custom_segment(*contour.custom, i, bx, by);
        g.U = s.interval / rules.constants.custom_step_divisor;
        if (g.U < 0.25f) g.U = 0.25f;
        if (g.U > g.Q) g.U = g.Q;
    } else {
        g = edge_link_geometry(s, rules.constants, contour, i, v, width);
    }

    // Interval dependence; the kept values carry the fade f0 already.
    M = M * (g.im * D / 4 + 1 - D / 4);
    const float M_keep = M;
    if (M < 0.01f) M = 0.01f;
    N = N * (g.im * D + 1 - D);
    const float N_keep = N;
    if (N < 0.01f) N = 0.01f;
    T_link = T_link * (g.im * D + 1 - D);
    if (T_link < 0.01f) T_link = 0.01f;

    float V = 0;
    float px = g.px, py = g.py;
    for (;;) {
        if (triangle_list_exhausted(list)) return;
        if (render_abort_poll()) {  // the host asked the render to stop
            list.exhausted = true;
            return;
        }
        // Fade zone: sizes follow the fade value along the link, and the last link tapers
        // to nothing at the fraction I of its extent.
        if (i >= plan.G) {
            const float T = V / g.Q;
            float w = f1 * T + (1 - T) * f0;
            if (plan.K > 0) w = w + plan.F / static_cast<float>(plan.K);
            if (w > 1) w = 1;
            N = N_keep * w;
            M = M_keep * w;
            if (I < 1) {
                if (T > I) break;
                if (I != 0) {
                    N *= 1 - T / I;
                    M *= 1 - T / I;
                }
            }
        }

        WalkStep step;
        step.link = i;
        if (custom) {
            double qx, qy, tx, ty;
            bezier_point_tangent_at_fraction(V / g.Q, bx, by, qx, qy, tx, ty);
            px = static_cast<float>(qx - hW);
            py = static_cast<float>(qy - hH);
            double L = std::sqrt(tx * tx + ty * ty);
            if (L == 0) L = 1;
            step.dx = static_cast<float>(-ty / L);
            step.dy = static_cast<float>(tx / L);
            apply_direction_variant(v, step.dx, step.dy);
            double nx, ny;
            bezier_point_at_fraction((V + g.U) / g.Q, bx, by, nx, ny);
            step.ex = px + (static_cast<float>(nx - hW) - px);
            step.ey = py + (static_cast<float>(ny - hH) - py);
        } else {
            step.dx = g.dx;
            step.dy = g.dy;
            step.ex = px + g.sx;
            step.ey = py + g.sy;
        }
        step.px = px;
        step.py = py;
        step.step = g.U;
        step.length = N;
        step.width = M;
        step.turn = T_link;
        rules.place(step, list);

        if (V >= g.Q) break;
        px = step.ex;
        py = step.ey;
        V = V + g.U;
        if (V >= g.Q) break;
    }
}

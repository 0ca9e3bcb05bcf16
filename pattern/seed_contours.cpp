#include "pattern/seed_contours.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/page_memory.h"

float g_point_interval = 0.0f;

namespace {

enum class RunAxis { x, y };

// One run; the running coordinate c goes from start to end along `axis`, the other coordinate
// is `fixed`. For each point at c:
//   q = |c - centre| / scale + 0.01,  interval = G / 2 + G q^2   (G = g_point_interval)
//   if c + interval > end: interval = end - c when that is at least 1, otherwise 1
// and every point after the first of the run is linked to the one before it, the link holding
// the interval computed at its "to" point. The run therefore ends on the end value or less than
// 1 before it, and its last link holds 1. The interval is G / 2 (plus a hair) at the centre and
// about 0.76 G half a scale away from it.
bool add_run(RunAxis axis, int& point_count, int& link_count, SkeletonPointList& points,
             SkeletonLinkList& links, float fixed, float start, float scale, float end,
             float centre, float dx, float dy, float dz) noexcept {
    const float g = g_point_interval;
    // A non-positive (or NaN) interval would never advance c: seed nothing.
    if (!(g > 0.0f)) return true;
    try {
        float c = start;
        int i = 0;
        while (c <= end) {
            if (point_count == INT_MAX || (i > 0 && link_count == INT_MAX)) return false;
            const int n = point_count;
            SkeletonPoint point{};
            point.x = axis == RunAxis::x ? c : fixed;
            point.y = axis == RunAxis::x ? fixed : c;
            point.z = 0.0f;
            point.dx = dx;
            point.dy = dy;
            point.dz = dz;
            point.flag = 1;
            points.push_back(point);

            const float q = std::fabs(c - centre) / scale + 0.01f;
            float interval = g / 2.0f + g * q * q;
            if (c + interval > end) interval = (end - c >= 1.0f) ? end - c : 1.0f;
            const float next = c + interval;

            if (i > 0) {
                SkeletonLink link{};
                link.from = n - 1;
                link.to = n;
                link.dx = dx;
                link.dy = dy;
                link.dz = dz;
                link.spacing = interval;
                link.flag = 1;
                links.push_back(link);
                link_count += 1;
            }
            i += 1;
            point_count += 1;
            // Where the interval is below the coordinate's precision c cannot move any more;
            // end the run there rather than loop for ever.
            if (!(next > c)) break;
            c = next;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The start of every frame builder: counts 0, arrays null, empty building lists.
struct FrameBuild {
    SkeletonPointList points;
    SkeletonLinkList links;
};

void begin_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                 SkeletonLink*& links) noexcept {
    point_count = 0;
    link_count = 0;
    points = nullptr;
    links = nullptr;
}

// The end of every frame builder: flatten when all runs succeeded; otherwise free the lists and
// hand back an empty contour.
bool end_frame(bool runs_ok, FrameBuild& build, int& point_count, int& link_count,
               SkeletonPoint*& points, SkeletonLink*& links) noexcept {
    if (runs_ok &&
        flatten_skeleton(links, points, link_count, point_count, build.links, build.points)) {
        return true;
    }
    free_skeleton_list(build.links);
    free_skeleton_list(build.points);
    begin_frame(point_count, link_count, points, links);
    return false;
}

}  // namespace

bool add_run_x(int& point_count, int& link_count, SkeletonPointList& points,
               SkeletonLinkList& links, float y, float start, float scale, float end, float centre,
               float dx, float dy, float dz) noexcept {
    return add_run(RunAxis::x, point_count, link_count, points, links, y, start, scale, end, centre,
                   dx, dy, dz);
}

bool add_run_y(int& point_count, int& link_count, SkeletonPointList& points,
               SkeletonLinkList& links, float x, float start, float scale, float end, float centre,
               float dx, float dy, float dz) noexcept {
    return add_run(RunAxis::y, point_count, link_count, points, links, x, start, scale, end, centre,
                   dx, dy, dz);
}

bool build_edge_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                      SkeletonLink*& links, float x0, float width, float y, float sign) noexcept {
    begin_frame(point_count, link_count, points, links);
    FrameBuild b;
    const bool ok = add_run_x(point_count, link_count, b.points, b.links, y, x0, width,
                              width / 2.0f, 0.0f, 0.0f, sign, 0.0f);
    return end_frame(ok, b, point_count, link_count, points, links);
}

bool build_two_edge_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                          SkeletonLink*& links, float x0, float width, float y_top,
                          float y_bottom) noexcept {
    begin_frame(point_count, link_count, points, links);
    FrameBuild b;
    const float end = width / 2.0f;
    const bool ok = add_run_x(point_count, link_count, b.points, b.links, y_top, x0, width, end,
                              0.0f, 0.0f, 1.0f, 0.0f) &&
                    add_run_x(point_count, link_count, b.points, b.links, y_bottom, x0, width, end,
                              0.0f, 0.0f, -1.0f, 0.0f);
    return end_frame(ok, b, point_count, link_count, points, links);
}

bool build_perimeter_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                           SkeletonLink*& links, float x0, float y0, float width,
                           float height) noexcept {
    begin_frame(point_count, link_count, points, links);
    FrameBuild b;
    const float y1 = y0 + height;
    const float x1 = x0 + width;
    const float side_centre = (y0 + y1) / 2.0f;
    const bool ok = add_run_y(point_count, link_count, b.points, b.links, x0, y0, height, y1,
                              side_centre, 1.0f, 0.0f, 0.0f) &&
                    add_run_y(point_count, link_count, b.points, b.links, x1, y0, height, y1,
                              side_centre, -1.0f, 0.0f, 0.0f) &&
                    add_run_x(point_count, link_count, b.points, b.links, y1, x0, width, x1, 0.0f,
                              0.0f, -1.0f, 0.0f) &&
                    add_run_x(point_count, link_count, b.points, b.links, y0, x0, width, x1, 0.0f,
                              0.0f, 1.0f, 0.0f);
    return end_frame(ok, b, point_count, link_count, points, links);
}

bool build_u_frame(int& point_count, int& link_count, SkeletonPoint*& points, SkeletonLink*& links,
                   float x0, float y0, float width, float height) noexcept {
    begin_frame(point_count, link_count, points, links);
    FrameBuild b;
    const float y1 = y0 + height;
    const float ys = y0 + (y1 - y0) / 3.0f;
    const float x1 = x0 + width;
    const bool ok = add_run_y(point_count, link_count, b.points, b.links, x0, ys, height, y1, ys,
                              1.0f, 0.0f, 0.0f) &&
                    add_run_y(point_count, link_count, b.points, b.links, x1, ys, height, y1, ys,
                              -1.0f, 0.0f, 0.0f) &&
                    add_run_x(point_count, link_count, b.points, b.links, y1, x0, width, x1, 0.0f,
                              0.0f, -1.0f, 0.0f);
    return end_frame(ok, b, point_count, link_count, points, links);
}

bool build_window_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                        SkeletonLink*& links, float x0, float y0, float width,
                        float height) noexcept {
    begin_frame(point_count, link_count, points, links);
    FrameBuild b;
    const float pw = width / 2.0f;
    const float ph = height / 2.0f;
    const float corners[4][2] = {{x0, y0}, {x0, y0 + ph}, {x0 + pw, y0 + ph}, {x0 + pw, y0}};
    bool ok = true;
    for (int pane = 0; pane < 4 && ok; ++pane) {
        const float px = corners[pane][0];
        const float py = corners[pane][1];
        const float side_centre = py + height / 4.0f;
        const float top_centre = px + width / 4.0f;
        ok = add_run_y(point_count, link_count, b.points, b.links, px, py, ph, py + ph, side_centre,
                       1.0f, 0.0f, 0.0f) &&
             add_run_y(point_count, link_count, b.points, b.links, px + pw, py, ph, py + ph,
                       side_centre, -1.0f, 0.0f, 0.0f) &&
             add_run_x(point_count, link_count, b.points, b.links, py + ph, px, pw, px + pw,
                       top_centre, 0.0f, -1.0f, 0.0f) &&
             add_run_x(point_count, link_count, b.points, b.links, py, px, pw, px + pw, top_centre,
                       0.0f, 1.0f, 0.0f);
    }
    return end_frame(ok, b, point_count, link_count, points, links);
}

bool flatten_skeleton(SkeletonLink*& links, SkeletonPoint*& points, int link_count, int point_count,
                      SkeletonLinkList& link_list, SkeletonPointList& point_list) noexcept {
    links = nullptr;
    points = nullptr;
    bool ok = point_count >= 0 && link_count >= 0 &&
              static_cast<size_t>(point_count) <= point_list.size() &&
              static_cast<size_t>(link_count) <= link_list.size();
    if (ok && point_count > 0) {
        points = static_cast<SkeletonPoint*>(page_alloc(sizeof(SkeletonPoint) * point_count));
        ok = points != nullptr;
    }
    if (ok && link_count > 0) {
        links = static_cast<SkeletonLink*>(page_alloc(sizeof(SkeletonLink) * link_count));
        ok = links != nullptr;
    }
    if (ok) {
        if (point_count > 0) {
            std::memcpy(points, point_list.data(), sizeof(SkeletonPoint) * point_count);
        }
        if (link_count > 0) {
            std::memcpy(links, link_list.data(), sizeof(SkeletonLink) * link_count);
        }
    } else {
        free_skeleton_arrays(points, links);
    }
    free_skeleton_list(link_list);
    free_skeleton_list(point_list);
    return ok;
}

void free_skeleton_list(SkeletonPointList& list) noexcept {
    SkeletonPointList().swap(list);
}

void free_skeleton_list(SkeletonLinkList& list) noexcept {
    SkeletonLinkList().swap(list);
}

void free_skeleton_arrays(SkeletonPoint*& points, SkeletonLink*& links) noexcept {
    page_free(points);
    page_free(links);
    points = nullptr;
    links = nullptr;
}

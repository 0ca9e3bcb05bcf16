// Seed contours of the edge frames: seed points along straight runs (an edge, the perimeter, a U,
// four window panes), each run carrying its inward growth direction, and links joining
// consecutive points of one run. The growth renders walk the links and grow frost from them.
//
// Seeds are denser towards the middle of each run: the interval grows with the square of the
// distance from the run's centre. The base interval is g_point_interval.
//
// Errors: a frame builder returns false when memory for the building lists or the arrays could
// not be obtained; then both counts are 0, both arrays null and nothing was written through a
// null pointer. A g_point_interval that is not positive (or NaN) seeds nothing: every run
// returns without points, so the frame comes back empty (counts 0, arrays null, true).
#pragma once

#include <cstdint>
#include <vector>

// One seed point.
struct SkeletonPoint {
    float x, y;          // plane coordinates, origin at the layer centre, y downward
    float z;             // always 0
    float dx, dy, dz;    // the run's inward unit growth direction
    unsigned char flag;  // always 1
};

// Joins two consecutive points of one run.
struct SkeletonLink {
    int32_t from, to;    // indices into the whole point array; to = from + 1
    float dx, dy, dz;    // the run's growth direction
    float spacing;       // distance from the "to" point to the next point of its run; 1 on the last
    unsigned char flag;  // always 1
};

// The base interval G in plane units ("Minimal Interval" / 1000 x the output width); the growth
// renders set it before building and step by it later. Must be positive to seed anything.
extern float g_point_interval;

// Building lists: growable arrays that keep the records in the order they were appended.
using SkeletonPointList = std::vector<SkeletonPoint>;
using SkeletonLinkList = std::vector<SkeletonLink>;

// One run along x at the fixed y, from `start` to `end` (see seed_contours.cpp for the spacing
// rule). Appends points (c, y) and links; point_count and link_count grow with them. Returns
// false when a record could not be stored.
bool add_run_x(int& point_count, int& link_count, SkeletonPointList& points,
               SkeletonLinkList& links, float y, float start, float scale, float end, float centre,
               float dx, float dy, float dz) noexcept;

// The same along y at the fixed x: points (x, c).
bool add_run_y(int& point_count, int& link_count, SkeletonPointList& points,
               SkeletonLinkList& links, float x, float start, float scale, float end, float centre,
               float dx, float dy, float dz) noexcept;

// Frame builders. Each sets both counts to 0 and both arrays to null, appends its runs and ends
// with flatten_skeleton. The arrays come from page memory and belong to the caller, who
// releases them with free_skeleton_arrays. The renders pass x0 = -W / 2, y0 = -H / 2.

// One x-run at y from x0 to W / 2, direction (0, sign, 0), centre 0, scale W.
bool build_edge_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                      SkeletonLink*& links, float x0, float width, float y, float sign) noexcept;

// x-runs at y_top (direction (0, 1, 0)) and at y_bottom (direction (0, -1, 0)), both from x0 to
// W / 2, centre 0, scale W.
bool build_two_edge_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                          SkeletonLink*& links, float x0, float width, float y_top,
                          float y_bottom) noexcept;

// y-runs at x0 (direction (1, 0, 0)) and x0 + W (direction (-1, 0, 0)) from y0 to y0 + H,
// centre (y0 + (y0 + H)) / 2, scale H; then x-runs at y0 + H (direction (0, -1, 0)) and y0
// (direction (0, 1, 0)) from x0 to x0 + W, centre 0, scale W.
bool build_perimeter_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                           SkeletonLink*& links, float x0, float y0, float width,
                           float height) noexcept;

// With ys = y0 + ((y0 + H) - y0) / 3: y-runs at x0 (direction (1, 0, 0)) and x0 + W (direction
// (-1, 0, 0)) from ys to y0 + H, centre ys, scale H; then an x-run at y0 + H from x0 to x0 + W,
// direction (0, -1, 0), centre 0, scale W.
bool build_u_frame(int& point_count, int& link_count, SkeletonPoint*& points, SkeletonLink*& links,
                   float x0, float y0, float width, float height) noexcept;

// Four panes of W / 2 by H / 2 with top-left corners (x0, y0), (x0, y0 + H / 2),
// (x0 + W / 2, y0 + H / 2), (x0 + W / 2, y0), in this order. Each pane (px, py): y-runs at px
// (direction (1, 0, 0)) and px + W / 2 (direction (-1, 0, 0)) from py to py + H / 2, centre
// py + H / 4, scale H / 2; x-runs at py + H / 2 (direction (0, -1, 0)) and py (direction
// (0, 1, 0)) from px to px + W / 2, centre px + W / 4, scale W / 2.
bool build_window_frame(int& point_count, int& link_count, SkeletonPoint*& points,
                        SkeletonLink*& links, float x0, float y0, float width,
                        float height) noexcept;

// Copies the first point_count points and link_count links of the building lists, in order,
// into new page-memory arrays, then frees the link list and the point list. A count of 0 gives
// a null array. Returns false (both arrays null, nothing copied) when an array could not be
// allocated or a count exceeds its list; the lists are freed in every case.
bool flatten_skeleton(SkeletonLink*& links, SkeletonPoint*& points, int link_count, int point_count,
                      SkeletonLinkList& link_list, SkeletonPointList& point_list) noexcept;

// Frees every record of one building list and leaves it empty.
void free_skeleton_list(SkeletonPointList& list) noexcept;
void free_skeleton_list(SkeletonLinkList& list) noexcept;

// Releases the two arrays of a finished contour (null is ignored) and sets them to null.
void free_skeleton_arrays(SkeletonPoint*& points, SkeletonLink*& links) noexcept;

// The contour walk: places frost elements at regular steps along every link of a seed contour
// (an edge frame) or every segment of a custom mask path, with the completance fade, the
// direction variants, the interval dependence and per-link reseeding.
//
// One routine serves both growth plug-ins: the walk constants, the reseeding rule and the
// element placement come in a WalkRules record (Basement: a base triangle and a frond per step;
// Up: a curl chain or a fern per step).
#pragma once

#include <cstdint>

#include "growth/custom_contour.h"
#include "pattern/seed_contours.h"
#include "mesh/triangle_store.h"

// Values computed once per render, before the walk. Sizes in output pixels unless noted.
struct WalkSettings {
    int seed = 0;                    // "Random Seed"
    float interval = 0;              // g_point_interval: "Minimal Interval" / 1000 x W
    int direction_mode = 1;          // 1..7 = "Direct#1".."Direct#7", 8 = "ALL Directions"
    int kind = 1;                    // "Tessaline Kind"
    int max_iterations = 1;          // "Max Iterations"
    int max_triangles = 0;           // "Max Triangles"
    float width = 0;                 // "Width", as entered
    float length = 0;                // the plug-in's length unit ("Length" x W / 400 in Basement)
    float completance = 100;         // percent
    float completance_distance = 0;  // percent
    float dispersion = 0;            // "Dispersion"
    float lose = 0;                  // "Lose Initial Direction" / 100 (Basement)
    float proportion_length = 0;     // "Proportion Lenght" / 200 (Basement)
    float proportion_width = 0;      // "Proportion Width" / 200 (Basement)
    float depend = 0;                // "Depend on Interval" / 100, called D
    float turn = 0;                  // "Turn" in radians (Up); 0 in Basement
};

// One element to place: the step's start point p, its end point, the growth direction d after
// the direction variant, and the sizes after fade and interval dependence.
struct WalkStep {
    int link;      // index of the link or custom segment being walked
    float px, py;  // start point, centred pixels
    float ex, ey;  // end point
    float dx, dy;  // growth direction
    float step;    // U, the step length
    float length;  // N
    float width;   // M
    float turn;    // T_link (Up)
};

struct WalkRules {
    float edge_step_divisor;     // U = interval / this on an edge frame
    float edge_measure_divisor;  // im = Q / this on an edge frame
    float custom_step_divisor;   // U = interval / this on a custom contour
    // The seed of link i (Basement: seed + 1212 + i).
    uint32_t (*link_seed)(const WalkSettings& settings, int link, void* state);
    // Places one element into the list.
    void (*place)(const WalkSettings& settings, const WalkStep& step, TriangleList& list,
                  void* state);
    void* state;
};

// The contour a walk runs over: an edge frame (points and links) or a custom contour.
struct WalkContour {
    const SkeletonPoint* points = nullptr;
    const SkeletonLink* links = nullptr;
    int link_count = 0;
    const CustomContour* custom = nullptr;  // when set, the walk follows it instead
};

// The growth direction of variant v (1..7; any other value leaves it unchanged).
void apply_direction_variant(int v, float& dx, float& dy) noexcept;

// Resets g_triangle_count, seeds the generator with seed + 1212 and walks links
// 0 .. total - 1. W and H are the output size. Stops at once when the list is exhausted.
void walk_contour(const WalkSettings& settings, const WalkRules& rules, const WalkContour& contour,
                  int width, int height, TriangleList& list) noexcept;

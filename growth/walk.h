// The contour walk: places frost elements at regular steps along every link of a seed contour
// (an edge frame) or every segment of a custom mask path, with the completance fade, the
// direction variants, the interval dependence and per-link reseeding.
//
// One routine serves both growth plug-ins: the walk constants, the reseeding rule and the
// element placement come from a WalkRules object (Basement: a base triangle and a frond per
// step; Up: a curl chain or a fern per step).
#pragma once

#include <cstdint>

#include "growth/custom_contour.h"
#include "mesh/triangle_store.h"
#include "pattern/seed_contours.h"

// The walk's own values, computed once per render before the walk. Sizes in output pixels
// unless noted. What each step places is the rules' business (growth/elements.h).
struct WalkSettings {
    int seed = 0;                    // "Random Seed"
    float interval = 0;              // g_point_interval: "Minimal Interval" / 1000 x W
    int direction_mode = 1;          // 1..7 = "Direct#1".."Direct#7", 8 = "ALL Directions"
    float width = 0;                 // "Width", as entered
    float length = 0;                // the plug-in's length unit ("Length" x W / 400 in Basement)
    float completance = 100;         // percent
    float completance_distance = 0;  // percent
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

// A plug-in's walk constants.
struct WalkConstants {
    float edge_step_divisor;     // U = interval / this on an edge frame
    float edge_measure_divisor;  // im = Q / this on an edge frame
    float custom_step_divisor;   // U = interval / this on a custom contour
};

// What one growth plug-in lays along the contour: its walk constants, the seed each link starts
// from and the element each step places (growth/elements.h holds Basement's and Up's).
class WalkRules {
  public:
    explicit WalkRules(const WalkConstants& walk_constants) : constants(walk_constants) {}
    virtual ~WalkRules() = default;
    WalkRules(const WalkRules&) = delete;
    WalkRules& operator=(const WalkRules&) = delete;

    // The seed of link `link` for the render's "Random Seed" (Basement: seed + 1212 + link).
    virtual uint32_t link_seed(int seed, int link) noexcept = 0;
    // Places one element into the list.
    virtual void place(const WalkStep& step, TriangleList& list) noexcept = 0;

    const WalkConstants constants;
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
void walk_contour(const WalkSettings& settings, WalkRules& rules, const WalkContour& contour,
                  int width, int height, TriangleList& list) noexcept;

// Curl and fern ornaments: a spiral curl, a chain of curls that wander and alternate their sense
// of rotation (with an optional fan lead-in), and a fern of mirrored curl pairs set along an
// invisible spiral stem. Plus the compass bearing that orients the ornaments along a contour.
//
// Coordinates are plane coordinates (x right, y down, origin at the layer centre), z is depth,
// angles are radians except in bearing_degrees. Running values are single precision; the
// trigonometry goes through cos_f / sin_f. Triangles go to the store through add_triangle, whose
// normal rule follows the winding V1, V2, V3 fixed below. Randomness comes from random_next in a
// fixed order, so one seed and one set of inputs always give the same triangles in the same order.
//
// Exhaustion: every builder and every recursion level returns at once when the store is
// exhausted (no further draws, no further recursion), so an over-budget build ends promptly.
#pragma once

#include "mesh/triangle_store.h"

// Fern fronds: 2 = parallel fronds ("Filices 01"), 3 = stem-following fronds ("Felices 02").
enum FernStyle : int {
    kFernParallel = 2,
    kFernStemFollowing = 3,
};

// One spiral curl of n + 1 triangles from the centre (cx, cy) winding |sweep| radians into its
// eye, which lies `radius` away in direction rot + pi. Writes the end point (the spiral point at
// half the sweep and half the radius) through end_x, end_y (either may be null); leaves it
// untouched when n < 1, in which case nothing is added and nothing is drawn. Draws one value per
// call that builds, and with 64 of 100 values and depth < 2 adds a sub-curl.
void build_curl(TriangleList& list, float cx, float cy, float z, float rot, float sweep,
                float radius, int n, float width, int depth, float* end_x, float* end_y) noexcept;

// A chain of curls ("Zavitok"): how many, which way and how large.
struct CurlChainShape {
    int count = 1;     // curls, each starting where the last one ended
    float angle = 0;   // the start direction
    float turn = 0;    // each curl's sweep
    float length = 0;  // each curl's radius
    float width = 0;   // sliver width
    bool fan = false;  // the lead-in: the fan of build_curl_fan, otherwise a counter-curl
    int steps = 0;     // the first curl's steps; <= 0 picks them from the turn and length
};

// The chain of `chain` from (start_x, start_y) at depth z, its lead-in first.
void build_curl_chain(TriangleList& list, const CurlChainShape& chain, float start_x, float start_y,
                      float z) noexcept;

// The lead-in of "Zavitok 02": eight blades fanned around the start point over 0.7 pi of arc,
// beginning 0.7 pi away from `angle`, with growing radius and a short last blade.
void build_curl_fan(TriangleList& list, float start_x, float start_y, float z, float angle,
                    float turn, float length) noexcept;

// A fern ("Filices", "Felices"): a spiral stem (not drawn) with a mirrored pair of frond curls
// at every stem point, until the frond radius falls under 3.
struct FernShape {
    FernStyle style = kFernParallel;
    float rot = 0;              // the stem's start direction
    float sweep = 0;            // the stem's sweep
    float radius = 0;           // the stem's radius
    float width = 0;            // sliver width
    int stem_steps = 0;         // n, at least 1: smaller builds nothing
    int frond_steps = 0;        // nt; <= 0 picks the frond steps from frond_turn and the radius
    float proportion = 0;       // p, "Proportion" / 100
    float frond_turn = 0;       // t0, "Turn 1" / 100
    float proportion_turn = 0;  // dt, "Proportion Turn" / 100
};

// The fern of `fern` from (start_x, start_y) at depth z.
void build_fern(TriangleList& list, const FernShape& fern, float start_x, float start_y,
                float z) noexcept;

// Compass bearing of point 1 seen from point 2, in degrees [0, 360): 0 towards smaller y,
// growing towards larger x. Two equal points give 90.
float bearing_degrees(float x1, float y1, float x2, float y2) noexcept;

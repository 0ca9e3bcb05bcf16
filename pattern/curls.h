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

// A chain of `count` curls ("Zavitok"), each starting where the last one ended, preceded by a
// lead-in: the fan of build_curl_fan when `fan`, otherwise a counter-curl. n <= 0 picks the
// first curl's steps from the turn and length.
void build_curl_chain(int count, TriangleList& list, float start_x, float start_y, float z,
                      float angle, float turn, float length, float width, bool fan, int n) noexcept;

// The lead-in of "Zavitok 02": eight blades fanned around the start point over 0.7 pi of arc,
// beginning 0.7 pi away from `angle`, with growing radius and a short last blade.
void build_curl_fan(TriangleList& list, float start_x, float start_y, float z, float angle,
                    float turn, float length) noexcept;

// A fern ("Filices", "Felices"): a spiral stem of n steps (not drawn; n at least 1, smaller n
// builds nothing) with a mirrored pair of frond curls at every stem point, until the frond
// radius falls under 3. nt <= 0 picks the frond steps from t0 and the stem radius. p, t0 and dt
// are the already divided inputs ("Proportion" / 100, "Turn 1" / 100, "Proportion Turn" / 100).
void build_fern(FernStyle style, TriangleList& list, float start_x, float start_y, float z,
                float rot, float sweep, float radius, float width, int n, int nt, float p, float t0,
                float dt) noexcept;

// Compass bearing of point 1 seen from point 2, in degrees [0, 360): 0 towards smaller y,
// growing towards larger x. Two equal points give 90.
float bearing_degrees(float x1, float y1, float x2, float y2) noexcept;

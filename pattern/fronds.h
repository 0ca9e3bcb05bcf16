// Branch fronds of "Tessaline Basement": at every seed step the walk lays one base triangle on
// the step and starts a frond at the step's start point. A frond is a fan of thin blades around
// its start point; every blade forks into two smaller fans at its two outer corners, level after
// level, down to the depth limit.
//
// Angles are radians, measured from +x towards +y (downward on screen). Randomness comes from
// random_next in the order given at each function. The frond grower counts its own triangles:
// it increments g_triangle_count at the start of every blade (the new value shapes the blade's
// depth) and stores the blade with store_triangle, in the same form as add_triangle.
//
// Exhaustion: both builders, and every recursion level, return at once when the store is
// exhausted (no further draws, no further recursion).
#pragma once

#include "mesh/triangle_store.h"

// A plane point of the base triangle.
struct FrondPoint {
    float x, y;
};

// An edge of the base triangle: indices of its two points, from and to.
struct FrondEdge {
    int from, to;
};

// Angle of B - A in (0, 2 pi]: straight along +x gives 2 pi. Undefined (NaN) when A = B.
float polar_angle(FrondPoint a, FrondPoint b) noexcept;

// Index of the edge whose start point has the largest y; on equal y the later edge wins.
int lowest_vertex_edge(int edge_count, const FrondPoint* points, const FrondEdge* edges) noexcept;

// Rotates the edge list cyclically so that edge `first` comes first.
void rotate_edges(int edge_count, int first, FrondEdge* edges) noexcept;

// With A = start of the first edge, B = start of the second, C = end of the second: when
// polar_angle(A, C) - polar_angle(A, B) is below 0 or above 3.141592, exchanges the coordinates
// of B and C, so that seen from A the turn from B to C is positive and under half a turn.
// Returns false, changing nothing, when the triangle is degenerate: B or C coincides with A, or
// the two angles differ by less than 0.00001.
bool fix_winding(const FrondEdge* edges, FrondPoint* points) noexcept;

// The base triangle of one seed step from `start` to `end`, its apex pushed out along the
// growth direction (dx, dy) by h u + h / 2 from the step's midpoint (u from one draw).
void build_frond_base(TriangleList& list, float start_x, float start_y, float end_x, float end_y,
                      float dx, float dy, float h) noexcept;

// The frond inputs of one render, the same for every frond and every fan.
struct FrondSettings {
    unsigned char kind = 2;  // "Tessaline Kind": 1 alternates the opening side from level to
                             // level, 3 from seed step to seed step, 2 never
    int max_triangles = 0;   // "Max Triangles", v: the first fan has trunc(0.5 v) blades (at
                             // least 1); each level down has trunc(1.5 v)
    int max_iterations = 1;  // "Max Iterations", w: the depth limit
    float dispersion = 0;    // "Dispersion", t, of the first fan; 1.2 t each level down
    float blend = 0;         // "Lose Initial Direction" / 100, b: a first child keeps 1 - b of
                             // its parent's direction
    float length_decay = 0;  // "Proportion Lenght" / 200, pl: L' = (1 - pl) L
    float width_decay = 0;   // "Proportion Width" / 200, pw: A' = (1 - pw) A
};

// Where one fan grows: the seed step it belongs to, its depth (0 for the walk's call), its start
// point (x, y, z), the direction (dx, dy) it opens around, and its blade width A and length L.
struct FrondFan {
    int seed_index = 0;
    int depth = 0;
    float x = 0, y = 0, z = 0;
    float dx = 1, dy = 0;
    float blade_width = 0, blade_length = 0;
};

// One fan of the frond and, below it, every level down to the depth limit. A fan at depth d
// grows with the values of level d: settings.dispersion and settings.max_triangles are those of
// the fan passed in.
void grow_frond(TriangleList& list, const FrondSettings& settings, const FrondFan& fan) noexcept;

// The triangle store: every ornament builder appends its triangles here, one at a time; the
// render then flattens the store into the engine's point and triangle arrays.
//
// Exhaustion: a store holds at most its budget of triangles (triangle_budget(), 4,000,000 by
// default, TESSALINE_MAX_TRIANGLES in the environment overrides it). When a triangle cannot be
// stored (budget reached or an allocation failed) the store marks itself exhausted and keeps
// nothing more; builders test triangle_list_exhausted() and return at once, and the render ends
// with PF_Err_OUT_OF_MEMORY after releasing everything.
#pragma once

#include <cstdint>

#include "render/scene_records.h"

struct StoredVertex {
    float x, y, z;     // mesh coordinates, pixels relative to the engine centre
    float nx, ny, nz;  // vertex normal (see add_triangle)
    unsigned char has_normal;
};

struct StoredTriangle {
    StoredVertex v[3];  // corners 0, 1, 2 in the order given to add_triangle
};

// One list node; the sentinel has a null payload. The only class with a virtual operation.
class TriangleNode {
public:
    virtual ~TriangleNode();
    TriangleNode* previous = nullptr;
    TriangleNode* next = nullptr;
    StoredTriangle* payload = nullptr;  // owned
};

struct TriangleList {
    TriangleNode* first = nullptr;  // the sentinel; null once destroyed
    TriangleNode* last = nullptr;   // most recent node; the sentinel while empty
    int64_t stored = 0;             // nodes after the sentinel
    int64_t budget = 0;             // most triangles this store will keep
    bool exhausted = false;         // a triangle was refused; nothing more is kept
};

// Triangles added since the last reset; every render resets it before building.
extern int g_triangle_count;

// Budget given to stores created from now on; <= 0 restores the default.
void set_triangle_budget(int64_t budget) noexcept;
int64_t triangle_budget() noexcept;

void create_triangle_list(TriangleList& list) noexcept;
void append_triangle_node(TriangleList& list, StoredTriangle* payload) noexcept;

// Fills the three vertices' positions, normals and has_normal = 1 by the store's normal rule:
// face normal f = (p0 - p1) x (p2 - p1) normalised; corner k gets (nx, ny) = the unit edge
// perpendicular of (p_k, p_k+1) and nz = -f.z.
void set_vertex_normals(StoredTriangle& t, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2) noexcept;

// Stores one triangle without touching g_triangle_count (the frond grower counts itself).
// Returns false, and marks the list exhausted, when the triangle could not be stored.
bool store_triangle(TriangleList& list, float x0, float y0, float z0, float x1, float y1,
                    float z1, float x2, float y2, float z2) noexcept;

// g_triangle_count += 1, then store_triangle.
void add_triangle(TriangleList& list, float x0, float y0, float z0, float x1, float y1,
                  float z1, float x2, float y2, float z2) noexcept;

inline bool triangle_list_exhausted(const TriangleList& list) noexcept { return list.exhausted; }

// Moves the stored triangles into page-memory arrays (outputs must be 0 / null on entry) and
// leaves the list empty. Returns false when an array could not be allocated; then nothing is
// written through a null pointer and the outputs stay 0 / null.
bool flatten_triangles(TriangleList& list, int* point_count, int* triangle_count,
                       __Point3ds** points, __Triangle3ds** triangles) noexcept;

void destroy_triangle_list(TriangleList& list) noexcept;

// The triangle store: every ornament builder appends its triangles here, one at a time; the
// render then flattens the store into the engine's point and triangle arrays.
//
// Exhaustion: a store holds at most its budget of triangles (triangle_budget()), which comes from
// a memory budget in bytes: the build's (default_memory_budget(): 1 GiB with 64-bit pointers,
// 512 MiB with 32-bit ones) or TESSALINE_MEMORY_BUDGET from the environment, divided by what a
// triangle costs in the render's draw mode (bytes_per_triangle); TESSALINE_MAX_TRIANGLES in the
// environment sets a count instead (with both set, the smaller count wins). When a triangle
// cannot be stored (budget reached or an allocation failed) the store marks itself exhausted and
// keeps nothing more; builders test triangle_list_exhausted() and return at once, and the render
// ends with PF_Err_OUT_OF_MEMORY after releasing everything.
//
// Memory: nodes live in fixed-size slab chunks owned by their list, so that adding a triangle
// costs no general heap allocation. A node made by store_triangle / add_triangle holds its
// triangle inside itself; a payload handed to append_triangle_node is a heap object the node
// deletes. Either way the node owns its payload and frees it in its (virtual) destructor, and a
// chunk's pages go back to the system as soon as none of its nodes is alive (the newest chunk,
// the one being filled, waits for the list's end).
//
// Writing in place: a list may instead be a run of already allocated flattened arrays
// (start_flat_run): each triangle it takes is written straight into its slot there, in the form
// flatten_triangles gives it, and the run refuses triangles past its end as a store refuses
// them past its budget. A mesh built link by link on several threads writes each link's run.
//
// Errors: nothing here throws; operations that can fail return false.
#pragma once

#include <cstdint>

#include "engine/scene_records.h"

struct StoredVertex {
    float x, y, z;     // mesh coordinates, pixels relative to the engine centre
    float nx, ny, nz;  // vertex normal (see add_triangle)
    unsigned char has_normal;
};

struct StoredTriangle {
    StoredVertex v[3];  // corners 0, 1, 2 in the order given to add_triangle
};

// One list node; the sentinel has a null payload. The only class with a virtual operation.
// Nodes are made only by the store's own operations (they live in the list's slab).
class TriangleNode {
  public:
    TriangleNode() = default;
    TriangleNode(const TriangleNode&) = delete;
    TriangleNode& operator=(const TriangleNode&) = delete;
    virtual ~TriangleNode();  // frees the payload unless it is `held`

    TriangleNode* previous = nullptr;
    TriangleNode* next = nullptr;       // null at the end
    StoredTriangle* payload = nullptr;  // owned: &held, or a heap object from the caller
    StoredTriangle held;                // the payload's storage for triangles the store made itself
};

struct TriangleSlabChunk;  // private to triangle_store.cpp

// Slots [next, end) of flattened arrays: triangle j is points 3j .. 3j + 2 and triangles[j].
struct FlatRun {
    __Point3ds* points = nullptr;  // null: the list keeps nodes
    __Triangle3ds* triangles = nullptr;
    int64_t next = 0;  // the slot the next triangle takes
    int64_t end = 0;   // the first slot past the run
};

struct TriangleList {
    TriangleNode* first = nullptr;        // the sentinel; null once destroyed (and in a run)
    TriangleNode* last = nullptr;         // most recent node; the sentinel while empty
    int64_t stored = 0;                   // nodes after the sentinel, or triangles of the run
    int64_t budget = 0;                   // most triangles this store will keep
    bool exhausted = false;               // a triangle was refused; nothing more is kept
    TriangleSlabChunk* chunks = nullptr;  // the slab, newest chunk first
    FlatRun run;                          // set by start_flat_run
};

// Triangles added since the last reset; every render resets it before building. One counter
// per thread, like the generator (pattern/random.h): the threads of a parallel mesh build each
// count from the first triangle of the link they build.
extern thread_local int g_triangle_count;

// What one triangle costs a render at its peak, in bytes, by the family of its draw mode: its
// store node (sizeof(TriangleNode) in the slab) and its flattened form (three __Point3ds and one
// __Triangle3ds: 136), then the engine's screen triangle, tile range and tile-list entries, and
// in the line modes ("Line", "Wire") six line quads with theirs. The node and the flattened
// form are never resident together for long: flattening gives a slab chunk's pages back as soon
// as its nodes are copied, and large page blocks become resident only as they are written.
// Measured as peak resident size against triangle count (bench/memory/bytes_per_triangle.sh,
// one render and a sequence, one thread and all): 184 in the fill modes, 474 in the line modes.
// The fill charge is rounded up to what a node and the flattened form take together, so the
// store holds within it however the allocator behaves; the line charge has 15% to spare. What
// the engine needs besides its per-triangle data (a scratch of about 4 MB per engine thread at
// quality high, more tile-list entries for triangles that cross many tiles) is bounded by the
// engine's own limit, the budget less the flattened arrays (drivers/scene_pipeline.h).
enum class TriangleCharge { fill, lines };
constexpr int64_t kFillBytesPerTriangle = 256;
constexpr int64_t kLineBytesPerTriangle = 544;
static_assert(kFillBytesPerTriangle >=
                  int64_t{sizeof(TriangleNode) + 3 * sizeof(__Point3ds) + sizeof(__Triangle3ds)},
              "the fill charge covers a node and its flattened form together");
constexpr int64_t bytes_per_triangle(TriangleCharge charge) {
    return charge == TriangleCharge::fill ? kFillBytesPerTriangle : kLineBytesPerTriangle;
}

// The build's memory budget in bytes (TESSALINE_MEMORY_BUDGET_DEFAULT, or by pointer size when
// that is 0).
int64_t default_memory_budget() noexcept;
// The memory budget in force, in bytes: TESSALINE_MEMORY_BUDGET when it is valid, else the
// build's (a count from TESSALINE_MAX_TRIANGLES or set_triangle_budget does not change it).
// Besides the store's triangle budget it bounds the engine's working memory: the engine may
// take the budget less the flattened arrays (drivers/scene_pipeline.h).
int64_t memory_budget() noexcept;

// Budget given to stores created from now on, whatever their charge; <= 0 restores the
// default. Values are clamped to the most triangles whose flattened arrays an int can count
// (715,827,882).
void set_triangle_budget(int64_t budget) noexcept;
// The budget in triangles of a store charged `charge` a triangle. A caller that does not know
// the draw mode is charged the line modes' cost, the larger.
int64_t triangle_budget(TriangleCharge charge = TriangleCharge::lines) noexcept;

// Allocates the sentinel (first = last = sentinel) and takes the current budget for `charge`.
// A list that still holds nodes is destroyed first. When the sentinel cannot be allocated,
// first stays null and the list is exhausted.
void create_triangle_list(TriangleList& list,
                          TriangleCharge charge = TriangleCharge::lines) noexcept;

// New node after last, owning `payload` (a heap object made with new). When the store refuses
// it (exhausted, budget reached, no memory, destroyed list) the payload is deleted at once and
// the list is marked exhausted. A null payload is ignored.
void append_triangle_node(TriangleList& list, StoredTriangle* payload) noexcept;

// Fills the three vertices' positions, normals and has_normal = 1 by the store's normal rule:
// face normal f = (p0 - p1) x (p2 - p1) normalised; corner k gets (nx, ny) = the unit edge
// perpendicular of (p_k, p_k+1) and nz = -f.z.
void set_vertex_normals(StoredTriangle& t, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2) noexcept;

// Stores one triangle without touching g_triangle_count (the frond grower counts itself).
// Returns false, and marks the list exhausted, when the triangle could not be stored.
bool store_triangle(TriangleList& list, float x0, float y0, float z0, float x1, float y1, float z1,
                    float x2, float y2, float z2) noexcept;

// The same for a triangle whose corners and normals set_vertex_normals has already filled.
bool store_prepared_triangle(TriangleList& list, const StoredTriangle& triangle) noexcept;

// g_triangle_count += 1, then store_triangle.
void add_triangle(TriangleList& list, float x0, float y0, float z0, float x1, float y1, float z1,
                  float x2, float y2, float z2) noexcept;

inline bool triangle_list_exhausted(const TriangleList& list) noexcept {
    return list.exhausted;
}

// Moves the stored triangles into page-memory arrays (outputs must be 0 / null on entry) and
// leaves the list empty. Returns false when an array could not be allocated; then nothing is
// written through a null pointer and the outputs stay 0 / null.
//
// The count flattened is g_triangle_count, but never more than the nodes the list holds (a
// refused triangle was counted yet not kept); nodes beyond the count are freed unflattened.
// Triangle i uses points 3i, 3i+1, 3i+2 with (u, v) = (0.5, 0.98), (0.01, 0.01), (0.98, 0.01).
// With no triangle no array is allocated. A destroyed list (first null) leaves the outputs
// unchanged and returns true. Null output pointers return false. When an allocation fails the
// list keeps its triangles (destroy_triangle_list frees them).
bool flatten_triangles(TriangleList& list, int* point_count, int* triangle_count,
                       __Point3ds** points, __Triangle3ds** triangles) noexcept;

// Frees every node (the sentinel included), each node's payload first, and the slab; first and
// last become null. A run is left as it is (its arrays belong to whoever made them).
void destroy_triangle_list(TriangleList& list) noexcept;

// Makes `list` (holding no nodes: new, or destroyed) a run of slots [first, end) of `points`
// (3 per slot) and `triangles`: not exhausted, stored 0, budget end - first. Slot j receives
// exactly what flatten_triangles writes for its triangle j, reserved bytes zero.
void start_flat_run(TriangleList& list, __Point3ds* points, __Triangle3ds* triangles, int64_t first,
                    int64_t end) noexcept;

// Writes `t` as the flattened triangle `index`: points 3 index .. 3 index + 2 and
// triangles[index] (the form flatten_triangles describes).
void write_flat_triangle(const StoredTriangle& t, int64_t index, __Point3ds* points,
                         __Triangle3ds* triangles) noexcept;

// Test hooks. Nodes alive in all lists, and slab chunks held by all lists.
int64_t triangle_store_live_nodes() noexcept;
int64_t triangle_store_live_chunks() noexcept;
// The slab chunk allocation after `successes` more successful ones fails (and every one after
// it); a negative value turns failures off.
void triangle_store_fail_after(int64_t successes) noexcept;

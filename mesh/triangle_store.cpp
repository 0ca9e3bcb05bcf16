// The triangle store: a doubly linked list of nodes with a sentinel, kept in per-list slab
// chunks, the vertex-normal rule, the triangle budget and flattening into page memory.
#include "mesh/triangle_store.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "mesh/render_abort.h"
#include "platform/page_memory.h"

// The build's memory budget in bytes; 0 chooses by the address space (see default_memory_budget).
#ifndef TESSALINE_MEMORY_BUDGET_DEFAULT
#define TESSALINE_MEMORY_BUDGET_DEFAULT 0
#endif

thread_local int g_triangle_count = 0;

// ---- slab ---------------------------------------------------------------------------------
//
// A chunk is kChunkBytes long and aligned to kChunkBytes (page chunks, platform/page_memory.h),
// so a node finds its chunk by masking its own address. The header counts the cells handed out
// and the cells still alive; a chunk whose last cell dies is freed at once unless it is the
// newest (the one being filled).

struct TriangleSlabChunk {
    TriangleSlabChunk* older;
    TriangleSlabChunk* newer;
    int32_t used;  // cells handed out
    int32_t live;  // cells handed out and not yet released
};

namespace {

// One unit of page chunks: a chunk's pages go back to the system when it is freed, so the
// nodes flattened early in a flatten_triangles no longer count while the arrays fill and the
// engine draws.
constexpr size_t kChunkBytes = kPageChunkAlign;
constexpr size_t kCellBytes = sizeof(TriangleNode);
constexpr size_t kCellsOffset = (sizeof(TriangleSlabChunk) + alignof(TriangleNode) - 1) /
                                alignof(TriangleNode) * alignof(TriangleNode);
constexpr int32_t kCellsPerChunk = static_cast<int32_t>((kChunkBytes - kCellsOffset) / kCellBytes);
static_assert(kCellsPerChunk > 100, "slab chunk holds too few nodes");

constexpr int64_t kMostTriangles = 0x7fffffff / 3;  // 3n points must fit an int

int64_t g_live_nodes = 0;
int64_t g_live_chunks = 0;
int64_t g_chunk_fail_after = -1;
int64_t g_budget_override = 0;  // 0: the default

TriangleSlabChunk* chunk_of(TriangleNode* node) {
    return reinterpret_cast<TriangleSlabChunk*>(reinterpret_cast<uintptr_t>(node) &
                                                ~uintptr_t{kChunkBytes - 1});
}

TriangleSlabChunk* new_chunk(TriangleList& list) {
    if (g_chunk_fail_after == 0) return nullptr;
    if (g_chunk_fail_after > 0) --g_chunk_fail_after;
    void* block = page_chunk_alloc(kChunkBytes);
    if (!block) return nullptr;
    auto* chunk = static_cast<TriangleSlabChunk*>(block);
    chunk->older = list.chunks;
    chunk->newer = nullptr;
    chunk->used = 0;
    chunk->live = 0;
    if (list.chunks) list.chunks->newer = chunk;
    list.chunks = chunk;
    ++g_live_chunks;
    return chunk;
}

void free_chunk(TriangleList& list, TriangleSlabChunk* chunk) {
    if (chunk->newer) chunk->newer->older = chunk->older;
    if (chunk->older) chunk->older->newer = chunk->newer;
    if (list.chunks == chunk) list.chunks = chunk->older;
    page_chunk_free(chunk, kChunkBytes);
    --g_live_chunks;
}

// A default-initialised node in the newest chunk (links and payload null), or null.
TriangleNode* allocate_node(TriangleList& list) {
    TriangleSlabChunk* chunk = list.chunks;
    if (!chunk || chunk->used == kCellsPerChunk) {
        chunk = new_chunk(list);
        if (!chunk) return nullptr;
    }
    char* cell = reinterpret_cast<char*>(chunk) + kCellsOffset +
                 static_cast<size_t>(chunk->used) * kCellBytes;
    ++chunk->used;
    ++chunk->live;
    ++g_live_nodes;
    return new (cell) TriangleNode;
}

// Runs the node's destructor (which frees its payload) and gives its cell back.
void release_node(TriangleList& list, TriangleNode* node) {
    TriangleSlabChunk* chunk = chunk_of(node);
    node->~TriangleNode();
    --g_live_nodes;
    if (--chunk->live == 0 && chunk != list.chunks) free_chunk(list, chunk);
}

// Appends an allocated node; the caller has checked the budget.
void link_node(TriangleList& list, TriangleNode* node) {
    node->previous = list.last;
    list.last->next = node;
    list.last = node;
    ++list.stored;
}

// Every kAbortPollTriangles triangles of a list, whether the host asked the render to stop;
// marks the list exhausted when it did.
inline bool stop_asked(TriangleList& list) {
    if ((list.stored & (kAbortPollTriangles - 1)) != kAbortPollTriangles - 1) return false;
    if (!render_abort_poll()) return false;
    list.exhausted = true;
    return true;
}

// Whether one more triangle may be kept; marks the list exhausted when not.
bool has_room(TriangleList& list) {
    if (list.exhausted) return false;
    if (!list.first || list.stored >= list.budget) {
        list.exhausted = true;
        return false;
    }
    return !stop_asked(list);
}

int64_t clamp_budget(int64_t budget) {
    return budget > kMostTriangles ? kMostTriangles : budget;
}

// A positive decimal integer, optionally followed by K, M or G (binary multiples) when
// `suffixes`; else 0. Values past int64 saturate.
int64_t parse_positive(const char* text, bool suffixes) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (end == text || parsed <= 0) return 0;
    int shift = 0;
    if (suffixes && *end) {
        switch (*end) {
            case 'k': case 'K': shift = 10; break;
            case 'm': case 'M': shift = 20; break;
            case 'g': case 'G': shift = 30; break;
            default: return 0;
        }
        ++end;
    }
    if (*end != '\0') return 0;
    if (errno == ERANGE || parsed > (INT64_MAX >> shift)) return INT64_MAX;
    return static_cast<int64_t>(parsed) << shift;
}

// The budget from the environment (each variable read once, when first needed):
// TESSALINE_MEMORY_BUDGET in bytes gives bytes / bytes_per_triangle(charge) triangles, and
// TESSALINE_MAX_TRIANGLES a count of its own; with both set the smaller wins, with neither the
// build's memory budget gives the count. Invalid values are ignored.
int64_t environment_memory_budget() {
    static const int64_t bytes = parse_positive(std::getenv("TESSALINE_MEMORY_BUDGET"), true);
    return bytes;
}

int64_t default_budget(TriangleCharge charge) {
    static const int64_t count = parse_positive(std::getenv("TESSALINE_MAX_TRIANGLES"), false);
    const int64_t bytes = environment_memory_budget();
    int64_t budget = 0;
    if (bytes > 0) budget = bytes / bytes_per_triangle(charge);
    if (count > 0 && (bytes <= 0 || count < budget)) budget = count;
    if (bytes <= 0 && count <= 0) budget = default_memory_budget() / bytes_per_triangle(charge);
    return clamp_budget(budget);
}

inline float length_f(float a, float b) {
    return static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b)));
}

inline float length_f(float a, float b, float c) {
    return static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b + c * c)));
}

// e(a, b) = (b.y - a.y, a.x - b.x), divided by its length unless that is 0.
inline void edge_perpendicular(float ax, float ay, float bx, float by, StoredVertex& out) {
    float ex = by - ay;
    float ey = ax - bx;
    float len = length_f(ex, ey);
    if (len != 0.0f) {
        ex /= len;
        ey /= len;
    }
    out.nx = ex;
    out.ny = ey;
}

}  // namespace

TriangleNode::~TriangleNode() {
    if (payload != &held) delete payload;
}

// ---- budget -------------------------------------------------------------------------------

void set_triangle_budget(int64_t budget) noexcept {
    g_budget_override = budget > 0 ? clamp_budget(budget) : 0;
}

int64_t triangle_budget(TriangleCharge charge) noexcept {
    return g_budget_override > 0 ? g_budget_override : default_budget(charge);
}

int64_t default_memory_budget() noexcept {
    if (TESSALINE_MEMORY_BUDGET_DEFAULT > 0) return int64_t{TESSALINE_MEMORY_BUDGET_DEFAULT};
    return sizeof(void*) >= 8 ? int64_t{1} << 30 : int64_t{512} << 20;
}

int64_t memory_budget() noexcept {
    const int64_t bytes = environment_memory_budget();
    return bytes > 0 ? bytes : default_memory_budget();
}

// ---- building -----------------------------------------------------------------------------

void create_triangle_list(TriangleList& list, TriangleCharge charge) noexcept {
    if (list.first || list.chunks) destroy_triangle_list(list);
    list.first = list.last = nullptr;
    list.stored = 0;
    list.budget = triangle_budget(charge);
    list.exhausted = false;
    TriangleNode* sentinel = allocate_node(list);
    if (!sentinel) {
        list.exhausted = true;
        return;
    }
    list.first = list.last = sentinel;
}

void append_triangle_node(TriangleList& list, StoredTriangle* payload) noexcept {
    if (!payload) return;  // no triangle to hold
    if (list.run.points) {
        store_prepared_triangle(list, *payload);
        delete payload;
        return;
    }
    TriangleNode* node = has_room(list) ? allocate_node(list) : nullptr;
    if (!node) {
        delete payload;
        list.exhausted = true;
        return;
    }
    node->payload = payload;
    link_node(list, node);
}

// f = (p0 - p1) x (p2 - p1); only f.z / |f| is kept (as -nz). Every step is single precision;
// the square roots are taken in double and rounded to float.
void set_vertex_normals(StoredTriangle& t, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2) noexcept {
    const float ax = x0 - x1, ay = y0 - y1, az = z0 - z1;
    const float bx = x2 - x1, by = y2 - y1, bz = z2 - z1;
    const float fx = ay * bz - by * az;
    const float fy = bx * az - ax * bz;
    float fz = ax * by - ay * bx;
    const float flen = length_f(fx, fy, fz);
    if (flen != 0.0f) fz /= flen;
    const float nz = -fz;

    StoredVertex* v = t.v;
    v[0].x = x0, v[0].y = y0, v[0].z = z0;
    v[1].x = x1, v[1].y = y1, v[1].z = z1;
    v[2].x = x2, v[2].y = y2, v[2].z = z2;
    edge_perpendicular(x0, y0, x1, y1, v[0]);
    edge_perpendicular(x1, y1, x2, y2, v[1]);
    edge_perpendicular(x2, y2, x0, y0, v[2]);
    for (int k = 0; k < 3; ++k) {
        v[k].nz = nz;
        v[k].has_normal = 1;
    }
}

bool store_triangle(TriangleList& list, float x0, float y0, float z0, float x1, float y1, float z1,
                    float x2, float y2, float z2) noexcept {
    if (list.run.points) {
        StoredTriangle t;
        set_vertex_normals(t, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        return store_prepared_triangle(list, t);
    }
    if (!has_room(list)) return false;
    TriangleNode* node = allocate_node(list);
    if (!node) {
        list.exhausted = true;
        return false;
    }
    set_vertex_normals(node->held, x0, y0, z0, x1, y1, z1, x2, y2, z2);
    node->payload = &node->held;
    link_node(list, node);
    return true;
}

bool store_prepared_triangle(TriangleList& list, const StoredTriangle& triangle) noexcept {
    if (list.run.points) {
        FlatRun& run = list.run;
        if (list.exhausted) return false;
        if (run.next >= run.end) {
            list.exhausted = true;
            return false;
        }
        if (stop_asked(list)) return false;
        write_flat_triangle(triangle, run.next, run.points, run.triangles);
        ++run.next;
        ++list.stored;
        return true;
    }
    if (!has_room(list)) return false;
    TriangleNode* node = allocate_node(list);
    if (!node) {
        list.exhausted = true;
        return false;
    }
    node->held = triangle;
    node->payload = &node->held;
    link_node(list, node);
    return true;
}

void add_triangle(TriangleList& list, float x0, float y0, float z0, float x1, float y1, float z1,
                  float x2, float y2, float z2) noexcept {
    g_triangle_count += 1;
    store_triangle(list, x0, y0, z0, x1, y1, z1, x2, y2, z2);
}

// ---- flattening and release ---------------------------------------------------------------

bool flatten_triangles(TriangleList& list, int* point_count, int* triangle_count,
                       __Point3ds** points, __Triangle3ds** triangles) noexcept {
    if (!point_count || !triangle_count || !points || !triangles) return false;
    if (!list.first) return true;

    int64_t n = g_triangle_count < 0 ? 0 : g_triangle_count;
    if (n > list.stored) n = list.stored;

    __Point3ds* out_points = nullptr;
    __Triangle3ds* out_triangles = nullptr;
    if (n > 0) {
        out_points =
            static_cast<__Point3ds*>(page_alloc(static_cast<size_t>(n) * 3 * sizeof(__Point3ds)));
        out_triangles =
            static_cast<__Triangle3ds*>(page_alloc(static_cast<size_t>(n) * sizeof(__Triangle3ds)));
        if (!out_points || !out_triangles) {
            page_free(out_points);
            page_free(out_triangles);
            return false;
        }
    }

    int copied = 0;
    TriangleNode* node = list.first->next;
    while (node) {
        TriangleNode* next = node->next;
        const StoredTriangle* t = node->payload;
        if (t && copied < n) {
            write_flat_triangle(*t, copied, out_points, out_triangles);
            ++copied;
        }
        release_node(list, node);
        node = next;
    }
    list.first->next = nullptr;
    list.last = list.first;
    list.stored = 0;

    if (copied == 0) {
        // Only null-payload nodes were found: nothing to hand over.
        page_free(out_points);
        page_free(out_triangles);
        out_points = nullptr;
        out_triangles = nullptr;
    }
    *triangle_count = copied;
    *point_count = 3 * copied;
    *points = out_points;
    *triangles = out_triangles;
    return true;
}

void write_flat_triangle(const StoredTriangle& t, int64_t index, __Point3ds* points,
                         __Triangle3ds* triangles) noexcept {
    // Corner texture coordinates: exactly the floats 0.5, 0.98 and 0.01.
    static constexpr float kU[3] = {0.5f, 0.01f, 0.98f};
    static constexpr float kV[3] = {0.98f, 0.01f, 0.01f};
    const int first = static_cast<int>(3 * index);
    __Point3ds* p = points + first;
    for (int k = 0; k < 3; ++k) {
        const StoredVertex& s = t.v[k];
        __Point3ds q{};  // reserved bytes zero, as in fresh page memory
        q.x = s.x;
        q.y = s.y;
        q.z = s.z;
        q.active = 1;
        q.u = kU[k];
        q.v = kV[k];
        q.has_normal = s.has_normal;
        q.nx = s.nx;
        q.ny = s.ny;
        q.nz = s.nz;
        p[k] = q;
    }
    __Triangle3ds tri{};
    tri.index0 = first;
    tri.index1 = first + 1;
    tri.index2 = first + 2;
    tri.attr = 0;
    triangles[index] = tri;
}

void start_flat_run(TriangleList& list, __Point3ds* points, __Triangle3ds* triangles, int64_t first,
                    int64_t end) noexcept {
    list.run = FlatRun{points, triangles, first, end < first ? first : end};
    list.stored = 0;
    list.budget = list.run.end - first;
    list.exhausted = points == nullptr || triangles == nullptr;
}

void destroy_triangle_list(TriangleList& list) noexcept {
    TriangleNode* node = list.first;
    while (node) {
        TriangleNode* next = node->next;
        release_node(list, node);
        node = next;
    }
    while (list.chunks)
        free_chunk(list, list.chunks);
    list.first = list.last = nullptr;
    list.stored = 0;
}

// ---- test hooks ---------------------------------------------------------------------------

int64_t triangle_store_live_nodes() noexcept {
    return g_live_nodes;
}
int64_t triangle_store_live_chunks() noexcept {
    return g_live_chunks;
}
void triangle_store_fail_after(int64_t successes) noexcept {
    g_chunk_fail_after = successes < 0 ? -1 : successes;
}

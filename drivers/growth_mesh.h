// The frost mesh of the two growth plug-ins, from their settings to the flattened arrays the
// engine takes: g_point_interval, the seed contour of "Mask Kind", the walk with the plug-in's
// rules and the flattening of the store. The render drivers (drivers/render_growth.cpp) and the
// mesh benchmark (bench/growth/) both build their meshes with this call.
#pragma once

#include "drivers/scene_pipeline.h"
#include "growth/custom_contour.h"
#include "growth/walk.h"
#include "mesh/triangle_store.h"
#include "sdk/pf_effect.h"

// What both growth plug-ins read besides their elements and the shared block.
struct GrowthSettings {
    WalkSettings walk;                  // interval still 0: set from g_point_interval by the build
    float minimal_interval = 0;         // "Minimal Interval" / 1000, a fraction of the output width
    int mask_kind = 0;                  // "Mask Kind"
    PF_PathID custom_contour_path = 0;  // "PATH of Custom Contour"; 0 when none is chosen
    MeshTransform transform;            // "Scale" / 100 about the layer centre, then "Position"
};

class MeshBuffers;

// How a mesh is built besides its settings.
struct MeshBuildOptions {
    // Threads building links at once when the rules allow it (WalkRules::
    // triangles_per_element); 0: one per core. Fewer are started for small meshes, and every
    // thread is joined before the build returns.
    int threads = 0;
    // Where the flattened arrays come from when the links are built apart: these buffers when
    // they are free, else fresh page memory. Null: fresh page memory.
    MeshBuffers* buffers = nullptr;
    // When set, receives the threads that built the links (1 or more), or 0 when the mesh was
    // walked in order.
    int* threads_used = nullptr;
};

// Builds the mesh into `mesh` (empty on entry) through `list` (created, empty):
//   g_point_interval = "Minimal Interval" / 1000 as a float, then x W as a float; the walk's
//   interval is that value; the seed contour of settings.mask_kind (for kMaskCustom `custom`,
//   which may be null or empty: nothing grows); walk_contour with `rules`; flatten; the seed
//   contour freed.
// Rules whose links are independent (Basement's) are built link by link instead: a counting
// walk gives each link's triangles, hence the slot of its first triangle and the value
// g_triangle_count starts it from; the links are then built on up to options.threads threads,
// each writing its own run of the flattened arrays. The mesh is byte for byte the one of the
// walk in order, and afterwards g_triangle_count and the generator hold what that walk leaves.
// When the counted triangles pass the list's budget, the walk in order would have been refused
// at triangle budget + 1: the build ends there at once, with the list exhausted and
// g_triangle_count = budget + 1, storing and drawing nothing (the generator is left as the
// counting walk leaves it; every render reseeds it before its first draw).
// Returns PF_Err_OUT_OF_MEMORY when the seed contour or the flattened arrays could not be
// allocated or the store was exhausted; the mesh is then empty and the seed contour freed (the
// list keeps what it holds until the caller destroys it).
PF_Err build_growth_mesh(const GrowthSettings& settings, WalkRules& rules,
                         const CustomContour* custom, int width, int height, TriangleList& list,
                         SceneMesh& mesh, const MeshBuildOptions& options = {}) noexcept;

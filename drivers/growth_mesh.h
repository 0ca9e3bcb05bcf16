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

// Builds the mesh into `mesh` (empty on entry) through `list` (created, empty):
//   g_point_interval = "Minimal Interval" / 1000 as a float, then x W as a float; the walk's
//   interval is that value; the seed contour of settings.mask_kind (for kMaskCustom `custom`,
//   which may be null or empty: nothing grows); walk_contour with `rules`; flatten; the seed
//   contour freed.
// Returns PF_Err_OUT_OF_MEMORY when the seed contour or the flattened arrays could not be
// allocated or the store was exhausted; the mesh is then empty and the seed contour freed (the
// list keeps what it holds until the caller destroys it).
PF_Err build_growth_mesh(const GrowthSettings& settings, WalkRules& rules,
                         const CustomContour* custom, int width, int height, TriangleList& list,
                         SceneMesh& mesh) noexcept;

// The frost mesh of the two growth plug-ins, from their parameters to the flattened arrays the
// engine takes: the growth parameters read into a GrowthSettings, then g_point_interval, the
// seed contour of "Mask Kind", the walk with the plug-in's rules and the flattening of the store.
// The render drivers (drivers/render_growth.cpp) and the mesh benchmark (bench/growth/) both
// build their meshes with these two calls.
#pragma once

#include "growth/custom_contour.h"
#include "growth/walk.h"
#include "drivers/scene_pipeline.h"
#include "mesh/triangle_store.h"
#include "sdk/pf_effect.h"

enum class GrowthPlugin { kBasement, kUp };

struct GrowthSettings {
    WalkSettings walk;           // interval still 0: set from g_point_interval by the build
    float minimal_interval = 0;  // "Minimal Interval" / 1000, a fraction of the output width
    int mask_kind = 0;           // "Mask Kind"
};

// The growth values of `plugin`'s parameters for an output `width` pixels wide ("Length" and
// the other sizes relative to it). `params` are the plug-in's own, at its indices.
GrowthSettings read_growth_settings(GrowthPlugin plugin, PF_ParamDef* params[], int width) noexcept;

// Builds the mesh into `mesh` (empty on entry) through `list` (created, empty):
//   g_point_interval = "Minimal Interval" / 1000 as a float, then x W as a float; the walk's
//   interval is that value; the seed contour of settings.mask_kind (for kMaskCustom `custom`,
//   which may be null or empty: nothing grows); walk_contour with `rules`; flatten; the seed
//   contour freed.
// Returns PF_Err_OUT_OF_MEMORY when the seed contour or the flattened arrays could not be
// allocated or the store was exhausted; the mesh is then empty and the seed contour freed (the
// list keeps what it holds until the caller destroys it).
PF_Err build_growth_mesh(const GrowthSettings& settings, const WalkRules& rules,
                         const CustomContour* custom, int width, int height, TriangleList& list,
                         SceneMesh& mesh) noexcept;

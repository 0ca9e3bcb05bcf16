// The parameter list of "Tessaline Up" (43 parameters, the input layer included), checked
// against the indices of params/param_indices.h.
#pragma once

#include <array>

#include "params/param_indices.h"
#include "params/param_table.h"
#include "params/shared_params.h"

namespace up_plugin {

// Lays out this plug-in's list at compile time and ties each of its seventeen own rows to a
// constant in UpParam. The head takes indices 1 and 2, the own rows 3 to 19, and the shared block
// follows from 20. Since the namespace keeps kParams, kOwnParams and P apart from those of the
// other plug-ins, the same names can be used for each list.
constexpr char kMaskKinds[] = "Bottom|Top|Top and Bottom|Perimeter|U-like|Window|Custom Path";
// The default in the table is a position in this string: 2 selects "Direct#2".
constexpr char kGrownDirections[] =
    "Direct#1|Direct#2|Direct#3|Direct#4|Direct#5|Direct#6|Direct#7|ALL Directions";
constexpr char kTessalineKinds[] = "Kind#1|Kind2|Kind3";

// The plug-in's own block, from index 3 to 19.
constexpr std::array<ParamEntry, 17> kOwnParams = {{
    slider_param("Random Seed", 0, 1000, 0, 100, 0),
    popup_param("Mask Kind", kMaskKinds, 5),  // "U-like"
    path_param("PATH of Custom Contour"),
    popup_param("Grown Direction", kGrownDirections, 2),  // "Direct#2"
    fixed_param("Minimal Interval", 1, 1000, 10, 400, 230, 2),
    popup_param("Tessaline Kind", kTessalineKinds, 1),  // "Kind#1"
    slider_param("Max Iterations", 1, 100, 2, 5, 3),
    slider_param("Max Triangles", 5, 1000, 10, 40, 15),
    fixed_param("Width", 0, 10, 0.1, 1, 0.35, 3),
    fixed_param("Length", 0, 1000, 0, 100, 20, 2),
    fixed_param("Turn", 0, 1000, 90, 360, 270, 2),
    fixed_param("Completance", 0, 100, 0, 100, 100, 2),
    fixed_param("Completance Distance", 0, 100, 0, 100, 10, 2),
    fixed_param("Dispersion", 0, 1000, 0, 3, 0.4, 2),
    fixed_param("Depend on Interval", -1000, 1000, -100, 100, 0, 2),
    point_param("Position", 50, 50),
    fixed_param("Scale", -1000, 1000, 10, 150, 100, 2),
}};

// 2 + 17 + 23 gives 42 entries, and the input layer makes 43. Adding an own row moves the shared
// block, so kSharedBase must grow with it.
inline constexpr auto kParams =
    join_params(head_params(kRenderingModes), kOwnParams, shared_params(/*glass_on=*/false));

using P = UpParam;
static_assert(params_well_formed(kParams));
// Here "Material" must be at 20 and "Cut Alpha" at 42.
static_assert(shared_block_in_place<P>(kParams));
static_assert(label_at(kParams, P::kRandomSeed, "Random Seed"));
static_assert(label_at(kParams, P::kMaskKind, "Mask Kind"));
static_assert(label_at(kParams, P::kCustomContourPath, "PATH of Custom Contour"));
static_assert(label_at(kParams, P::kGrownDirection, "Grown Direction"));
static_assert(label_at(kParams, P::kMinimalInterval, "Minimal Interval"));
static_assert(label_at(kParams, P::kTessalineKind, "Tessaline Kind"));
static_assert(label_at(kParams, P::kMaxIterations, "Max Iterations"));
static_assert(label_at(kParams, P::kMaxTriangles, "Max Triangles"));
static_assert(label_at(kParams, P::kWidth, "Width"));
static_assert(label_at(kParams, P::kLength, "Length"));
// "Turn" takes index 13, which is "Completance" in Basement, so from here on the own indices of
// the two plug-ins are not interchangeable.
static_assert(label_at(kParams, P::kTurn, "Turn"));
static_assert(label_at(kParams, P::kCompletance, "Completance"));
static_assert(label_at(kParams, P::kCompletanceDistance, "Completance Distance"));
static_assert(label_at(kParams, P::kDispersion, "Dispersion"));
static_assert(label_at(kParams, P::kDependOnInterval, "Depend on Interval"));
static_assert(label_at(kParams, P::kPosition, "Position"));
// Index 19 is the last own row, directly before the shared block.
static_assert(label_at(kParams, P::kScale, "Scale"));

}  // namespace up_plugin

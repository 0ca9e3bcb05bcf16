// The parameter list of "Tessaline Basement" (45 parameters, the input layer included),
// checked against the indices of params/param_indices.h.
#pragma once

#include <array>

#include "params/param_indices.h"
#include "params/param_table.h"
#include "params/shared_params.h"

namespace basement_plugin {

// Joins three blocks into one constexpr list and stops the build when that list and the index
// constants disagree. A row's place decides its host index: kOwnParams follows two head entries,
// so its row k, counted from zero, gets index k + 3. The label assertions then look up each own
// index by name. Adding, removing or moving a row needs the matching change in BasementParam, and
// a new row count also moves the shared base.
constexpr char kMaskKinds[] = "Bottom|Top|Top and Bottom|Perimeter|U-like|Window|Custom";
// Choices are numbered by position from 1, so "Direct#1" is 1 and "ALL Directions" is 8;
// reordering the names changes what a stored number selects.
constexpr char kGrownDirections[] =
    "Direct#1|Direct#2|Direct#3|Direct#4|Direct#5|Direct#6|Direct#7|ALL Directions";
constexpr char kTessalineKinds[] = "Kind#1|Kind2|Kind3";

// The plug-in's own block, from index 3 to 21.
constexpr std::array<ParamEntry, 19> kOwnParams = {{
    slider_param("Random Seed", 0, 1000, 0, 100, 0),
    popup_param("Mask Kind", kMaskKinds, 5),  // "U-like"
    path_param("PATH of Custom Contour"),
    popup_param("Grown Direction", kGrownDirections, 1),  // "Direct#1"
    fixed_param("Minimal Interval", 1, 1000, 10, 250, 100, 2),
    popup_param("Tessaline Kind", kTessalineKinds, 3),  // "Kind3"
    slider_param("Max Iterations", 1, 8, 2, 5, 3),
    slider_param("Max Triangles", 0, 10000, 1, 10, 3),
    fixed_param("Width", 0, 100, 0.1, 1, 0.3, 3),
    fixed_param("Length", 0, 1000, 0, 30, 15, 2),
    fixed_param("Completance", 0, 100, 0, 100, 100, 2),
    fixed_param("Completance Distance", 0, 100, 0, 100, 10, 2),
    fixed_param("Dispersion", 0, 1000, 0, 3, 0.25, 2),
    fixed_param("Lose Initial Direction", 0, 100, 10, 90, 15, 2),
    fixed_param("Proportion Lenght", -1000, 1000, -100, 100, -10, 2),
    fixed_param("Proportion Width", -1000, 1000, -100, 100, -10, 2),
    fixed_param("Depend on Interval", -1000, 1000, -100, 100, 0, 2),
    point_param("Position", 50, 50),
    fixed_param("Scale", -1000, 1000, 10, 150, 100, 2),
}};

// 2 head + 19 own + 23 shared entries make 44, and the input layer makes 45. The shared block
// starts at 3 + 19 = 22, which must equal kSharedBase.
inline constexpr auto kParams =
    join_params(head_params(kRenderingModes), kOwnParams, shared_params(/*glass_on=*/true));

using P = BasementParam;
static_assert(params_well_formed(kParams));
// Expects "Material" at index 22 and "Cut Alpha" at 44, the last entry.
static_assert(shared_block_in_place<P>(kParams));
// The own rows are compared by label, so two swapped rows fail here although the count is
// unchanged. Ranges and defaults are not compared.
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
static_assert(label_at(kParams, P::kCompletance, "Completance"));
static_assert(label_at(kParams, P::kCompletanceDistance, "Completance Distance"));
static_assert(label_at(kParams, P::kDispersion, "Dispersion"));
static_assert(label_at(kParams, P::kLoseInitialDirection, "Lose Initial Direction"));
// The comparison is exact, so this text must keep the table's spelling even though the constant is
// spelled differently.
static_assert(label_at(kParams, P::kProportionLength, "Proportion Lenght"));
static_assert(label_at(kParams, P::kProportionWidth, "Proportion Width"));
static_assert(label_at(kParams, P::kDependOnInterval, "Depend on Interval"));
static_assert(label_at(kParams, P::kPosition, "Position"));
static_assert(label_at(kParams, P::kScale, "Scale"));

}  // namespace basement_plugin

// The parameter list of "Tessaline Single" (38 parameters, the input layer included), checked
// against the indices of params/param_indices.h.
#pragma once

#include <array>

#include "params/param_indices.h"
#include "params/param_table.h"
#include "params/shared_params.h"

namespace single_plugin {

// Builds this plug-in's list at compile time from the head, twelve own rows and the shared block,
// then checks every own row's label against SingleParam. Own rows start at host index 3, so a
// row's position is its identity. A change in the row count also moves the shared base.
constexpr char kPatternKinds[] = "Zavitok 01|Zavitok 02|Filices 01|Felices 02";

// The plug-in's own block, from index 3 to 14.
constexpr std::array<ParamEntry, 12> kOwnParams = {{
    popup_param("Pattern Kind", kPatternKinds, 1),  // "Zavitok 01"
    slider_param("N Iterations", 1, 100, 2, 5, 3),
    slider_param("N Triangles", 5, 500, 10, 50, 25),
    slider_param("N Triangles1", 5, 500, 10, 50, 25),
    fixed_param("Proportion", -1000, 1000, -100, 100, 40, 2),
    fixed_param("Proportion Turn", -1000, 1000, -200, 200, 0, 2),
    fixed_param("Width", 0, 1000, 1, 100, 50, 3),
    fixed_param("Length", 0, 1000, 1, 100, 50, 3),
    fixed_param("Turn", -1000, 1000, -360, 360, 180, 3),
    fixed_param("Turn 1", -1000, 1000, -360, 360, -360, 3),
    angle_param("Angle", 0),
    point_param("Position", 50, 50),
}};

// 2 + 12 + 23 entries plus the input layer make 38, with the shared block at 3 + 12 = 15.
inline constexpr auto kParams =
    join_params(head_params(kRenderingModesSingle), kOwnParams, shared_params(/*glass_on=*/false));

using P = SingleParam;
// Defaults are tested against the valid range with its ends included, so "Turn 1" may start at
// -360, its slider's minimum.
static_assert(params_well_formed(kParams));
static_assert(shared_block_in_place<P>(kParams));
static_assert(label_at(kParams, P::kPatternKind, "Pattern Kind"));
static_assert(label_at(kParams, P::kIterations, "N Iterations"));
// This row and the next have equal ranges and defaults, so only the labels reveal a swap.
static_assert(label_at(kParams, P::kTriangles, "N Triangles"));
static_assert(label_at(kParams, P::kTriangles1, "N Triangles1"));
static_assert(label_at(kParams, P::kProportion, "Proportion"));
static_assert(label_at(kParams, P::kProportionTurn, "Proportion Turn"));
static_assert(label_at(kParams, P::kWidth, "Width"));
static_assert(label_at(kParams, P::kLength, "Length"));
// The whole text must match, so "Turn 1" would not pass for "Turn".
static_assert(label_at(kParams, P::kTurn, "Turn"));
static_assert(label_at(kParams, P::kTurn1, "Turn 1"));
static_assert(label_at(kParams, P::kAngle, "Angle"));
static_assert(label_at(kParams, P::kPosition, "Position"));

}  // namespace single_plugin

// The parameters all three plug-ins share: the head ("Information", "Rendering Mode") and the
// block from "Material" to "Cut Alpha". They differ between plug-ins only in the choices of
// "Rendering Mode" and the default of "Glass".
#pragma once

#include <array>

#include "params/param_indices.h"
#include "params/param_table.h"

// Supplies the entries placed before and after each plug-in's own block, and the check that they
// landed where the index constants say. A plug-in passes its mode names to head_params and its
// Glass default to shared_params, joins both around its own rows, then asserts
// shared_block_in_place on the result. The row order here and the offsets in SharedParam describe
// the same layout, so they must change together.
constexpr char kRenderingModes[] = "Rough|Line|Wire|Flat|Phong";
// The first five names repeat kRenderingModes in the same order, so choice 5 is "Phong" in both
// lists; the two extra modes are 6 and 7.
constexpr char kRenderingModesSingle[] = "Rough|Line|Wire|Flat|Phong|Patches|Bezier";

// The "Information" panel: a custom control area of 385 × 88 pixels (the banner).
constexpr int16_t kInformationWidth = 385;
constexpr int16_t kInformationHeight = 88;

// Only the pointer to rendering_modes is kept, so the string must outlive the list. It needs at
// least five names, or the default of 5 fails param_well_formed.
constexpr std::array<ParamEntry, 2> head_params(const char* rendering_modes) {
    return {{
        no_data_param("Information", PF_PUI_CONTROL, kInformationWidth, kInformationHeight),
        popup_param("Rendering Mode", rendering_modes, 5),  // "Phong"
    }};
}

// Row i, counted from zero, lands at host index kSharedBase + i: "Refraction" is row 8, so 30 in
// Basement, 28 in Up and 23 in Single. If a row is dropped but the size stays 23, the last entry
// keeps the type PF_Param_RESERVED, which params_well_formed rejects.
constexpr std::array<ParamEntry, 23> shared_params(bool glass_on) {
    return {{
        group_start("Material"),
        color_param("Diffuse", 192, 192, 192),
        color_param("Speculare", 255, 255, 255),
        fixed_param("Shininess", -1000, 1000, 0, 100, 15, 2),
        fixed_param("Shinstrength", -1000, 1000, 0, 500, 100, 2),
        fixed_param("Self Illumination", -1000, 1000, 0, 100, 10, 2),
        fixed_param("Transparancy", 0, 100, 0, 100, 0, 2),
        checkbox_param("Glass", glass_on),
        fixed_param("Refraction", -1000, 1000, -100, 100, -50, 2),
        fixed_param("Optical Coefficient", -1000, 1000, -100, 100, 75, 2),
        fixed_param("Aberration", 0, 1000, 0, 100, 20, 2),
        fixed_param("Bump Percent", -1000, 1000, -10, 10, 2, 2),
        layer_param("Texture Reflection"),
        fixed_param("Reflection Percent", -1000, 1000, 0, 100, 100, 2),
        group_end(),
        group_start("Light"),
        fixed_param("Multiply", -1000, 1000, 0, 150, 100, 2),
        color_param("Light Color", 255, 255, 255),
        angle_param("Rotate UV", 0),
        fixed_param("Rotate WV", -10000, 10000, 0, 180, 45, 2),
        checkbox_param("Oppositing Light", true),
        group_end(),
        checkbox_param("Cut Alpha", false),
    }};
}

// True when `list` carries the head at indices 1 and 2 and the shared block from
// Indices::kSharedBase (a SharedParamIndices<Base>), label for label.
template <typename Indices, size_t N>
constexpr bool shared_block_in_place(const std::array<ParamEntry, N>& list) {
    using S = SharedParam;
    // A host index, not an array position; label_at and param_at subtract the 1 for the input
    // layer themselves.
    constexpr PF_ParamIndex b = Indices::kSharedBase;
    // The size test comes first because param_at does no bounds check, and && stops before the
    // group-end lookups when the list has the wrong length. For Basement it compares 44 + 1 with
    // 45. Group ends have empty labels, so their type is tested instead.
    return N + 1 == static_cast<size_t>(Indices::kNumParams) &&
           label_at(list, Indices::kInformation, "Information") &&
           label_at(list, Indices::kRenderingMode, "Rendering Mode") &&
           label_at(list, b + S::kMaterial, "Material") &&
           label_at(list, b + S::kDiffuse, "Diffuse") &&
           label_at(list, b + S::kSpeculare, "Speculare") &&
           label_at(list, b + S::kShininess, "Shininess") &&
           label_at(list, b + S::kShinstrength, "Shinstrength") &&
           label_at(list, b + S::kSelfIllumination, "Self Illumination") &&
           label_at(list, b + S::kTransparency, "Transparancy") &&
           label_at(list, b + S::kGlass, "Glass") &&
           label_at(list, b + S::kRefraction, "Refraction") &&
           label_at(list, b + S::kOpticalCoefficient, "Optical Coefficient") &&
           label_at(list, b + S::kAberration, "Aberration") &&
           label_at(list, b + S::kBumpPercent, "Bump Percent") &&
           label_at(list, b + S::kTextureReflection, "Texture Reflection") &&
           label_at(list, b + S::kReflectionPercent, "Reflection Percent") &&
           param_at(list, b + S::kMaterialEnd).type == PF_Param_GROUP_END &&
           label_at(list, b + S::kLight, "Light") && label_at(list, b + S::kMultiply, "Multiply") &&
           label_at(list, b + S::kLightColor, "Light Color") &&
           label_at(list, b + S::kRotateUV, "Rotate UV") &&
           label_at(list, b + S::kRotateWV, "Rotate WV") &&
           label_at(list, b + S::kOppositingLight, "Oppositing Light") &&
           param_at(list, b + S::kLightEnd).type == PF_Param_GROUP_END &&
           label_at(list, b + S::kCutAlpha, "Cut Alpha");
}

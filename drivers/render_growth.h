// The renders of "Tessaline Basement" and "Tessaline Up": frost grown along the contour of
// "Mask Kind" (an edge frame or a mask path), scaled by "Scale" about the layer centre, moved by
// "Position", and drawn as glass over the layer.
//
// Each render reads every parameter once, into its settings record, and builds from the record.
#pragma once

#include "drivers/growth_mesh.h"
#include "drivers/scene_pipeline.h"
#include "growth/elements.h"
#include "pattern/fronds.h"
#include "sdk/pf_effect.h"

// Every parameter of "Tessaline Basement", converted.
struct BasementSettings {
    GrowthSettings growth;
    FrondSettings frond;
    SceneSettings scene;
};

// Every parameter of "Tessaline Up", converted.
struct UpSettings {
    GrowthSettings growth;
    UpElementSettings elements;
    SceneSettings scene;
};

// The settings of a render into an output of `width` x `height` pixels ("Length" and the
// other sizes relative to the width); in_data gives the full-resolution layer width.
BasementSettings read_basement_settings(const PF_InData* in_data, PF_ParamDef* params[], int width,
                                        int height) noexcept;
UpSettings read_up_settings(const PF_InData* in_data, PF_ParamDef* params[], int width,
                            int height) noexcept;

PF_Err render_basement(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output) noexcept;

PF_Err render_up(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output) noexcept;

// The render of "Tessaline Single": one curl chain or fern at the layer centre plus
// "Position", drawn as glass over the layer.
//
// The render reads every parameter once, into a SingleSettings, and builds from it.
#pragma once

#include "drivers/scene_pipeline.h"
#include "pattern/curls.h"
#include "sdk/pf_effect.h"

// Every parameter of "Tessaline Single", converted for an output of the render's size.
struct SingleSettings {
    int pattern_kind = 1;  // "Pattern Kind": 1, 2 a curl chain, 3, 4 a fern, any other nothing
    CurlChainShape chain;  // "Zavitok 01", "Zavitok 02" (with the fan lead-in)
    FernShape fern;        // "Filices 01" (parallel fronds), "Felices 02" (stem-following)
    float x0 = 0, y0 = 0;  // the start: "Position" relative to the layer centre
    SceneSettings scene;
};

// The settings of a render into an output of `width` x `height` pixels. Lengths follow the
// output width; the sliver width is a factor on the chord and tangent lengths, so it follows
// the full-resolution width (in_data->width, or the output width when that is not given)
// instead: a preview at reduced resolution then shows the same ornament at the smaller size,
// slivers included.
SingleSettings read_single_settings(const PF_InData* in_data, PF_ParamDef* params[], int width,
                                    int height) noexcept;

PF_Err render_single(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output) noexcept;

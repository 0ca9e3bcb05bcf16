// The renders of "Tessaline Basement" and "Tessaline Up": frost grown along the contour of
// "Mask Kind" (an edge frame or a mask path), scaled by "Scale" about the layer centre, moved by
// "Position", and drawn as glass over the layer.
#pragma once

#include "sdk/pf_effect.h"

PF_Err render_basement(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output) noexcept;

PF_Err render_up(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output) noexcept;

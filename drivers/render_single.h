// The render of "Tessaline Single": one curl chain or fern at the layer centre plus
// "Position", drawn as glass over the layer.
#pragma once

#include "sdk/pf_effect.h"

PF_Err render_single(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output) noexcept;

// Global setup and setdown, the same in all three plug-ins. The plug-ins keep no global data:
// setup only reports the version and the global flags, setdown has nothing to free.
#pragma once

#include "sdk/pf_effect.h"

// Version 1.0.0, release stage, build 0.
constexpr uint32_t kPluginVersion = PF_VERSION(1, 0, 0, PF_Stage_RELEASE, 0);
static_assert(kPluginVersion == 0x80600, "version packing");

constexpr int32_t kGlobalOutFlags =
    PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING |
    PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_CUSTOM_UI |
    PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
static_assert(kGlobalOutFlags == 0x6008454, "global flags");

// Sets out_data->my_version and out_data->out_flags; PF_Err_NONE.
PF_Err global_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* output) noexcept;
// PF_Err_NONE; nothing to free.
PF_Err global_setdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef* output) noexcept;

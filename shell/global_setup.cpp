/*
 * Answers the two global commands; out_data is the sole argument used, and setup writes two
 * constants there.
 */
#include "shell/global_setup.h"

PF_Err global_setup(PF_InData*, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*) noexcept {
    out_data->my_version = kPluginVersion;
    out_data->out_flags = kGlobalOutFlags;
    return PF_Err_NONE;
}

PF_Err global_setdown(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) noexcept {
    return PF_Err_NONE;
}

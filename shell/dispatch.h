// The shared command dispatcher: one table of selectors for all three plug-ins, reading the
// per-plug-in handlers from a PluginBinding.
//
//   0 about            1 global setup      3 global setdown   4 parameter setup
//   5 sequence setup   6 sequence re-setup 7, 8 sequence setdown (flatten and setdown alike)
//   11 render          13 changed parameter 14 update-UI       15 event
// Selectors 2, 9, 10, 12, 16 and above, and every selector whose handler is null, return
// PF_Err_NONE and touch nothing. Whatever a handler returns is the result.
#pragma once

#include "sdk/pf_effect.h"
#include "shell/plugin_binding.h"

PF_Err dispatch_command(const PluginBinding& binding, PF_Cmd cmd, PF_InData* in_data,
                        PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                        void* extra) noexcept;

// The binding record of one plug-in: everything in which the three plug-ins differ, as data.
//
// The shared dispatcher (shell/dispatch.h) reads it; each plugins/<name>/binding.cpp defines the
// module's one record, g_plugin_binding. A null handler means "no handler": the dispatcher
// answers that selector with PF_Err_NONE and touches nothing.
//
// Every handler is noexcept and returns a host error code; none throws.
#pragma once

#include <cstdint>

#include "sdk/pf_effect.h"
#include "params/param_table.h"

// Handler of a command that takes the common four arguments.
using CommandHandler = PF_Err (*)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                  PF_LayerDef* output) noexcept;
// Handler of PF_Cmd_EVENT: also takes the event record.
using EventHandler = PF_Err (*)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                PF_LayerDef* output, PF_EventExtra* extra) noexcept;
// Handler of PF_Cmd_USER_CHANGED_PARAM: also takes the index of the changed parameter.
using ChangedParamHandler = PF_Err (*)(PF_InData* in_data, PF_OutData* out_data,
                                       PF_ParamDef* params[], PF_LayerDef* output,
                                       PF_ParamIndex changed) noexcept;

struct PluginBinding {
    const char* name = nullptr;           // display name, also the PiPL name and match name
    const char* module_file = nullptr;    // the module's file name, e.g. "Tessaline.AEX"
    const unsigned char* pipl = nullptr;  // the PiPL 16000 bytes (shell/pipl_builder.h)
    uint32_t pipl_size = 0;
    const ParamEntry* params = nullptr;  // the parameter list, host index 1 first
    int32_t param_count = 0;            // entries in params (num_params - 1)

    CommandHandler about = nullptr;               // PF_Cmd_ABOUT
    CommandHandler global_setdown = nullptr;      // PF_Cmd_GLOBAL_SETDOWN, after the shell's
    CommandHandler params_setup = nullptr;        // PF_Cmd_PARAMS_SETUP
    CommandHandler sequence_setup = nullptr;      // PF_Cmd_SEQUENCE_SETUP
    CommandHandler sequence_resetup = nullptr;    // PF_Cmd_SEQUENCE_RESETUP
    CommandHandler sequence_setdown = nullptr;    // PF_Cmd_SEQUENCE_FLATTEN and _SETDOWN
    CommandHandler render = nullptr;              // PF_Cmd_RENDER
    ChangedParamHandler changed_param = nullptr;  // PF_Cmd_USER_CHANGED_PARAM
    CommandHandler update_params_ui = nullptr;    // PF_Cmd_UPDATE_PARAMS_UI
    EventHandler event = nullptr;                 // PF_Cmd_EVENT
};

// The module's own binding, defined once per module in plugins/<name>/binding.cpp.
extern const PluginBinding g_plugin_binding;

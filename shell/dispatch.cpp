/*
 * Routes one host command to the matching handler of the plug-in's binding and hands its error
 * code back unchanged. Global setup and setdown go through functions shared by the plug-ins, and
 * setdown then runs the binding's own handler as well. An empty slot or an unlisted command counts
 * as success, so a binding fills in only what it needs.
 */
#include "shell/dispatch.h"

#include "shell/global_setup.h"

namespace {

PF_Err run(CommandHandler handler, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
           PF_LayerDef* output) noexcept {
    return handler ? handler(in_data, out_data, params, output) : PF_Err_NONE;
}

}  // namespace

PF_Err dispatch_command(const PluginBinding& binding, PF_Cmd cmd, PF_InData* in_data,
                        PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                        void* extra) noexcept {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return run(binding.about, in_data, out_data, params, output);
        case PF_Cmd_GLOBAL_SETUP:
            return global_setup(in_data, out_data, params, output);
        case PF_Cmd_GLOBAL_SETDOWN: {
            // Both setdowns run even when the shared one fails, so the plug-in's own is not
            // skipped. The shared error wins: codes 4 and 5 give 4, codes 0 and 5 give 5.
            const PF_Err err = global_setdown(in_data, out_data, params, output);
            const PF_Err own = run(binding.global_setdown, in_data, out_data, params, output);
            return err != PF_Err_NONE ? err : own;
        }
        case PF_Cmd_PARAMS_SETUP:
            return run(binding.params_setup, in_data, out_data, params, output);
        case PF_Cmd_SEQUENCE_SETUP:
            return run(binding.sequence_setup, in_data, out_data, params, output);
        case PF_Cmd_SEQUENCE_RESETUP:
            return run(binding.sequence_resetup, in_data, out_data, params, output);
        // Flattening runs the same handler as setdown; cmd is not passed on, so the handler cannot
        // tell from its arguments which of the two arrived.
        case PF_Cmd_SEQUENCE_FLATTEN:
        case PF_Cmd_SEQUENCE_SETDOWN:
            return run(binding.sequence_setdown, in_data, out_data, params, output);
        case PF_Cmd_RENDER:
            return run(binding.render, in_data, out_data, params, output);
        case PF_Cmd_USER_CHANGED_PARAM:
            // This handler takes an extra argument and does not fit run, so its null test is made
            // here.
            if (!binding.changed_param) return PF_Err_NONE;
            // The index lives in the extra record; without one there is nothing to change, and
            // the command succeeds as it always does.
            if (!extra) return PF_Err_NONE;
            return binding.changed_param(
                in_data, out_data, params, output,
                static_cast<PF_UserChangedParamExtra*>(extra)->param_index);
        case PF_Cmd_UPDATE_PARAMS_UI:
            return run(binding.update_params_ui, in_data, out_data, params, output);
        case PF_Cmd_EVENT:
            if (!binding.event) return PF_Err_NONE;
            return binding.event(in_data, out_data, params, output,
                                 static_cast<PF_EventExtra*>(extra));
        default:  // 2, 9, 10, 12, 16 and above: no handler in any plug-in
            return PF_Err_NONE;
    }
}

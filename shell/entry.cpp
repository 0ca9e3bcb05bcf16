// The module entry: linked into each module (not into the shell library), once.
//
// `main` is the module's only entry point: C linkage, exported under the plain name "main". It
// is declared under another C++ name with an assembler label so that C++'s rules for the
// program's main function do not apply to it. A load-time constructor plays DllMain's part.
#include "platform/module.h"
#include "sdk/pf_effect.h"
#include "shell/dispatch.h"
#include "shell/module_instance.h"
#include "shell/plugin_binding.h"

#define TESSALINE_EXPORT __attribute__((visibility("default")))

// The module's resource table, generated per module by plugins/CMakeLists.txt.
extern "C" TESSALINE_EXPORT const ResourceTable tessaline_resources;

namespace {

const ModuleInfo g_module_info = {&tessaline_resources, &g_module_info};

// On load ("process attach") remember the module; nothing else, and it cannot fail.
__attribute__((constructor)) void on_module_load() {
    g_module_instance = &g_module_info;
}

}  // namespace

extern "C" TESSALINE_EXPORT PF_Err tessaline_main(PF_Cmd cmd, PF_InData* in_data,
                                                  PF_OutData* out_data, PF_ParamDef* params[],
                                                  PF_LayerDef* output, void* extra) noexcept
    __asm__("main");

PF_Err tessaline_main(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef* output, void* extra) noexcept {
    return dispatch_command(g_plugin_binding, cmd, in_data, out_data, params, output, extra);
}

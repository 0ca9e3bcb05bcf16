// The module entry: linked into each module (not into the shell library), once.
//
// `main` is the module's only entry point: C linkage, exported under the plain name "main". It
// is declared under another C++ name with an assembler label so that C++'s rules for the
// program's main function do not apply to it. On Linux a load-time constructor plays DllMain's
// part; on Windows DllMain itself sets the module instance, and plugins/module_exports.def
// exports `main` (32-bit C names carry a leading underscore, hence the label "_main" there).
#include "platform/module.h"
#include "sdk/pf_effect.h"
#include "shell/dispatch.h"
#include "shell/module_instance.h"
#include "shell/plugin_binding.h"

#if defined(_WIN32)

#define TESSALINE_EXPORT
#define TESSALINE_MAIN_LABEL "_main"

// On process attach remember the module; nothing else on any notification, and never fail.
extern "C" int __stdcall DllMain(ModuleHandle instance, unsigned long reason, void*) {
    const unsigned long kProcessAttach = 1;  // DLL_PROCESS_ATTACH
    if (reason == kProcessAttach) g_module_instance = instance;
    return 1;
}

#else

#define TESSALINE_EXPORT __attribute__((visibility("default")))
#define TESSALINE_MAIN_LABEL "main"

// The module's resource table, generated per module by plugins/CMakeLists.txt.
extern "C" TESSALINE_EXPORT const ResourceTable tessaline_resources;

namespace {

const ModuleInfo g_module_info = {&tessaline_resources, &g_module_info};

// On load ("process attach") remember the module; nothing else, and it cannot fail.
__attribute__((constructor)) void on_module_load() {
    g_module_instance = &g_module_info;
}

}  // namespace

#endif

extern "C" TESSALINE_EXPORT PF_Err tessaline_main(PF_Cmd cmd, PF_InData* in_data,
                                                  PF_OutData* out_data, PF_ParamDef* params[],
                                                  PF_LayerDef* output, void* extra) noexcept
    __asm__(TESSALINE_MAIN_LABEL);

PF_Err tessaline_main(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef* output, void* extra) noexcept {
    return dispatch_command(g_plugin_binding, cmd, in_data, out_data, params, output, extra);
}

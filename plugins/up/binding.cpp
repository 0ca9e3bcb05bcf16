// "Tessaline Up": the handlers of its dispatch table.
#include "drivers/render_growth.h"
#include "drivers/scene_pipeline.h"
#include "params/up_params.h"
#include "plugins/up/plugin.h"
#include "shell/param_ui.h"
#include "shell/shared_binding.h"

namespace {

constexpr PluginBinding make_binding() {
    using namespace up_plugin;
    PluginBinding b = shared_binding<kParams, kPipl>(kName, kModuleFile);
    b.render = render_up;
    b.global_setdown = engine_setdown;  // the engine's workers end before unload
    b.sequence_setdown = growth_sequence_setdown;  // also frees the kept mesh memory
    b.changed_param = up_changed_param;
    b.update_params_ui = up_update_params_ui;
    return b;
}

}  // namespace

const PluginBinding g_plugin_binding = make_binding();

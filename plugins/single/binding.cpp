// "Tessaline Single": the handlers of its dispatch table.
#include "drivers/render_single.h"
#include "drivers/scene_pipeline.h"
#include "params/single_params.h"
#include "plugins/single/plugin.h"
#include "shell/param_ui.h"
#include "shell/shared_binding.h"

namespace {

constexpr PluginBinding make_binding() {
    using namespace single_plugin;
    PluginBinding b = shared_binding<kParams, kPipl>(kName, kModuleFile);
    b.render = render_single;
    b.global_setdown = engine_setdown;  // the engine's workers end before unload
    b.changed_param = single_changed_param;
    b.update_params_ui = single_update_params_ui;
    return b;
}

}  // namespace

const PluginBinding g_plugin_binding = make_binding();

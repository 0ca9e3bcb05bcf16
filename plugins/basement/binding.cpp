// "Tessaline Basement": the handlers of its dispatch table.
#include "drivers/render_growth.h"
#include "drivers/scene_pipeline.h"
#include "params/basement_params.h"
#include "plugins/basement/plugin.h"
#include "shell/shared_binding.h"

namespace {

constexpr PluginBinding make_binding() {
    using namespace basement_plugin;
    PluginBinding b = shared_binding<kParams, kPipl>(kName, kModuleFile);
    b.render = render_basement;
    b.global_setdown = engine_setdown;  // the engine's workers end before unload
    b.sequence_setdown = growth_sequence_setdown;  // also frees the kept mesh memory
    // Basement greys nothing: no changed-parameter and no update-UI handler.
    return b;
}

}  // namespace

const PluginBinding g_plugin_binding = make_binding();

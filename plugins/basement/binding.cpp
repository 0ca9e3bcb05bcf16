// "Tessaline Basement": the handlers of its dispatch table.
#include "plugins/basement/plugin.h"
#include "shell/plugin_binding.h"

namespace {

constexpr PluginBinding make_binding() {
    using namespace basement_plugin;
    PluginBinding b;
    b.name = kName;
    b.module_file = kModuleFile;
    b.pipl = kPipl.data();
    b.pipl_size = static_cast<uint32_t>(kPipl.size());

    b.about = nullptr;  // the About box (shell/) is not written yet
    b.params_setup = nullptr;
    b.sequence_setup = nullptr;
    b.sequence_resetup = nullptr;
    b.sequence_setdown = nullptr;
    b.render = nullptr;            // Basement's render driver (growth/) is not written yet
    b.changed_param = nullptr;     // Basement greys nothing: no changed-parameter handler
    b.update_params_ui = nullptr;  // and no update-UI handler
    b.event = nullptr;             // the "Information" panel (shell/) is not written yet
    return b;
}

}  // namespace

const PluginBinding g_plugin_binding = make_binding();

// "Tessaline Single": the handlers of its dispatch table.
#include "plugins/single/plugin.h"
#include "shell/plugin_binding.h"

namespace {

constexpr PluginBinding make_binding() {
    using namespace single_plugin;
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
    b.render = nullptr;            // Single's render driver (render/) is not written yet
    b.changed_param = nullptr;     // the greying by "Pattern Kind" (shell/) is not written yet
    b.update_params_ui = nullptr;  // likewise
    b.event = nullptr;             // the "Information" panel (shell/) is not written yet
    return b;
}

}  // namespace

const PluginBinding g_plugin_binding = make_binding();

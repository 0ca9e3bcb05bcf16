// "Tessaline Up": the handlers of its dispatch table.
#include "growth/render_growth.h"
#include "plugins/up/params.h"
#include "plugins/up/plugin.h"
#include "shell/about_box.h"
#include "shell/panel.h"
#include "shell/param_ui.h"
#include "shell/params_setup.h"
#include "shell/plugin_binding.h"
#include "shell/sequence_data.h"

namespace {

constexpr PluginBinding make_binding() {
    using namespace up_plugin;
    PluginBinding b;
    b.name = kName;
    b.module_file = kModuleFile;
    b.pipl = kPipl.data();
    b.pipl_size = static_cast<uint32_t>(kPipl.size());
    b.params = kParams.data();
    b.param_count = static_cast<int32_t>(kParams.size());

    b.about = about_command;
    b.params_setup = params_setup_handler<kParams>;
    b.sequence_setup = sequence_setup;
    b.sequence_resetup = sequence_resetup;
    b.sequence_setdown = sequence_setdown;  // flatten and setdown alike
    b.render = render_up;
    b.changed_param = up_changed_param;
    b.update_params_ui = up_update_params_ui;
    b.event = panel_event;
    return b;
}

}  // namespace

const PluginBinding g_plugin_binding = make_binding();

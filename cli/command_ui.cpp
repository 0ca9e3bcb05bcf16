// tessaline ui MODULE [--set "Label=value"]... [--json]: sets the values, runs the update-UI
// command (PF_Cmd_UPDATE_PARAMS_UI) as the host does when Effect Controls is shown, and prints
// every parameter from index 1 as enabled or greyed (PF_PUI_DISABLED in its UI flags after the
// module's PF_UpdateParamUI calls; a parameter the module did not update keeps the flags it was
// registered with).
//
// JSON: {"params": [{"index": i, "label": "...", "enabled": true|false}, ...]}.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/io/param_text.h"
#include "host/param_store.h"
#include "host/param_utils_suite.h"

namespace {

using Json = nlohmann::ordered_json;

struct UiOptions {
    std::string module;
    std::vector<std::string> sets;
    bool json = false;
};

// Applies the --set values (labels found as a render session finds them).
host_io::Status apply_sets(EffectInstance& effect, const std::vector<std::string>& sets) {
    for (const std::string& argument : sets) {
        host_io::Result<host_io::Assignment> a = host_io::parse_assignment(argument);
        if (!a.ok()) return host_io::Status::failure("--set: " + a.error);
        if (host_io::Status s = set_param_by_label(effect, "--set", a.value.label, a.value.value);
            !s.ok())
            return s;
    }
    return host_io::Status::success();
}

int run_ui(CliStreams& io, const UiOptions& options) {
    std::unique_ptr<LoadedModule> module = open_module(io, options.module);
    if (!module) return kExitBadInput;
    std::unique_ptr<EffectInstance> effect =
        create_effect(*module, kDefaultLayerWidth, kDefaultLayerHeight);
    if (PF_Err err = start_effect(*effect)) return report_module_error(io, "parameter setup", err);
    if (host_io::Status set = apply_sets(*effect, options.sets); !set.ok()) return report(io, set);

    if (PF_Err err = run_command(*effect, PF_Cmd_UPDATE_PARAMS_UI))
        return report_module_error(io, "the update-UI command", err);

    const int32_t count = stored_param_count(effect->params);
    if (options.json) {
        Json list = Json::array();
        for (PF_ParamIndex i = 1; i <= count; ++i) {
            const PF_ParamDef& d = stored_param(effect->params, i)->registered;
            list.push_back({{"index", i},
                            {"label", host_io::param_label(d)},
                            {"enabled", param_enabled(*effect, i)}});
        }
        io.out << Json{{"params", list}}.dump(2) << "\n";
    } else {
        io.out << module->identity.name << ": after the update-UI command\n";
        for (PF_ParamIndex i = 1; i <= count; ++i) {
            const PF_ParamDef& d = stored_param(effect->params, i)->registered;
            const std::string label = host_io::param_label(d);
            char line[96];
            std::snprintf(line, sizeof line, "%3d  %-24s %s\n", i,
                          label.empty() ? "(end of group)" : label.c_str(),
                          param_enabled(*effect, i) ? "enabled" : "greyed");
            io.out << line;
        }
    }
    if (PF_Err err = finish_effect(*effect))
        return report_module_error(io, "sequence setdown", err);
    return kExitOk;
}

}  // namespace

SubcommandAction define_ui_command(CLI::App& sub) {
    auto options = std::make_shared<UiOptions>();
    sub.add_option("MODULE", options->module, "module path, or basement, up or single")->required();
    sub.add_option("--set", options->sets, "a parameter value before the command, \"Label=value\"")
        ->allow_extra_args(false);
    sub.add_flag("--json", options->json, "print JSON");
    return [options](CliStreams& io) { return run_ui(io, *options); };
}

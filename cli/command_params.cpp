// tessaline params MODULE [--json]: every parameter as the module registers it at parameter
// setup, from index 1: label, type, ranges, default, precision, popup names, UI flags and sizes.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/param_store.h"
#include "host/io/param_types.h"

namespace {

using Json = nlohmann::ordered_json;

struct ParamsOptions {
    std::string module;
    bool json = false;
};

// Starts with the three keys a parameter gets whatever its type, then lets the type's entry add
// its own to the same object. A type with no entry keeps just index, label and type.
Json param_json(PF_ParamIndex index, const PF_ParamDef& d) {
    Json j = {{"index", index}, {"label", d.name}, {"type", host_io::param_type_name(d.param_type)}};
    if (const host_io::ParamType* type = host_io::find_param_type(d.param_type))
        type->describe_json(d, j);
    return j;
}

// A type with no entry gives empty text, so its line in the listing ends after the type name.
std::string param_text(const PF_ParamDef& d) {
    const host_io::ParamType* type = host_io::find_param_type(d.param_type);
    return type ? type->describe(d) : std::string();
}

// The effect is declared after the module it was created from, so on each return path it is
// destroyed first.
int run_params(CliStreams& io, const ParamsOptions& options) {
    std::unique_ptr<LoadedModule> module = open_module(io, options.module);
    if (!module) return kExitBadInput;
    std::unique_ptr<EffectInstance> effect =
        create_effect(*module, kDefaultLayerWidth, kDefaultLayerHeight);
    if (PF_Err err = start_effect(*effect)) return report_module_error(io, "parameter setup", err);

    // The loops below run from 1 to count inclusive, so index 0 is not listed.
    const int32_t count = stored_param_count(effect->params);
    if (options.json) {
        Json list = Json::array();
        for (PF_ParamIndex i = 1; i <= count; ++i)
            list.push_back(param_json(i, stored_param(effect->params, i)->registered));
        Json doc = {{"num_params", effect->num_params}, {"params", list}};
        io.out << doc.dump(2) << "\n";
    } else {
        io.out << module->identity.name << ": num_params " << effect->num_params << "\n";
        for (PF_ParamIndex i = 1; i <= count; ++i) {
            const PF_ParamDef& d = stored_param(effect->params, i)->registered;
            char head[80];
            // The columns take 3 + 2 + 24 + 1 + 13 = 43 characters. A longer label pushes the type
            // to the right, and snprintf cuts the head at 79 characters. The description is
            // streamed separately, so its length has no such limit.
            std::snprintf(head, sizeof head, "%3d  %-24s %-13s", i,
                          d.name[0] ? d.name : "(end of group)", host_io::param_type_name(d.param_type));
            io.out << head << param_text(d) << "\n";
        }
    }
    // By now the listing is already on stdout, so a failure here changes the exit status but not
    // what was printed.
    if (PF_Err err = finish_effect(*effect))
        return report_module_error(io, "sequence setdown", err);
    return kExitOk;
}

}  // namespace

// CLI11 writes into these fields when it parses, after this function has returned. The action
// therefore shares ownership of the options, which keeps them alive until it runs.
SubcommandAction define_params_command(CLI::App& sub) {
    auto options = std::make_shared<ParamsOptions>();
    sub.add_option("MODULE", options->module, "module path, or basement, up or single")->required();
    sub.add_flag("--json", options->json, "print JSON");
    return [options](CliStreams& io) { return run_params(io, *options); };
}

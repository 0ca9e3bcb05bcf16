// tessaline params MODULE [--json]: every parameter as the module registers it at parameter
// setup, from index 1: label, type, ranges, default, precision, popup names, UI flags and sizes.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/param_store.h"
#include "host/param_text.h"

namespace {

using Json = nlohmann::ordered_json;

struct ParamsOptions {
    std::string module;
    bool json = false;
};

Json param_json(PF_ParamIndex index, const PF_ParamDef& d) {
    Json j = {{"index", index}, {"label", d.name}, {"type", param_type_name(d.param_type)}};
    switch (d.param_type) {
        case PF_Param_SLIDER:
            j["valid_min"] = d.u.sd.valid_min;
            j["valid_max"] = d.u.sd.valid_max;
            j["slider_min"] = d.u.sd.slider_min;
            j["slider_max"] = d.u.sd.slider_max;
            j["default"] = d.u.sd.dflt;
            break;
        case PF_Param_FIX_SLIDER:
            j["valid_min"] = fixed_decimal(d.u.fd.valid_min);
            j["valid_max"] = fixed_decimal(d.u.fd.valid_max);
            j["slider_min"] = fixed_decimal(d.u.fd.slider_min);
            j["slider_max"] = fixed_decimal(d.u.fd.slider_max);
            j["default"] = fixed_decimal(d.u.fd.dflt);
            j["precision"] = d.u.fd.precision;
            j["raw_default"] = d.u.fd.dflt;
            break;
        case PF_Param_POPUP:
            j["choices"] = split_choices(d.u.pd.namesptr);
            j["default"] = d.u.pd.dflt;
            break;
        case PF_Param_CHECKBOX:
            j["default"] = d.u.bd.dflt;
            break;
        case PF_Param_COLOR:
            j["default"] = {d.u.cd.dflt.red, d.u.cd.dflt.green, d.u.cd.dflt.blue};
            break;
        case PF_Param_ANGLE:
            j["default"] = fixed_decimal(d.u.ad.dflt);
            break;
        case PF_Param_POINT:
            j["default_percent"] = {fixed_decimal(d.u.td.x_dflt), fixed_decimal(d.u.td.y_dflt)};
            break;
        case PF_Param_NO_DATA:
            j["ui_flags"] = d.ui_flags;
            j["ui_width"] = d.ui_width;
            j["ui_height"] = d.ui_height;
            break;
        default:
            break;
    }
    return j;
}

std::string param_text(const PF_ParamDef& d) {
    std::ostringstream s;
    switch (d.param_type) {
        case PF_Param_SLIDER:
            s << "valid " << d.u.sd.valid_min << ".." << d.u.sd.valid_max << ", slider "
              << d.u.sd.slider_min << ".." << d.u.sd.slider_max << ", default " << d.u.sd.dflt;
            break;
        case PF_Param_FIX_SLIDER: {
            const int p = d.u.fd.precision;
            s << "valid " << fixed_text(d.u.fd.valid_min, p) << ".."
              << fixed_text(d.u.fd.valid_max, p) << ", slider " << fixed_text(d.u.fd.slider_min, p)
              << ".." << fixed_text(d.u.fd.slider_max, p) << ", default "
              << fixed_text(d.u.fd.dflt, p) << " (" << d.u.fd.dflt << "), precision " << p;
            break;
        }
        case PF_Param_POPUP: {
            const std::vector<std::string> names = split_choices(d.u.pd.namesptr);
            const int32_t v = d.u.pd.dflt;
            s << "default " << v;
            if (v >= 1 && static_cast<size_t>(v) <= names.size())
                s << " \"" << names[v - 1] << "\"";
            s << " of " << d.u.pd.namesptr;
            break;
        }
        case PF_Param_CHECKBOX:
            s << "default " << (d.u.bd.dflt ? "on" : "off");
            break;
        case PF_Param_COLOR:
            s << "default " << int{d.u.cd.dflt.red} << "," << int{d.u.cd.dflt.green} << ","
              << int{d.u.cd.dflt.blue};
            break;
        case PF_Param_ANGLE:
            s << "default " << fixed_decimal(d.u.ad.dflt) << " degrees";
            break;
        case PF_Param_POINT:
            s << "default " << fixed_decimal(d.u.td.x_dflt) << "%," << fixed_decimal(d.u.td.y_dflt)
              << "%";
            break;
        case PF_Param_NO_DATA:
            s << "ui_flags " << d.ui_flags << ", " << d.ui_width << "x" << d.ui_height;
            break;
        default:
            break;
    }
    return s.str();
}

int run_params(CliStreams& io, const ParamsOptions& options) {
    std::unique_ptr<LoadedModule> module = open_module(io, options.module);
    if (!module) return kExitBadInput;
    std::unique_ptr<EffectInstance> effect =
        create_effect(*module, kDefaultLayerWidth, kDefaultLayerHeight);
    if (PF_Err err = start_effect(*effect)) return report_module_error(io, "parameter setup", err);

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
            std::snprintf(head, sizeof head, "%3d  %-24s %-13s", i,
                          d.name[0] ? d.name : "(end of group)", param_type_name(d.param_type));
            io.out << head << param_text(d) << "\n";
        }
    }
    if (PF_Err err = finish_effect(*effect))
        return report_module_error(io, "sequence setdown", err);
    return kExitOk;
}

}  // namespace

SubcommandAction define_params_command(CLI::App& sub) {
    auto options = std::make_shared<ParamsOptions>();
    sub.add_option("MODULE", options->module, "module path, or basement, up or single")->required();
    sub.add_flag("--json", options->json, "print JSON");
    return [options](CliStreams& io) { return run_params(io, *options); };
}

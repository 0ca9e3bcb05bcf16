#include "host/param_store.h"

#include <cmath>
#include <cstring>

namespace {

PF_Fixed percent_to_pixels(PF_Fixed percent, int32_t size) {
    const double pixels = static_cast<double>(percent) / 65536.0 / 100.0 * size;
    return static_cast<PF_Fixed>(std::lround(pixels * 65536.0));
}

bool known_type(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_CHECKBOX:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_POPUP:
        case PF_Param_NO_DATA:
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
        case PF_Param_PATH:
            return true;
        default:
            return false;
    }
}

// The value a fresh effect shows: the default.
void start_at_default(PF_ParamDef& v, int32_t layer_width, int32_t layer_height) {
    switch (v.param_type) {
        case PF_Param_SLIDER:
            v.u.sd.value = v.u.sd.dflt;
            break;
        case PF_Param_FIX_SLIDER:
            v.u.fd.value = v.u.fd.dflt;
            break;
        case PF_Param_ANGLE:
            v.u.ad.value = v.u.ad.dflt;
            break;
        case PF_Param_CHECKBOX:
            v.u.bd.value = v.u.bd.dflt;
            break;
        case PF_Param_COLOR:
            v.u.cd.value = v.u.cd.dflt;
            break;
        case PF_Param_POPUP:
            v.u.pd.value = v.u.pd.dflt;
            break;
        case PF_Param_POINT:
            // Defaults are percent of the layer; values are layer pixels.
            v.u.td.x_value = percent_to_pixels(v.u.td.x_dflt, layer_width);
            v.u.td.y_value = percent_to_pixels(v.u.td.y_dflt, layer_height);
            break;
        case PF_Param_LAYER: {
            // No layer chosen: an empty world.
            const int32_t dflt = v.u.ld.dflt;
            std::memset(&v.u.ld, 0, sizeof v.u.ld);
            v.u.ld.dflt = dflt;
            break;
        }
        case PF_Param_PATH:
            v.u.path_d.path_id = v.u.path_d.dflt;
            break;
        default:
            break;
    }
}

}  // namespace

std::vector<std::string> split_choices(const char* names) {
    std::vector<std::string> out;
    if (!names) return out;
    std::string current;
    for (const char* c = names; *c; ++c) {
        if (*c == '|') {
            out.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    out.push_back(current);
    return out;
}

void reset_param_store(ParamStore& store, int32_t layer_width, int32_t layer_height) {
    store.params.clear();
    auto input = std::make_unique<StoredParam>();
    input->registered.param_type = PF_Param_LAYER;
    input->registered.u.ld.width = layer_width;
    input->registered.u.ld.height = layer_height;
    input->value = input->registered;
    store.params.push_back(std::move(input));
}

PF_Err store_param(ParamStore& store, const PF_ParamDef& def, int32_t layer_width,
                   int32_t layer_height) {
    if (!known_type(def.param_type)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    if (!std::memchr(def.name, 0, sizeof def.name)) return PF_Err_BAD_CALLBACK_PARAM;

    auto p = std::make_unique<StoredParam>();
    p->registered = def;
    if (def.param_type == PF_Param_POPUP) {
        if (!def.u.pd.namesptr) return PF_Err_BAD_CALLBACK_PARAM;
        p->choices = def.u.pd.namesptr;
        if (static_cast<int32_t>(split_choices(p->choices.c_str()).size()) != def.u.pd.num_choices)
            return PF_Err_BAD_CALLBACK_PARAM;
        p->registered.u.pd.namesptr = p->choices.c_str();
    }
    if (def.param_type == PF_Param_CHECKBOX) {
        p->checkbox_text = def.u.bd.nameptr ? def.u.bd.nameptr : "";
        p->registered.u.bd.nameptr = p->checkbox_text.c_str();
    }
    p->value = p->registered;
    start_at_default(p->value, layer_width, layer_height);
    store.params.push_back(std::move(p));
    return PF_Err_NONE;
}

int32_t stored_param_count(const ParamStore& store) {
    return store.params.empty() ? 0 : static_cast<int32_t>(store.params.size()) - 1;
}

StoredParam* stored_param(ParamStore& store, PF_ParamIndex index) {
    if (index < 0 || static_cast<size_t>(index) >= store.params.size()) return nullptr;
    return store.params[static_cast<size_t>(index)].get();
}

const StoredParam* stored_param(const ParamStore& store, PF_ParamIndex index) {
    if (index < 0 || static_cast<size_t>(index) >= store.params.size()) return nullptr;
    return store.params[static_cast<size_t>(index)].get();
}

const StoredParam* stored_param_by_label(const ParamStore& store, const std::string& label,
                                         PF_ParamIndex* index) {
    for (size_t i = 1; i < store.params.size(); ++i) {
        if (label == store.params[i]->registered.name) {
            if (index) *index = static_cast<PF_ParamIndex>(i);
            return store.params[i].get();
        }
    }
    return nullptr;
}

std::vector<PF_ParamDef*> param_pointers(ParamStore& store) {
    std::vector<PF_ParamDef*> out;
    out.reserve(store.params.size());
    for (auto& p : store.params)
        out.push_back(&p->value);
    return out;
}

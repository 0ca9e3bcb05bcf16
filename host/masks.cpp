#include "host/masks.h"

#include "host/io/param_text.h"
#include "host/param_store.h"

namespace {

// The labels of the instance's parameters by host index (index 0, the input layer, has none).
std::vector<std::string> param_labels(const EffectInstance& effect) {
    std::vector<std::string> labels;
    for (PF_ParamIndex i = 0; i <= stored_param_count(effect.params); ++i) {
        const StoredParam* p = stored_param(effect.params, i);
        labels.push_back(i == 0 || !p ? std::string() : host_io::param_label(p->registered));
    }
    return labels;
}

}  // namespace

PF_PathID attach_mask(EffectInstance& effect, host_io::Mask mask) {
    PF_PathID id = 1;
    if (!effect.masks.empty()) id = effect.masks.rbegin()->first + 1;
    effect.masks[id] = std::move(mask);
    return id;
}

const host_io::Mask* find_mask(const EffectInstance& effect, PF_PathID path_id) {
    if (path_id == 0) return nullptr;
    auto it = effect.masks.find(path_id);
    return it == effect.masks.end() ? nullptr : &it->second;
}

bool apply_mask_options(EffectInstance& effect, const std::vector<std::string>& mask_args,
                        std::string& error) {
    const std::vector<std::string> labels = param_labels(effect);
    for (const std::string& arg : mask_args) {
        host_io::Result<host_io::Assignment> assignment = host_io::parse_assignment(arg);
        if (!assignment.ok()) {
            error = "--mask: " + assignment.error;
            return false;
        }
        host_io::Result<size_t> found = host_io::find_label(labels, assignment.value.label);
        if (!found.ok()) {
            error = "--mask: " + found.error;
            return false;
        }
        const auto index = static_cast<PF_ParamIndex>(found.value);
        StoredParam* param = stored_param(effect.params, index);
        if (!param || param->registered.param_type != PF_Param_PATH) {
            error = "--mask: parameter \"" + assignment.value.label +
                    "\" is not a path parameter; a mask goes to a path parameter";
            return false;
        }
        host_io::Result<host_io::Mask> mask = host_io::read_mask(assignment.value.value);
        if (!mask.ok()) {
            error = mask.error;
            return false;
        }
        if (mask.value.vertices.empty()) {
            error = assignment.value.value + ": a mask needs at least one vertex";
            return false;
        }
        // A later mask for the same label replaces the earlier one.
        const PF_PathID old_id = param->value.u.path_d.path_id;
        if (find_mask(effect, old_id)) effect.masks.erase(old_id);
        param->value.u.path_d.path_id = attach_mask(effect, std::move(mask.value));
    }
    return true;
}

/*
 * Turns --mask arguments into masks kept on an effect instance. Control runs from
 * apply_mask_options, which splits an argument, to set_mask_by_label, which resolves the label and
 * reads the file, and on to attach_mask, which stores the result in effect.masks. The instance
 * changes only after label, parameter type and file have passed, so a refused argument leaves the
 * earlier mask in place.
 */
#include "host/masks.h"

#include "host/io/param_text.h"
#include "host/param_store.h"

using host_io::Status;

PF_PathID attach_mask(EffectInstance& effect, host_io::Mask mask) {
    // One above the highest key: masks 1 and 3 give 4, and an empty map gives 1, which leaves 0
    // free to mean no mask.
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

Status set_mask_by_label(EffectInstance& effect, const std::string& label,
                         const std::string& path) {
    host_io::Result<PF_ParamIndex> index = find_param(effect, "--mask", label);
    if (!index.ok()) return index;
    StoredParam* param = stored_param(effect.params, index.value);
    if (!param || param->registered.param_type != PF_Param_PATH) {
        return Status::failure("--mask: parameter \"" + label +
                               "\" is not a path parameter; a mask goes to a path parameter");
    }
    host_io::Result<host_io::Mask> mask = host_io::read_mask(path);
    if (!mask.ok()) return mask;
    if (mask.value.vertices.empty())
        return Status::failure(path + ": a mask needs at least one vertex");
    // A later mask for the same label replaces the earlier one.
    const PF_PathID old_id = param->value.u.path_d.path_id;
    // Erasing comes before attaching, so the highest id can be handed out again: replacing mask 2
    // of 1 and 2 gives 2 once more.
    if (find_mask(effect, old_id)) effect.masks.erase(old_id);
    param->value.u.path_d.path_id = attach_mask(effect, std::move(mask.value));
    return Status::success();
}

Status apply_mask_options(EffectInstance& effect, const std::vector<std::string>& mask_args) {
    // The first failure ends the loop, and masks from earlier arguments stay attached.
    for (const std::string& arg : mask_args) {
        host_io::Result<host_io::Assignment> assignment = host_io::parse_assignment(arg);
        if (!assignment.ok()) return Status::failure("--mask: " + assignment.error);
        if (Status s = set_mask_by_label(effect, assignment.value.label, assignment.value.value);
            !s.ok())
            return s;
    }
    return Status::success();
}

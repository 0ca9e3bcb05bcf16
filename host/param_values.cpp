/*
 * Finds parameters by label and sets them from text. param_labels builds a list in which position
 * equals host index, so the position that find_label returns serves directly as the index for
 * stored_param. set_param_by_label passes on only the value record, so the registered definition
 * stays as it was.
 */
#include "host/param_values.h"

#include "host/io/param_text.h"
#include "host/param_store.h"

std::vector<std::string> param_labels(const EffectInstance& effect) {
    std::vector<std::string> labels;
    const int32_t count = stored_param_count(effect.params);
    labels.reserve(static_cast<size_t>(count) + 1);
    // Holds the place of the input layer; without it later labels would sit one index too low.
    labels.emplace_back();
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam* p = stored_param(effect.params, i);
        // A group end keeps its place with an empty label: slider, group end, color gives four
        // entries with color at 3.
        labels.push_back(p->registered.param_type == PF_Param_GROUP_END
                             ? std::string()
                             : host_io::param_label(p->registered));
    }
    return labels;
}

host_io::Result<PF_ParamIndex> find_param(const EffectInstance& effect, const std::string& what,
                                          const std::string& label) {
    host_io::Result<size_t> found = host_io::find_label(param_labels(effect), label);
    // The option name in front tells the user which argument was wrong.
    if (!found.ok()) return host_io::Result<PF_ParamIndex>::failure(what + ": " + found.error);
    return host_io::Result<PF_ParamIndex>::success(static_cast<PF_ParamIndex>(found.value));
}

host_io::Status set_param_by_label(EffectInstance& effect, const std::string& what,
                                   const std::string& label, std::string_view text) {
    host_io::Result<PF_ParamIndex> index = find_param(effect, what, label);
    if (!index.ok()) return index;
    StoredParam* p = stored_param(effect.params, index.value);
    host_io::Status set = host_io::set_param_from_text(p->value, text, effect.layer_width,
                                                       effect.layer_height);
    if (!set.ok()) return host_io::Status::failure(what + ": " + set.error);
    return host_io::Status::success();
}

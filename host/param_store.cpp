/*
 * Keeps one instance's parameters as heap records, each with the registered definition and the
 * current value. reset_param_store has to come first, as it fills slot 0; store_param then
 * appends, so a record's position is the host index that the lookups take. param_pointers gives
 * out the addresses of the value records, which last until the store is cleared or destroyed.
 */
#include "host/param_store.h"

#include <cstring>

#include "host/io/param_types.h"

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
    const host_io::ParamType* type = host_io::find_param_type(def.param_type);
    if (!type) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    // The label is later read as a C string, so an array without a NUL is refused before anything
    // is copied.
    if (!std::memchr(def.name, 0, sizeof def.name)) return PF_Err_BAD_CALLBACK_PARAM;

    auto p = std::make_unique<StoredParam>();
    p->registered = def;
    if (def.param_type == PF_Param_POPUP) {
        if (!def.u.pd.namesptr) return PF_Err_BAD_CALLBACK_PARAM;
        p->choices = def.u.pd.namesptr;
        // Three names with a num_choices of 2 are refused. The record is not in the store yet, so
        // a refusal leaves the store as it was.
        if (static_cast<int32_t>(host_io::split_popup_names(p->choices.c_str()).size()) != def.u.pd.num_choices)
            return PF_Err_BAD_CALLBACK_PARAM;
        // The pointer now leads to the record's own string, which does not move when the vector
        // grows, since the record lives on the heap.
        p->registered.u.pd.namesptr = p->choices.c_str();
    }
    if (def.param_type == PF_Param_CHECKBOX) {
        p->checkbox_text = def.u.bd.nameptr ? def.u.bd.nameptr : "";
        p->registered.u.bd.nameptr = p->checkbox_text.c_str();
    }
    // Copied after the pointers were redirected, so value refers to the owned strings too, and
    // before start_at_default, which leaves registered untouched.
    p->value = p->registered;
    type->start_at_default(p->value, layer_width, layer_height);
    store.params.push_back(std::move(p));
    return PF_Err_NONE;
}

int32_t stored_param_count(const ParamStore& store) {
    // Four records count as 3; a store that was not reset gives 0 instead of -1.
    return store.params.empty() ? 0 : static_cast<int32_t>(store.params.size()) - 1;
}

StoredParam* stored_param(ParamStore& store, PF_ParamIndex index) {
    // Index 0 passes and yields the input layer, so a caller that must not touch it has to test
    // for that itself.
    if (index < 0 || static_cast<size_t>(index) >= store.params.size()) return nullptr;
    return store.params[static_cast<size_t>(index)].get();
}

const StoredParam* stored_param(const ParamStore& store, PF_ParamIndex index) {
    if (index < 0 || static_cast<size_t>(index) >= store.params.size()) return nullptr;
    return store.params[static_cast<size_t>(index)].get();
}

const StoredParam* stored_param_by_label(const ParamStore& store, const std::string& label,
                                         PF_ParamIndex* index) {
    // Of two equal labels the lower index wins. Without a match *index keeps its old value.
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

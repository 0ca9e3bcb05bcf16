// Parameter storage of one effect instance: each definition exactly as the module registered
// it (strings copied, so nothing points into the module), and its current value, which starts
// at the default (each type's start_at_default, host/io/param_types.h).
//
// Index 0 is the input layer; index i >= 1 the i-th definition added.
//
// Extension points: later helpers set values by label (--set) through stored_param_by_label()
// and the value record; layers of layer parameters and scaled point values at reduced
// resolution go into `value` before a render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/pf_effect.h"

struct StoredParam {
    PF_ParamDef registered{};   // as add_param received it (pointers to the strings below)
    PF_ParamDef value{};        // what the module sees in params[i]
    std::string choices;        // popup names, owned
    std::string checkbox_text;  // text beside a checkbox, owned
};

struct ParamStore {
    // Slot 0 is the input layer. unique_ptr keeps each record's address stable.
    std::vector<std::unique_ptr<StoredParam>> params;
};

// The input layer as slot 0 (no pixels until the render path supplies them).
void reset_param_store(ParamStore& store, int32_t layer_width, int32_t layer_height);

// Checks `def` and appends it; PF_Err_NONE, or the host's error for a definition it refuses:
// an unknown type, a label without its terminating NUL within 32 bytes, a popup without names
// or whose names do not number num_choices.
PF_Err store_param(ParamStore& store, const PF_ParamDef& def, int32_t layer_width,
                   int32_t layer_height);

// Parameters added (slot 0 not counted).
int32_t stored_param_count(const ParamStore& store);
// The parameter of host index `index`, or null.
StoredParam* stored_param(ParamStore& store, PF_ParamIndex index);
const StoredParam* stored_param(const ParamStore& store, PF_ParamIndex index);
// The first parameter with that exact label, or null (index 0 has none).
const StoredParam* stored_param_by_label(const ParamStore& store, const std::string& label,
                                         PF_ParamIndex* index = nullptr);

// The params[] array the module is called with: a pointer to each value record.
std::vector<PF_ParamDef*> param_pointers(ParamStore& store);

// Parameter setup: registers a plug-in's list with the host, one definition at a time.
//
// Each definition is cleared, filled from its ParamEntry (label through the host's string copy)
// and appended with add_param(effect_ref, -1, def). The first add_param error stops setup and
// is returned unchanged (num_params not set, no UI registered). Then num_params = 1 + count
// and the custom UI is registered for the composition, layer and effect windows (events 7,
// every size and alignment 0); register_ui's result is the handler's result.
#pragma once

#include <cstddef>

#include "sdk/pf_effect.h"
#include "params/param_table.h"

// Fills `def` (cleared first) from `param`, the label copied with `copy`.
void fill_param_def(const ParamEntry& param, PF_ParamDef& def,
                    char* (*copy)(char* dst, const char* src)) noexcept;

PF_Err setup_params(const ParamEntry* list, size_t count, PF_InData* in_data,
                    PF_OutData* out_data) noexcept;

// The PF_Cmd_PARAMS_SETUP handler of one list (a constexpr std::array of ParamEntry with linkage):
//   binding.params_setup = params_setup_handler<kBasementParams>;
template <const auto& List>
PF_Err params_setup_handler(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[],
                            PF_LayerDef*) noexcept {
    return setup_params(List.data(), List.size(), in_data, out_data);
}

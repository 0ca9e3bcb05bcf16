// The host's "PF Param Utils Suite", version 1: PF_UpdateParamUI, the module's way of greying a
// parameter out in Effect Controls or enabling it again.
//
// PF_UpdateParamUI(effect_ref, index, def) takes def->ui_flags as the parameter's UI state: it
// records them in the instance's `ui_updates[index]` (the last call per index wins) and writes
// them into the parameter's value record, so that later commands see the current state in
// params[]. Nothing else of `def` is taken (its value, ranges and label stay the host's).
//
// Refused with PF_Err_BAD_CALLBACK_PARAM and counted as a misuse, changing nothing: an unknown
// effect reference, index 0 (the input layer) or an index that was never added, a null
// definition, and a call while the module holds no acquisition of this suite (the host's suite
// accounting, host/suite_registry.h, tells).
#pragma once

#include <cstdint>

#include "host/effect_instance.h"
#include "sdk/pf_effect.h"

// Offers the suite through the basic suite; idempotent (create_effect calls it).
void register_param_utils_suite();

// PF_UpdateParamUI calls refused as above, since the process started.
int64_t host_param_ui_misuses();
// PF_UpdateParamUI calls since the process started, refused or not.
int64_t host_param_ui_calls();

// The parameter's current UI flags: the last update, else the flags it was registered with;
// 0 for an unknown index.
PF_ParamUIFlags current_ui_flags(const EffectInstance& effect, PF_ParamIndex index);
// Whether the parameter is shown enabled (PF_PUI_DISABLED clear in its current UI flags).
bool param_enabled(const EffectInstance& effect, PF_ParamIndex index);

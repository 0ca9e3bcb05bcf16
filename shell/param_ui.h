// Greying of parameters by the chosen kind, in "Tessaline Up" and "Tessaline Single" (Basement
// greys nothing and binds neither handler).
//
// The rule of each plug-in is data: its kind parameter, the last parameter index, and for each
// target parameter whether it is greyed for a given kind. The changed-parameter handler applies
// it only when the changed index is the kind index: it acquires "PF Param Utils Suite"
// version 1, and for each target, in table order, sends PF_UpdateParamUI with a copy of the
// target's current definition whose PF_PUI_DISABLED bit is set (greyed) or cleared (enabled).
// The host's own records in params[] are never written.
//
//   "Tessaline Up", "Tessaline Kind" (8):  1: 9 enabled, 10 greyed;  2: 9 greyed, 10 enabled;
//                                          any other: both enabled.
//   "Tessaline Single", "Pattern Kind" (3): 1, 2: 4 enabled, 6 7 8 12 greyed;
//                                           any other: 4 greyed, 6 7 8 12 enabled.
//
// Errors: every handler returns PF_Err_NONE. A suite the host does not give, a missing
// definition in params[] and a failing PF_UpdateParamUI change nothing further and are not
// reported.
#pragma once

#include <cstdint>

#include "sdk/pf_effect.h"

// One parameter whose greyed state follows the kind.
struct KindTarget {
    PF_ParamIndex index;
    bool (*greyed)(int32_t kind);  // true: PF_PUI_DISABLED set; false: cleared
};

struct KindRule {
    PF_ParamIndex kind_index;  // the popup that chooses the kind
    PF_ParamIndex last_index;  // the update-UI command visits 2 .. last_index
    const KindTarget* targets;
    int32_t target_count;
};

extern const KindRule kUpKindRule;
extern const KindRule kSingleKindRule;

// The rule applied once for the kind that params[rule.kind_index] holds: acquire the suite
// (nothing changes without it), send one PF_UpdateParamUI per target, release the suite.
PF_Err update_kind_dependent_params(const KindRule& rule, PF_InData* in_data,
                                    PF_ParamDef* params[]) noexcept;
// The changed-parameter handler of a rule: nothing (and no suite acquired) unless `changed` is
// the kind index.
PF_Err kind_changed_param(const KindRule& rule, PF_InData* in_data, PF_ParamDef* params[],
                          PF_ParamIndex changed) noexcept;
// The update-UI handler of a rule: kind_changed_param for every index 2 .. last_index, in
// ascending order, so the rule is applied once.
PF_Err kind_update_params_ui(const KindRule& rule, PF_InData* in_data,
                             PF_ParamDef* params[]) noexcept;

// The handlers the plug-ins bind (PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI).
PF_Err up_changed_param(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, PF_ParamIndex changed) noexcept;
PF_Err up_update_params_ui(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                           PF_LayerDef* output) noexcept;
PF_Err single_changed_param(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, PF_ParamIndex changed) noexcept;
PF_Err single_update_params_ui(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                               PF_LayerDef* output) noexcept;

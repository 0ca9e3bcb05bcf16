/*
 * Greys or enables parameters to match the kind popup. Both commands lead to kind_changed_param,
 * which lets only the kind index through to update_kind_dependent_params; that function walks the
 * rule's table and asks each row's predicate about the current kind. What differs between the two
 * plug-ins lies in the tables and predicates, so another dependent parameter needs a row, not new
 * control flow.
 */
#include "shell/param_ui.h"

#include "params/param_indices.h"
#include "shell/suites.h"

namespace {

// "Tessaline Up": "Max Iterations" serves Kind#1 and Kind3, "Max Triangles" Kind2 and Kind3.
bool up_max_iterations_greyed(int32_t kind) {
    // Tests for the one kind that does not use the input, so 3 and any unexpected value leave it
    // enabled.
    return kind == 2;
}
bool up_max_triangles_greyed(int32_t kind) {
    return kind == 1;
}

// "Tessaline Single": the curl chains (Zavitok 01, 02) count iterations; the ferns (any other
// kind) use the fern inputs.
bool is_curl_chain(int32_t kind) {
    return kind == 1 || kind == 2;
}
bool single_iterations_greyed(int32_t kind) {
    return !is_curl_chain(kind);
}
bool single_fern_input_greyed(int32_t kind) {
    // The exact opposite of single_iterations_greyed, so for every kind one group is enabled and
    // the other greyed.
    return is_curl_chain(kind);
}

const KindTarget kUpTargets[] = {
    {UpParam::kMaxIterations, up_max_iterations_greyed},
    {UpParam::kMaxTriangles, up_max_triangles_greyed},
};

const KindTarget kSingleTargets[] = {
    {SingleParam::kIterations, single_iterations_greyed},
    {SingleParam::kTriangles1, single_fern_input_greyed},
    {SingleParam::kProportion, single_fern_input_greyed},
    {SingleParam::kProportionTurn, single_fern_input_greyed},
    {SingleParam::kTurn1, single_fern_input_greyed},
};

}  // namespace

// Indices start at 0, so the last one is the count less one.
const KindRule kUpKindRule = {UpParam::kTessalineKind, UpParam::kNumParams - 1, kUpTargets,
                              sizeof kUpTargets / sizeof kUpTargets[0]};
const KindRule kSingleKindRule = {SingleParam::kPatternKind, SingleParam::kNumParams - 1,
                                  kSingleTargets, sizeof kSingleTargets / sizeof kSingleTargets[0]};

PF_Err update_kind_dependent_params(const KindRule& rule, PF_InData* in_data,
                                    PF_ParamDef* params[]) noexcept {
    const void* suite = nullptr;
    // The result is not used; the pointer, null beforehand, tells whether there is a suite.
    acquire_suite(in_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, &suite);
    if (!suite) return PF_Err_NONE;  // nothing changes
    const auto* utils = static_cast<const PF_ParamUtilsSuite1*>(suite);

    const PF_ParamDef* kind_def = params ? params[rule.kind_index] : nullptr;
    // A missing kind definition or function skips the updates but still reaches the release below,
    // keeping acquire and release paired.
    if (kind_def && utils->PF_UpdateParamUI) {
        const int32_t kind = kind_def->u.pd.value;
        for (int32_t i = 0; i < rule.target_count; ++i) {
            const KindTarget& target = rule.targets[i];
            // Skips this target alone; params itself is not null here, since kind_def was read
            // from it.
            if (!params[target.index]) continue;
            PF_ParamDef copy = *params[target.index];  // the host's record stays as it is
            // The bit is written either way, because a target greyed for the previous kind must be
            // enabled again; other UI flags are kept. In Single, kind 2 clears it for Iterations
            // and sets it for the four fern inputs.
            if (target.greyed(kind))
                copy.ui_flags |= PF_PUI_DISABLED;
            else
                copy.ui_flags &= ~PF_PUI_DISABLED;
            utils->PF_UpdateParamUI(in_data->effect_ref, target.index, &copy);  // not examined
        }
    }
    release_suite(in_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, suite);
    return PF_Err_NONE;
}

PF_Err kind_changed_param(const KindRule& rule, PF_InData* in_data, PF_ParamDef* params[],
                          PF_ParamIndex changed) noexcept {
    if (changed != rule.kind_index) return PF_Err_NONE;
    return update_kind_dependent_params(rule, in_data, params);
}

PF_Err kind_update_params_ui(const KindRule& rule, PF_InData* in_data,
                             PF_ParamDef* params[]) noexcept {
    // The kind index must lie within 2 to last_index, or the rule is never applied here. For Up,
    // index 8 passes the test and the other indices return at once.
    for (PF_ParamIndex index = 2; index <= rule.last_index; ++index)
        kind_changed_param(rule, in_data, params, index);
    return PF_Err_NONE;
}

PF_Err up_changed_param(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*,
                        PF_ParamIndex changed) noexcept {
    return kind_changed_param(kUpKindRule, in_data, params, changed);
}
PF_Err up_update_params_ui(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[],
                           PF_LayerDef*) noexcept {
    return kind_update_params_ui(kUpKindRule, in_data, params);
}
PF_Err single_changed_param(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*,
                            PF_ParamIndex changed) noexcept {
    return kind_changed_param(kSingleKindRule, in_data, params, changed);
}
PF_Err single_update_params_ui(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[],
                               PF_LayerDef*) noexcept {
    return kind_update_params_ui(kSingleKindRule, in_data, params);
}

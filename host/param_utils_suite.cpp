/*
 * Lets a module change a parameter's UI flags and tells the host what they are now. The module
 * reaches update_param_ui through the registered table; it writes the flags to ui_updates and to
 * the value record, and current_ui_flags reads the former. The two atomic counters are shared by
 * all instances.
 */
#include "host/param_utils_suite.h"

#include <atomic>
#include <mutex>

#include "host/param_store.h"
#include "host/suite_registry.h"

namespace {

std::atomic<int64_t> g_misuses{0};
std::atomic<int64_t> g_calls{0};

PF_Err refuse() {
    ++g_misuses;
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err update_param_ui(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def) {
    ++g_calls;
    // A table kept after release is no licence to call it.
    if (host_suite_held(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1) == 0) return refuse();
    EffectInstance* effect = effect_from_ref(effect_ref);
    // Index 0 needs its own test because stored_param would accept it. The checks all come before
    // the first write.
    if (!effect || !def || index < 1) return refuse();
    StoredParam* stored = stored_param(effect->params, index);
    if (!stored) return refuse();
    effect->ui_updates[index] = def->ui_flags;
    stored->value.ui_flags = def->ui_flags;
    return PF_Err_NONE;
}

const PF_ParamUtilsSuite1 g_suite = {update_param_ui};

}  // namespace

void register_param_utils_suite() {
    // Repeated or concurrent calls register the table a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        register_host_suite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, &g_suite);
    });
}

int64_t host_param_ui_misuses() {
    return g_misuses.load();
}
int64_t host_param_ui_calls() {
    return g_calls.load();
}

PF_ParamUIFlags current_ui_flags(const EffectInstance& effect, PF_ParamIndex index) {
    // Presence decides, not the value: an update to 0 still overrides the registered flags.
    auto it = effect.ui_updates.find(index);
    if (it != effect.ui_updates.end()) return it->second;
    const StoredParam* stored = stored_param(effect.params, index);
    return stored ? stored->registered.ui_flags : 0;
}

bool param_enabled(const EffectInstance& effect, PF_ParamIndex index) {
    // An unknown index has flags 0 and so reads as enabled.
    return (current_ui_flags(effect, index) & PF_PUI_DISABLED) == 0;
}

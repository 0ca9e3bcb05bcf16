/*
 * Sends commands to a plug-in module for one effect instance and answers the callbacks the module
 * makes meanwhile. create_effect lists the instance's address in g_instances, make_in_data hands
 * that address to the module as effect_ref, and the callbacks that receive it look it up with
 * effect_from_ref before touching the instance. run_command wraps each entry call and carries
 * sequence_data from one command to the next. Parameters must be registered through
 * PF_Cmd_PARAMS_SETUP before they can be checked out or found by label, which is why start_effect
 * sends it first.
 */
#include "host/effect_instance.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "host/handles.h"
#include "host/io/param_text.h"
#include "host/host_callbacks.h"
#include "host/param_utils_suite.h"
#include "host/path_suites.h"
#include "host/suite_registry.h"

namespace {

// Guards g_instances alone; the two counters below are atomic because they change without it.
std::mutex g_instances_mutex;
std::set<const EffectInstance*> g_instances;
// Checkouts minus checkins over all instances. What an instance has not checked in stays counted
// after its destruction.
std::atomic<int64_t> g_checked_out{0};
// Counts refused checkouts and refused checkins together.
std::atomic<int64_t> g_checkout_misuses{0};

PF_Err host_add_param(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    if (!effect || !def) return PF_Err_BAD_CALLBACK_PARAM;
    ++effect->add_param_calls;
    // The call is counted before this test, so add_param_fail_at = 3 lets the first two calls
    // through and fails the third, which stores nothing.
    if (effect->faults.add_param_fail_at == effect->add_param_calls)
        return effect->faults.add_param_error;
    if (!effect->in_params_setup) return PF_Err_BAD_CALLBACK_PARAM;
    // Parameters can only be appended: -1 takes the next place, and an explicit index must name
    // that same place. With 4 stored, only -1 or 5 is accepted.
    if (index != -1 && index != stored_param_count(effect->params) + 1) return PF_Err_INVALID_INDEX;
    return store_param(effect->params, *def, effect->layer_width, effect->layer_height);
}

PF_Err host_register_ui(PF_ProgPtr effect_ref, PF_CustomUIInfo* info) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    if (!effect || !info) return PF_Err_BAD_CALLBACK_PARAM;
    ++effect->register_ui_calls;
    // Recorded even when the configured result below is an error.
    effect->ui_info = *info;
    return effect->faults.register_ui_result;
}

// The time arguments are ignored, so a parameter has the same value at every time. The caller gets
// a copy, and a refused call leaves *param untouched.
PF_Err host_checkout_param(PF_ProgPtr effect_ref, PF_ParamIndex index, int32_t, int32_t, uint32_t,
                           PF_ParamDef* param) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    const StoredParam* stored = effect ? stored_param(effect->params, index) : nullptr;
    if (!stored || !param) {
        ++g_checkout_misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *param = stored->value;
    if (stored->value.param_type == PF_Param_LAYER) {
        // A layer assigned to this index replaces the one in the stored value; without an entry
        // the stored one is handed out.
        auto layer = effect->layer_params.find(index);
        if (layer != effect->layer_params.end()) param->u.ld = layer->second;
    }
    ++effect->checked_out;
    ++g_checked_out;
    return PF_Err_NONE;
}

// With no stop_requested function set, the render is never cancelled.
PF_Err host_abort(PF_ProgPtr effect_ref) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    if (!effect) return PF_Err_BAD_CALLBACK_PARAM;
    ++effect->abort_calls;
    return effect->stop_requested && effect->stop_requested() ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// Progress: told to the instance's listener, then answered as abort is.
PF_Err host_progress(PF_ProgPtr effect_ref, int32_t count, int32_t total) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    if (!effect) return PF_Err_BAD_CALLBACK_PARAM;
    ++effect->progress_calls;
    if (effect->progress_reported) effect->progress_reported(count, total);
    return effect->stop_requested && effect->stop_requested() ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// Only the number of open checkouts is checked, not which parameter comes back. A checkin with
// none open counts as a misuse and leaves the counters at their values.
PF_Err host_checkin_param(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    if (!effect || !param || effect->checked_out == 0) {
        ++g_checkout_misuses;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    --effect->checked_out;
    --g_checked_out;
    return PF_Err_NONE;
}

}  // namespace

EffectInstance::~EffectInstance() {
    // Must come before the erase, so that callbacks made during the setdown still find the
    // instance. It must also stay outside the lock: effect_from_ref takes the same non-recursive
    // mutex and would deadlock.
    if (sequence_data && module) finish_effect(*this);
    std::lock_guard<std::mutex> lock(g_instances_mutex);
    g_instances.erase(this);
}

// Keeps only a pointer to the module, which must outlive the instance. No command is sent yet;
// that is left to start_effect.
std::unique_ptr<EffectInstance> create_effect(const LoadedModule& module, int32_t layer_width,
                                              int32_t layer_height) {
    register_path_suites();  // the host offers the path suites to every instance
    register_param_utils_suite();
    auto effect = std::make_unique<EffectInstance>();
    effect->module = &module;
    effect->layer_width = layer_width;
    effect->layer_height = layer_height;
    reset_param_store(effect->params, layer_width, layer_height);
    std::lock_guard<std::mutex> lock(g_instances_mutex);
    // Listed last, once the record is filled in.
    g_instances.insert(effect.get());
    return effect;
}

// The pointer is only compared with the listed addresses, so an unknown ref is never dereferenced.
// The lock ends on return, so the caller must keep the instance alive while using the result.
EffectInstance* effect_from_ref(PF_ProgPtr effect_ref) {
    auto* effect = reinterpret_cast<EffectInstance*>(effect_ref);
    std::lock_guard<std::mutex> lock(g_instances_mutex);
    return g_instances.count(effect) ? effect : nullptr;
}

// Built afresh for each call, so a change to timing, layer size or sequence_data reaches the
// module with the next command.
PF_InData make_in_data(EffectInstance& effect) {
    PF_InData in = module_in_data();
    in.inter.add_param = host_add_param;
    in.inter.register_ui = host_register_ui;
    in.inter.checkout_param = host_checkout_param;
    in.inter.checkin_param = host_checkin_param;
    in.inter.abort = host_abort;
    in.inter.progress = host_progress;
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(&effect);
    if (effect.faults.no_basic_suite) in.pica_basicP = nullptr;
    const EffectTiming& t = effect.timing;
    in.quality = t.quality;
    in.current_time = t.current_time;
    in.time_step = t.time_step;
    in.local_time_step = t.local_time_step;
    in.total_time = t.total_time;
    in.time_scale = t.time_scale;
    in.downsample_x = t.downsample_x;
    in.downsample_y = t.downsample_y;
    in.width = effect.layer_width;
    in.height = effect.layer_height;
    in.extent_hint = PF_Rect{0, 0, effect.layer_width, effect.layer_height};
    in.num_params = effect.num_params;
    in.sequence_data = effect.sequence_data;
    return in;
}

PF_Err call_module(EffectInstance& effect, PF_Cmd cmd, PF_OutData& out_data, PF_LayerDef* output,
                   void* extra) {
    PF_InData in = make_in_data(effect);
    // This array and the PF_InData above are locals, so the module must not keep pointers to them
    // after entry returns.
    std::vector<PF_ParamDef*> params = param_pointers(effect.params);
    return effect.module->entry(cmd, &in, &out_data, params.data(), output, extra);
}

PF_Err run_command(EffectInstance& effect, PF_Cmd cmd, PF_LayerDef* output, void* extra,
                   PF_OutData* out) {
    PF_OutData out_data;
    std::memset(&out_data, 0, sizeof out_data);
    // Preset so that a module that leaves the field alone keeps its data; otherwise a sequence
    // command would overwrite the instance's pointer with null.
    out_data.sequence_data = effect.sequence_data;

    // Opens host_add_param for this one call; during any other command it refuses to store.
    effect.in_params_setup = cmd == PF_Cmd_PARAMS_SETUP;
    const PF_Err err = call_module(effect, cmd, out_data, output, extra);
    effect.in_params_setup = false;

    // Results are taken over even when err is set. Other commands do not change the instance's
    // sequence_data: a new pointer written during PF_Cmd_EVENT, say, reaches only the caller's
    // out.
    switch (cmd) {
        case PF_Cmd_PARAMS_SETUP:
            effect.num_params = out_data.num_params;
            break;
        case PF_Cmd_SEQUENCE_SETUP:
        case PF_Cmd_SEQUENCE_RESETUP:
        case PF_Cmd_SEQUENCE_FLATTEN:
        case PF_Cmd_SEQUENCE_SETDOWN:
            effect.sequence_data = out_data.sequence_data;
            effect.flat_sdata_size = out_data.flat_sdata_size;
            break;
        default:
            break;
    }
    if (out) *out = out_data;
    return err;
}

PF_Err start_effect(EffectInstance& effect) {
    // A failed parameter setup ends the start here, and no sequence setup is sent.
    if (PF_Err err = run_command(effect, PF_Cmd_PARAMS_SETUP)) return err;
    return run_command(effect, PF_Cmd_SEQUENCE_SETUP);
}

PF_Err finish_effect(EffectInstance& effect) {
    return run_command(effect, PF_Cmd_SEQUENCE_SETDOWN);
}

int64_t host_checked_out_params() {
    return g_checked_out.load();
}
int64_t host_checkout_misuses() {
    return g_checkout_misuses.load();
}

// ---- the utility callbacks that need the instance ------------------------------------------

namespace {

// dst must have room for src and its terminating zero.
char* host_strcpy(char* dst, const char* src) {
    return std::strcpy(dst, src);
}

// Only the main window is answered. It is written as a void*, so data must point to storage for a
// pointer.
PF_Err host_get_platform_data(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    if (!effect || !data) return PF_Err_BAD_CALLBACK_PARAM;
    if (which == PF_PlatData_MAIN_WND) {
        *static_cast<void**>(data) = effect->main_window;
        return PF_Err_NONE;
    }
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err host_get_drawing_context(PF_ProgPtr effect_ref, void* cgrafptr, int32_t kind,
                                void** context) {
    EffectInstance* effect = effect_from_ref(effect_ref);
    // drawing_context is empty after detach_panel, and a request is then refused here.
    if (!effect || !context || !effect->drawing_context) return PF_Err_BAD_CALLBACK_PARAM;
    return effect->drawing_context(cgrafptr, kind, context);
}

}  // namespace

// Filled once, on the first call, and shared by all instances, which is why the callbacks that
// need an instance take an effect_ref. Entries not assigned here stay null.
PF_UtilCallbacks* host_util_callbacks() {
    static PF_UtilCallbacks callbacks = [] {
        PF_UtilCallbacks c;
        std::memset(&c, 0, sizeof c);
        c.host_new_handle = host_new_handle;
        c.host_lock_handle = host_lock_handle;
        c.host_unlock_handle = host_unlock_handle;
        c.host_dispose_handle = host_dispose_handle;
        c.host_get_handle_size = host_get_handle_size;
        c.get_platform_data = host_get_platform_data;
        c.get_drawing_context = host_get_drawing_context;
        c.ansi.strcpy = host_strcpy;
        return c;
    }();
    return &callbacks;
}

// A label's position equals its parameter index, so slot 0 is filled with an empty string and a
// group end gets one too instead of being skipped. Three parameters give four labels.
std::vector<std::string> param_labels(const EffectInstance& effect) {
    std::vector<std::string> labels;
    const int32_t count = stored_param_count(effect.params);
    labels.reserve(static_cast<size_t>(count) + 1);
    labels.emplace_back();
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam* p = stored_param(effect.params, i);
        labels.push_back(p->registered.param_type == PF_Param_GROUP_END
                             ? std::string()
                             : host_io::param_label(p->registered));
    }
    return labels;
}

host_io::Result<PF_ParamIndex> find_param(const EffectInstance& effect, const std::string& what,
                                          const std::string& label) {
    host_io::Result<size_t> found = host_io::find_label(param_labels(effect), label);
    if (!found.ok()) return host_io::Result<PF_ParamIndex>::failure(what + ": " + found.error);
    // The position found in param_labels is the parameter index itself, with no offset to add.
    return host_io::Result<PF_ParamIndex>::success(static_cast<PF_ParamIndex>(found.value));
}

host_io::Status set_param_by_label(EffectInstance& effect, const std::string& what,
                                   const std::string& label, std::string_view text) {
    host_io::Result<PF_ParamIndex> index = find_param(effect, what, label);
    if (!index.ok()) return index;
    StoredParam* p = stored_param(effect.params, index.value);
    // Changes only the current value, which later checkouts copy; the registered definition, from
    // which the labels are made, stays as it was.
    host_io::Status set = host_io::set_param_from_text(p->value, text, effect.layer_width,
                                                       effect.layer_height);
    if (!set.ok()) return host_io::Status::failure(what + ": " + set.error);
    return host_io::Status::success();
}

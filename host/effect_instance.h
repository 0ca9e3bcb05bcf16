// One effect instance: the host's side of a module applied to a layer. It owns the parameter
// storage, the sequence data handle and the records of what the module asked of the host, and
// drives the command sequence in one place:
//
//   create_effect -> start_effect (parameter setup, sequence setup)
//                 -> run_command(...)...              (renders, UI commands, re-setup)
//                 -> finish_effect (sequence setdown) -> destroy
//
// Global setup and setdown belong to the module (host/module_loader.h), once per load.
//
// Extension points for later work (add, do not reshape):
// - Render session (host/render_session.cpp): fill `input_layer` / the `output` world and call
//   run_command(effect, PF_Cmd_RENDER, &output); the in_data fields it needs (time, quality,
//   downsample) are the EffectTiming fields below, copied by make_in_data().
// - Parameter values (--set, --key): set_param_by_label below, or StoredParam::value through
//   host/param_store.h.
// - Layer parameters: checkout_param copies StoredParam::value; put a layer's world into
//   `layer_params[index]` and checkout hands it out (see host_checkout_param).
// - Suites: register_host_suite() (host/suite_registry.h); suite functions find the instance with
//   effect_from_ref(effect_ref). PF_UpdateParamUI records go into `ui_updates`.
// - Window and panel: `main_window` is what get_platform_data(PF_PlatData_MAIN_WND) returns;
//   `drawing_context` answers the drawing-port callback.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/mask_file.h"
#include "host/io/status.h"
#include "host/module_loader.h"
#include "host/param_store.h"
#include "sdk/pf_effect.h"

// Faults the host can be told to produce, for tests of the module's error paths.
struct HostFaults {
    int32_t add_param_fail_at = 0;  // the n-th add_param call (from 1) fails; 0: none
    PF_Err add_param_error = PF_Err_OUT_OF_MEMORY;
    PF_Err register_ui_result = PF_Err_NONE;
    bool no_basic_suite = false;  // in_data->pica_basicP is null
};

// The in_data fields of time, quality and resolution.
struct EffectTiming {
    int32_t quality = PF_Quality_LO;
    int32_t current_time = 0;
    int32_t time_step = 1;
    int32_t local_time_step = 1;
    int32_t total_time = 1;
    uint32_t time_scale = 1;
    PF_RationalScale downsample_x{1, 1};
    PF_RationalScale downsample_y{1, 1};
};

struct EffectInstance {
    const LoadedModule* module = nullptr;
    int32_t layer_width = 0;  // the full-resolution input layer
    int32_t layer_height = 0;
    EffectTiming timing;
    HostFaults faults;

    ParamStore params;
    int32_t num_params = 0;  // what parameter setup reported (out_data->num_params)
    int32_t add_param_calls = 0;
    bool in_params_setup = false;
    int32_t register_ui_calls = 0;
    PF_CustomUIInfo ui_info{};

    PF_Handle sequence_data = nullptr;  // owned by the host, built by the module
    int32_t flat_sdata_size = 0;

    int32_t checked_out = 0;                            // parameters checked out and not checked in
    std::map<PF_ParamIndex, PF_LayerDef> layer_params;  // worlds of chosen layer parameters
    std::map<PF_ParamIndex, PF_ParamUIFlags> ui_updates;  // last PF_UpdateParamUI per index
    std::map<PF_PathID, host_io::Mask> masks;             // mask paths by path id (host/masks.h)

    void* main_window = nullptr;
    std::function<PF_Err(void* cgrafptr, int32_t kind, void** context)> drawing_context;
    // Asked by the abort callback during a render (from any of the module's threads, one call
    // at a time): true stops the render with PF_Interrupt_CANCEL. Empty: never stops.
    std::function<bool()> stop_requested;
    int64_t abort_calls = 0;  // abort callbacks answered
    // Told every progress callback during a render (`count` of `total` units done; from any of
    // the module's threads, one call at a time), which is then answered as abort is. Empty:
    // progress is not listened to.
    std::function<void(int32_t count, int32_t total)> progress_reported;
    int64_t progress_calls = 0;  // progress callbacks answered

    EffectInstance() = default;
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;
    // Runs sequence setdown when sequence data is still held.
    ~EffectInstance();
};

// A fresh instance over a layer of width × height (parameters not yet set up). The module must
// outlive it.
std::unique_ptr<EffectInstance> create_effect(const LoadedModule& module, int32_t layer_width,
                                              int32_t layer_height);

// The instance behind an effect reference, or null when it is not a live instance.
EffectInstance* effect_from_ref(PF_ProgPtr effect_ref);

// The in_data of a command to this instance: callbacks, effect reference, layer size, timing,
// current sequence data.
PF_InData make_in_data(EffectInstance& effect);

// Calls the module with `cmd` and the caller's out_data exactly as given (nothing prepared,
// nothing taken from it): for tests that look at what a command changed.
PF_Err call_module(EffectInstance& effect, PF_Cmd cmd, PF_OutData& out_data,
                   PF_LayerDef* output = nullptr, void* extra = nullptr);

// Calls the module as the host does: out_data cleared except for the current sequence data,
// and afterwards the host takes what the command answers (num_params after parameter setup;
// the sequence data and its flat size after the sequence commands). `out` receives the
// out_data the module left, when not null.
PF_Err run_command(EffectInstance& effect, PF_Cmd cmd, PF_LayerDef* output = nullptr,
                   void* extra = nullptr, PF_OutData* out = nullptr);

// Parameter setup, then sequence setup; the first error stops and is returned.
PF_Err start_effect(EffectInstance& effect);
// Sequence setdown (the module frees its sequence data).
PF_Err finish_effect(EffectInstance& effect);

// Parameters checked out and not checked in, over all instances.
int64_t host_checked_out_params();
// Check-ins without a checkout and checkouts of unknown indices, over all instances.
int64_t host_checkout_misuses();

// ---- parameters by label, as the user names them (--set, --key, --layer, --mask, `ui`) ----

// The labels of the instance's parameters by host index: "" for index 0 (the input layer) and
// for group ends, for host_io::find_label.
std::vector<std::string> param_labels(const EffectInstance& effect);

// The index of the parameter called `label`, or bad input naming the nearest labels. `what` is
// the option the label came from ("--set"), put before the message.
host_io::Result<PF_ParamIndex> find_param(const EffectInstance& effect, const std::string& what,
                                          const std::string& label);

// Sets the parameter called `label` from `text` (host/io/param_types.h says what each type
// takes; points in percent are of the full-resolution layer). Bad input, with `what` before
// the message, when the label is unknown or the text does not fit the parameter.
host_io::Status set_param_by_label(EffectInstance& effect, const std::string& what,
                                   const std::string& label, std::string_view text);

// The host's render path: what `tessaline render`, `sequence` and `demo` do between loading a
// module and writing a PNG, as the compositing host does it.
//
//   open_render    input layer (a PNG at the render's depth, or the built-in background),
//                  effect instance (parameter and sequence setup), --set values, --layer images,
//                  --mask files
//   render_frame   output world, in_data time / quality / downsample, PF_Cmd_RENDER, capture
//   close_render   sequence setdown
//
// Worlds: 8-bit (0..255) or, with `deep`, 16-bit (0..32768) channels; every world the host hands
// out (input, output, layer parameters) has rows padded by kRowPaddingBytes. At 1/N resolution
// (--downsample N) the input, the output and the layer parameters are N times smaller (rounded
// up), in_data width and height stay those of the full-resolution layer, downsample_x/_y are
// 1/N, and point values, stored in full-resolution layer pixels, are handed to the module
// multiplied by 1/N (rounded to the nearest 16.16 value), as a host scales them.
//
// Time: current_time is the frame number, time_step and local_time_step 1, time_scale
// kRenderTimeScale (frames per second).
//
// Errors: nothing here throws. A RenderStatus is bad input (one line naming what was wrong and
// what is allowed; the command exits with status 2) or a module error (the module's code; status
// 1). On any failure no output image is produced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/io/image.h"
#include "host/module_loader.h"
#include "host/render_stats.h"

// The frame rate the render path gives the module as time_scale.
constexpr uint32_t kRenderTimeScale = 30;

struct RenderOptions {
    std::string input_path;  // -i: the input layer; empty: the built-in background
    int32_t width = 1920;    // --size: the background's size (only without -i)
    int32_t height = 1080;
    std::vector<std::string> sets;    // --set "Label=value"
    std::vector<std::string> layers;  // --layer "Label=IMAGE.png"
    std::vector<std::string> masks;   // --mask "Label=MASK.json"
    bool deep = false;                // --deep: 16-bit worlds
    bool quality_high = true;         // --quality high (default) | low
    int32_t downsample = 1;           // --downsample N, N >= 1
    int32_t threads = -1;             // --threads N (0: the machine's cores); -1: not given
    std::string capture_dir;          // --capture DIR; empty: no capture
};

enum class RenderFailure { none, bad_input, module_error };

struct RenderStatus {
    RenderFailure failure = RenderFailure::none;
    std::string message;        // one line, without the program's name
    PF_Err code = PF_Err_NONE;  // the module's code of a module error

    bool ok() const { return failure == RenderFailure::none; }
    static RenderStatus success() { return {}; }
    static RenderStatus bad_input(std::string message);
    static RenderStatus module_error(const std::string& what, PF_Err code);
};

// "4 (PF_Err_OUT_OF_MEMORY)", or the bare number for a code the host does not name.
std::string pf_error_text(PF_Err code);

// One effect applied to one layer, ready to render frames.
struct RenderSession {
    RenderOptions options;
    int32_t layer_width = 0;  // the full-resolution layer
    int32_t layer_height = 0;
    int32_t output_width = 0;  // at the render's resolution
    int32_t output_height = 0;
    // The input layer at the render's resolution and depth, rows padded. A test may replace it
    // (e.g. by a smaller image) before render_frame.
    host_io::Image input;
    std::map<PF_ParamIndex, host_io::Image> layer_images;  // --layer, as the input
    std::unique_ptr<EffectInstance> effect;

    RenderSession() = default;
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;
};

// Checks the options that need no module (sizes, factor, threads, capture folder).
RenderStatus check_render_options(const RenderOptions& options);

// Loads the input and layer images, creates the effect over the layer, runs parameter and
// sequence setup, applies --set, --layer and --mask. `module` must outlive the session.
RenderStatus open_render(const LoadedModule& module, const RenderOptions& options,
                         RenderSession& session);

// The labels of the effect's parameters by host index ("" for index 0 and group ends), for
// host_io::find_label.
std::vector<std::string> param_labels(const EffectInstance& effect);
// The parameter called `label`, or a bad-input status naming the nearest labels. `what` is the
// option the label came from ("--set").
RenderStatus find_param(const EffectInstance& effect, const std::string& what,
                        const std::string& label, PF_ParamIndex& index);

// What one render took, as far as the host can tell (see host/render_stats.h).
struct FrameStats {
    double render_call_ms = 0;     // the whole PF_Cmd_RENDER call
    bool engine_wrapped = false;   // the program carries the engine wrapper
    bool engine_measured = false;  // wrapped, and the engine was called
    EngineCalls engine;
    double before_engine_ms = 0;  // render call start .. first engine entry
    double after_engine_ms = 0;   // last engine return .. render call end
    // From the capture's scene.json when capturing (-1: not read).
    int64_t captured_triangles = -1;
    int64_t captured_points = -1;
};

// Renders frame `frame` (current_time) into `output`, a fresh image of the output size.
// `capture_dir` overrides the options' capture folder when not empty. On a module error
// `output` is left empty.
RenderStatus render_frame(RenderSession& session, int32_t frame, host_io::Image& output,
                          FrameStats* stats = nullptr, const std::string& capture_dir = "");

// Sequence setdown; the session can render no more.
RenderStatus close_render(RenderSession& session);

// The --stats lines of one frame (without the program's name), one per line.
std::string stats_text(const FrameStats& stats);

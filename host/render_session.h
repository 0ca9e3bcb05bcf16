// A render session: one effect applied to one layer, rendering frames on request. It is what a
// front end needs of the host: the command line renders one frame or a sequence through it, and
// a filter of another program (a frei0r plug-in, a preview) keeps one for many frames.
//
//   SessionOptions o;  o.width = 1280;  o.height = 720;          // the layer's size
//   auto opened = RenderSession::open("basement", o);            // load, parameter and
//   if (!opened.ok()) ...opened.error...                         //   sequence setup, once
//   RenderSession& s = *opened.value;
//   s.set("Max Triangles", "400");                               // text as --set takes it
//   s.set_input(frame_rgba);                                     // each frame's input layer
//   host_io::Image out;
//   s.render(frame_number, out);                                 // PF_Cmd_RENDER
//   ...                                                          // more frames, more values
//   s.close();                                                   // sequence setdown
//
// Worlds: 8-bit (0..255) or, with `deep`, 16-bit (0..32768) channels; every world the session
// hands out (input, output, layer parameters) has rows padded by kRowPaddingBytes
// (host/render_images.h). At 1/N resolution (`downsample` N) the input, the output and the
// layer parameters are N times smaller (rounded up), in_data width and height stay those of the
// full-resolution layer, downsample_x/_y are 1/N, and point values, stored in full-resolution
// layer pixels, are handed to the module multiplied by 1/N (host/scaled_points.h).
//
// Time: current_time is the frame number, time_step and local_time_step 1, time_scale
// kRenderTimeScale (frames per second), total_time at least the frame + 1.
//
// Errors: nothing here throws. Every call gives a host_io::Status (host/io/status.h): bad input
// (one line naming what was wrong and what is allowed; messages name the command line's options,
// "--set: ...") or a module error (the module's code). A failed call changes nothing the next
// render sees, except that a failed render leaves `output` empty.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/effect_instance.h"
#include "host/io/image.h"
#include "host/io/status.h"
#include "host/module_loader.h"
#include "host/render_stats.h"

// The frame rate a session gives the module as time_scale.
constexpr uint32_t kRenderTimeScale = 30;

// What stays fixed for a session's life.
struct SessionOptions {
    int32_t width = 1920;  // the full-resolution layer (1 to host_io::kMaxImageSide each)
    int32_t height = 1080;
    bool deep = false;          // 16-bit worlds
    bool quality_high = true;   // PF_Quality_HI, else PF_Quality_LO
    int32_t downsample = 1;     // render at 1/N resolution, N >= 1
    int32_t threads = -1;       // the engine's thread count (0: the machine's cores); -1: as is
    std::string capture_dir;    // the engine's scene capture of every render; empty: none
};

class RenderSession {
  public:
    // Opens a session over `module`, which must outlive it: creates the effect over a layer of
    // the options' size and runs parameter and sequence setup. The input layer is `input`
    // (as set_input takes it) or, when null, the built-in background of the layer's size.
    static host_io::Result<std::unique_ptr<RenderSession>> open(
        const LoadedModule& module, const SessionOptions& options,
        const host_io::Image* input = nullptr);
    // The same, loading the module first (a path, or basement, up or single); the session
    // keeps it loaded until it is destroyed.
    static host_io::Result<std::unique_ptr<RenderSession>> open(
        const std::string& module, const SessionOptions& options,
        const host_io::Image* input = nullptr);

    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;
    // Destroying an open session runs sequence setdown (its error is lost: call close()).
    ~RenderSession();

    // ---- parameter values, kept for every later render ----
    // The parameter called `label` set from `text`, as `--set "Label=value"` takes it
    // (host/io/param_types.h). Layer parameters take an image (set_layer), path parameters a
    // mask (set_mask).
    host_io::Status set(const std::string& label, std::string_view text);
    // The layer parameter called `label` gets `image` (full resolution, the session's depth),
    // or the PNG file at `png_path`.
    host_io::Status set_layer(const std::string& label, const host_io::Image& image);
    host_io::Status set_layer(const std::string& label, const std::string& png_path);
    // The path parameter called `label` gets the mask file at `mask_path` (host/masks.h).
    host_io::Status set_mask(const std::string& label, const std::string& mask_path);
    // The index of the parameter called `label` ("--key" etc. before a bad-input message), and
    // its stored value, to be written directly (sequence keys: host/io/interpolate.h).
    host_io::Result<PF_ParamIndex> find(const std::string& label,
                                        const std::string& what = "--set") const;
    PF_ParamDef& value(PF_ParamIndex index);
    // The length of the sequence the module is told (in_data total_time).
    void set_total_frames(int32_t frames);

    // ---- input ----
    // The input layer of the next renders: full resolution at the session's depth (usually the
    // layer's size; a smaller image is handed out as it is), reduced and padded by the session.
    host_io::Status set_input(const host_io::Image& layer);
    // The input as the module gets it (render resolution, rows padded).
    const host_io::Image& input() const { return input_; }

    // ---- rendering ----
    // Renders frame `frame` (current_time) into `output`, a fresh image of output_width() x
    // output_height() at the session's depth. `capture_dir`, when not empty, captures this
    // render there in place of the options' folder. `stats`, when given, is filled even when
    // the render fails.
    host_io::Status render(int32_t frame, host_io::Image& output, FrameStats* stats = nullptr,
                           const std::string& capture_dir = "");
    // What the module's abort callback asks during every later render: true stops the render
    // in flight, which then fails with PF_Interrupt_CANCEL having released all it took (an
    // empty function: renders are never stopped). Safe to answer from any thread.
    void set_stop_request(std::function<bool()> stop);
    // Told the module's progress during every later render: `count` of `total` units done (the
    // plug-ins count the engine's tiles; nothing comes while the mesh is built), from any of the
    // module's threads, one call at a time. An empty function: progress is not listened to.
    void set_progress_report(std::function<void(int32_t count, int32_t total)> report);
    // Sequence setdown; the session renders no more.
    host_io::Status close();

    const SessionOptions& options() const { return options_; }
    int32_t layer_width() const { return options_.width; }
    int32_t layer_height() const { return options_.height; }
    int32_t output_width() const { return output_width_; }
    int32_t output_height() const { return output_height_; }
    // The effect instance, for what the calls above do not cover (stored values, UI updates,
    // host accounting); null after close().
    EffectInstance* effect() { return effect_.get(); }

  private:
    RenderSession() = default;
    host_io::Result<PF_ParamIndex> layer_param(const std::string& label) const;

    SessionOptions options_;
    int32_t output_width_ = 0;
    int32_t output_height_ = 0;
    host_io::Image input_;
    std::map<PF_ParamIndex, host_io::Image> layer_images_;  // the worlds point into these
    std::unique_ptr<LoadedModule> owned_module_;            // destroyed after the effect
    std::unique_ptr<EffectInstance> effect_;
};

// Checks session options that need no module: the layer size, the factor, the thread count,
// the capture folder (made when missing). Messages name the command line's options.
host_io::Status check_session_options(const SessionOptions& options);

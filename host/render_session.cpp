/*
 * Runs one effect over one layer. Opening stores the options, prepares the input, then creates and
 * starts the effect; the setters change its parameters by label, render produces one frame at a
 * time, and close ends the sequence. The methods share the effect instance, and once close has
 * released it, rendering and setting by label fail with a message. The session owns the input and
 * layer pixels that the effect's worlds point into, so they must stay in place while a command
 * runs.
 */
#include "host/render_session.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "engine/engine_api.h"
#include "host/frame_capture.h"
#include "host/io/background.h"
#include "host/io/param_text.h"
#include "host/io/param_types.h"
#include "host/io/png_io.h"
#include "host/io/image_file.h"
#include "host/masks.h"
#include "host/module_names.h"
#include "host/param_store.h"
#include "host/render_images.h"
#include "host/scaled_points.h"

namespace {

using host_io::Image;
using host_io::Result;
using host_io::Status;

std::string in_quotes(const std::string& text) {
    return "\"" + text + "\"";
}

double milliseconds(StatsClock::duration d) {
    // A floating-point duration keeps the fraction: 1500 microseconds become 1.5.
    return std::chrono::duration<double, std::milli>(d).count();
}

// An image as the session hands it out: at 1/factor resolution, rows padded.
Result<Image> at_render_resolution(const Image& full, int32_t factor) {
    // Reduction comes first so that the padding is added to rows of the final width. Even at
    // factor 1 the result is a new image, so the session does not depend on the caller's pixels.
    Result<Image> reduced = downsample_image(full, factor);
    if (!reduced.ok()) return reduced;
    return padded_image(reduced.value);
}

}  // namespace

Status check_session_options(const SessionOptions& o) {
    if (o.width < 1 || o.height < 1 || o.width > host_io::kMaxImageSide ||
        o.height > host_io::kMaxImageSide) {
        return Status::failure("--size " + std::to_string(o.width) + "x" +
                               std::to_string(o.height) +
                               " is not allowed; width and height must be 1 to " +
                               std::to_string(host_io::kMaxImageSide));
    }
    // Checked before any side is computed with the factor. The upper limit is the largest image
    // side, at which even the largest layer shrinks to one pixel.
    if (o.downsample < 1 || o.downsample > host_io::kMaxImageSide) {
        return Status::failure("--downsample " + std::to_string(o.downsample) +
                               " is not allowed; it must be 1 to " +
                               std::to_string(host_io::kMaxImageSide));
    }
    // -1 passes as "not given"; the message names only the values a user may type.
    if (o.threads < -1 || o.threads > 1024) {
        return Status::failure("--threads " + std::to_string(o.threads) +
                               " is not allowed; it must be 0 (all cores) to 1024");
    }
    if (!o.capture_dir.empty()) {
        std::error_code ec;
        const std::filesystem::path dir(o.capture_dir);
        // The error code is not examined here, because the check below judges the outcome: what
        // counts is that a writable folder is there in the end. As a side effect, checking the
        // options creates the capture folder, even if opening the session fails later.
        std::filesystem::create_directories(dir, ec);
#if defined(_WIN32)
        const bool writable = _access(o.capture_dir.c_str(), 2) == 0;  // 2: write access
#else
        // Making files in a folder takes both write and search permission, hence both flags.
        const bool writable = access(dir.c_str(), W_OK | X_OK) == 0;
#endif
        if (!std::filesystem::is_directory(dir, ec) || !writable) {
            return Status::failure("--capture: cannot write into folder " +
                                   in_quotes(o.capture_dir) +
                                   "; give a folder that exists or can be made");
        }
    }
    return Status::success();
}

Result<std::unique_ptr<RenderSession>> RenderSession::open(const LoadedModule& module,
                                                           const SessionOptions& options,
                                                           const Image* input) {
    using Opened = Result<std::unique_ptr<RenderSession>>;
    if (Status checked = check_session_options(options); !checked.ok())
        return Opened::failure(checked);
    std::unique_ptr<RenderSession> s(new RenderSession());
    // Must be stored before set_input, which reads the depth and the downsample factor from it.
    s->options_ = options;
    // The output size comes from the options, not from the input image: 1920x1081 at factor 4
    // gives 480x271. A caller with its own input passes that image's size in the options, as
    // open_render does.
    s->output_width_ = downsampled_side(options.width, options.downsample);
    s->output_height_ = downsampled_side(options.height, options.downsample);
    if (input) {
        if (Status given = s->set_input(*input); !given.ok()) return Opened::failure(given);
    } else {
        Result<Image> background =
            host_io::make_background(options.width, options.height, options.deep);
        if (!background.ok()) return Opened::failure(background);
        if (Status given = s->set_input(background.value); !given.ok())
            return Opened::failure(given);
    }

    // The effect is told the full-resolution size; the reduction reaches it through the downsample
    // fields and the smaller worlds set up in render.
    s->effect_ = create_effect(module, options.width, options.height);
    if (PF_Err err = start_effect(*s->effect_)) {
        s->effect_.reset();
        return Opened::failure(Status::module_failure("parameter or sequence setup", err));
    }
    // Runs only after setup has succeeded, so a failed opening leaves the thread setting alone. -1
    // skips the call, while 0 is passed on as the request for all cores. The call names no
    // session, so the count is not kept per session.
    if (options.threads >= 0) vitrelle_set_threads(options.threads);
    return Opened::success(std::move(s));
}

Result<std::unique_ptr<RenderSession>> RenderSession::open(const std::string& module,
                                                           const SessionOptions& options,
                                                           const Image* input) {
    using Opened = Result<std::unique_ptr<RenderSession>>;
    Result<std::string> path = resolve_module(module);
    if (!path.ok()) return Opened::failure(path);
    Result<std::unique_ptr<LoadedModule>> loaded = load_module(path.value);
    if (!loaded.ok()) return Opened::failure(loaded);
    Opened opened = open(*loaded.value, options, input);
    // The effect uses the module, so the session takes ownership of it. Moving the unique_ptr does
    // not move the module itself, and references taken during opening stay valid.
    if (opened.ok()) opened.value->owned_module_ = std::move(loaded.value);
    return opened;
}

RenderSession::~RenderSession() = default;

Status RenderSession::set(const std::string& label, std::string_view text) {
    if (!effect_) return Status::failure("the effect is not open");
    Result<PF_ParamIndex> index = find(label);
    if (!index.ok()) return index;
    // A layer parameter takes an image rather than text, so it is refused with a hint at the right
    // option. layer_param makes the opposite check.
    if (stored_param(effect_->params, index.value)->value.param_type == PF_Param_LAYER) {
        return Status::failure("--set: " + in_quotes(label) +
                               " is a layer parameter; give it an image with --layer \"" + label +
                               "=IMAGE.png\"");
    }
    StoredParam* p = stored_param(effect_->params, index.value);
    // The full-resolution layer size is passed because values are stored in full-resolution
    // pixels; scaling happens only around the render command.
    Status set = host_io::set_param_from_text(p->value, text, effect_->layer_width,
                                              effect_->layer_height);
    if (!set.ok()) return Status::failure("--set: " + set.error);
    return Status::success();
}

Result<PF_ParamIndex> RenderSession::layer_param(const std::string& label) const {
    Result<PF_ParamIndex> index = find(label, "--layer");
    if (!index.ok()) return index;
    if (stored_param(effect_->params, index.value)->value.param_type != PF_Param_LAYER) {
        return Result<PF_ParamIndex>::failure("--layer: " + in_quotes(label) +
                                              " is not a layer parameter; set its value with "
                                              "--set");
    }
    return index;
}

Status RenderSession::set_layer(const std::string& label, const Image& image) {
    Result<PF_ParamIndex> found = layer_param(label);
    if (!found.ok()) return found;
    // The image is not converted: its pixels must already have the channel size of the render's
    // other worlds.
    if (image.deep != options_.deep) {
        return Status::failure("--layer: the image of " + in_quotes(label) +
                               " is not at the session's depth");
    }
    // Reduced by the same factor as the input, so that layer parameters and input share one
    // resolution.
    Result<Image> layer = at_render_resolution(image, options_.downsample);
    if (!layer.ok()) return Status::failure("--layer: " + layer.error);
    const PF_ParamIndex index = found.value;
    // The map keeps the image in place; the world points into its pixels.
    layer_images_[index] = std::move(layer.value);
    // The view is taken after the move, because assigning a second image to the same parameter
    // replaces the pixel storage and an older view would point at freed memory.
    effect_->layer_params[index] = host_io::layer_view(layer_images_[index]);
    return Status::success();
}

Status RenderSession::set_layer(const std::string& label, const std::string& png_path) {
    // The label is tested before the file is read, so a mistyped one is reported without decoding
    // an image. The overload called at the end looks it up again.
    if (Result<PF_ParamIndex> found = layer_param(label); !found.ok()) return found;
    host_io::PngReadOptions read;
    read.depth = options_.deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
    Result<Image> full = host_io::read_image(png_path, read);
    if (!full.ok()) return Status::failure("--layer: " + full.error);
    return set_layer(label, full.value);
}

Status RenderSession::set_mask(const std::string& label, const std::string& mask_path) {
    if (!effect_) return Status::failure("the effect is not open");
    return set_mask_by_label(*effect_, label, mask_path);
}

Result<PF_ParamIndex> RenderSession::find(const std::string& label,
                                          const std::string& what) const {
    if (!effect_) return Result<PF_ParamIndex>::failure("the effect is not open");
    return find_param(*effect_, what, label);
}

PF_ParamDef& RenderSession::value(PF_ParamIndex index) {
    // Gives direct access to the stored value, without the open-effect check the setters make:
    // call it only between open and close, with an index that find returned.
    return stored_param(effect_->params, index)->value;
}

void RenderSession::set_total_frames(int32_t frames) {
    // Not a hard limit, as render raises the total when asked for a later frame.
    if (effect_) effect_->timing.total_time = frames;
}

Status RenderSession::set_input(const Image& layer) {
    if (layer.deep != options_.deep)
        return Status::failure("the input layer is not at the session's depth");
    // A failure returns before input_ is touched, so the previous input stays usable. render takes
    // a new view of input_ each time, so replacing it between frames leaves no stale pointer.
    Result<Image> input = at_render_resolution(layer, options_.downsample);
    if (!input.ok()) return input;
    input_ = std::move(input.value);
    return Status::success();
}

Status RenderSession::render(int32_t frame, Image& output, FrameStats* stats,
                             const std::string& capture_dir) {
    // Cleared first, so that every failure below leaves the caller with an empty image rather than
    // an earlier frame.
    output = Image{};
    if (!effect_) return Status::failure("the effect is not open");
    EffectInstance& effect = *effect_;
    const bool deep = options_.deep;
    const int32_t factor = options_.downsample;

    Result<Image> made =
        host_io::make_image(output_width_, output_height_, deep,
                            output_width_ * host_io::pixel_bytes(deep) + kRowPaddingBytes);
    if (!made.ok()) return made;
    Image image = std::move(made.value);
    // The world points into image's pixels, so image must stay alive and unmoved until the command
    // has returned; it is handed to output only at the end.
    PF_LayerDef world = host_io::layer_view(image);

    EffectTiming& t = effect.timing;
    t.quality = options_.quality_high ? PF_Quality_HI : PF_Quality_LO;
    t.current_time = frame;
    t.time_step = 1;
    t.local_time_step = 1;
    t.time_scale = kRenderTimeScale;
    // Keeps the current frame inside the sequence: with a total of 10, rendering frame 12 raises
    // it to 13. The raised value stays for later frames.
    if (t.total_time <= frame) t.total_time = frame + 1;
    t.downsample_x = PF_RationalScale{1, static_cast<uint32_t>(factor)};
    t.downsample_y = PF_RationalScale{1, static_cast<uint32_t>(factor)};

    // The input layer as parameter 0, for this command only.
    StoredParam* input_param = stored_param(effect.params, 0);
    // The whole definition is saved, so that the restore below also undoes anything the module
    // writes to it during the command.
    const PF_ParamDef input_before = input_param->value;
    input_param->value.u.ld = host_io::layer_view(input_);

    const std::string& capture = capture_dir.empty() ? options_.capture_dir : capture_dir;
    if (!capture.empty()) start_capture(capture);
    // Zeroed right before the command, so that the statistics hold only this frame's engine calls.
    reset_engine_calls();

    PF_Err err = PF_Err_NONE;
    const StatsClock::time_point start = StatsClock::now();
    {
        // The inner block limits the life of points to the render command: at factor 2 a point
        // stored at 100 is handed over as 50. Both clock readings lie outside the block, so the
        // measured time includes the scaling.
        ScaledPoints points(effect.params, factor);
        err = run_command(effect, PF_Cmd_RENDER, &world);
    }
    const StatsClock::time_point end = StatsClock::now();

    if (!capture.empty()) stop_capture();
    // Done before the error is looked at, so a failed render also leaves parameter 0 without a
    // view of input_.
    input_param->value = input_before;

    // Filled in for a failed render too, since the module's error is returned only afterwards.
    if (stats) {
        *stats = FrameStats{};
        stats->render_call_ms = milliseconds(end - start);
        stats->engine = engine_calls();
        stats->engine_wrapped = engine_hook_installed();
        stats->engine_measured = stats->engine_wrapped && stats->engine.calls > 0;
        // Without an engine call there are no entry and exit times to subtract. With a start at 0
        // ms, first entry at 2, last return at 9 and end at 10, the results are 2 before and 1
        // after.
        if (stats->engine_measured) {
            stats->before_engine_ms = milliseconds(stats->engine.first_enter - start);
            stats->after_engine_ms = milliseconds(end - stats->engine.last_leave);
        }
        if (!capture.empty()) {
            // Read only after stop_capture, and outside the timed span, so reading the counts does
            // not add to the render time.
            const CapturedCounts counts = read_captured_counts(capture);
            stats->captured_triangles = counts.triangles;
            stats->captured_points = counts.points;
        }
    }
    if (err != PF_Err_NONE) return Status::module_failure("render", err);
    output = std::move(image);
    return Status::success();
}

Status RenderSession::close() {
    // Closing twice is harmless: the second call finds no effect and reports success.
    if (!effect_) return Status::success();
    const PF_Err err = finish_effect(*effect_);
    // Released even when setdown fails, so the session counts as closed either way and setdown is
    // not tried again.
    effect_.reset();
    if (err != PF_Err_NONE) return Status::module_failure("sequence setdown", err);
    return Status::success();
}

void RenderSession::set_stop_request(std::function<bool()> stop) {
    // The callback lives in the effect instance, so it can be set only while the effect is open
    // and goes away with it on close. Without an effect the call does nothing; set_progress_report
    // works the same way.
    if (effect_) effect_->stop_requested = std::move(stop);
}

void RenderSession::set_progress_report(std::function<void(int32_t, int32_t)> report) {
    if (effect_) effect_->progress_reported = std::move(report);
}

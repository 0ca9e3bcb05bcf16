/*
 * Takes one effect instance through a render session. open_render checks the options, loads and
 * reduces the input layer, starts the effect and then applies values, layer images and masks.
 * render_frame can be called again and again after that: it lends the input to parameter 0, scales
 * the points, runs the render command and puts both back. close_render ends the sequence and drops
 * the instance. Failures come back as a RenderStatus, which keeps bad input apart from an error
 * code returned by the module.
 */
#include "host/render.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/engine_api.h"
#include "host/io/background.h"
#include "host/io/param_text.h"
#include "host/io/png_io.h"
#include "host/masks.h"
#include "host/param_store.h"
#include "host/render_images.h"

namespace {

using host_io::Image;
using host_io::Result;

// The files a capture consists of (DESIGN: scene capture).
const char* const kCaptureFiles[] = {"points.bin", "triangles.bin", "scene.json"};

std::string in_quotes(const std::string& text) {
    return "\"" + text + "\"";
}

double milliseconds(StatsClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// An image as the render hands it out: at 1/factor resolution, rows padded.
Result<Image> at_render_resolution(const Image& full, int32_t factor) {
    // Reduced first, so that the padding is added to the rows of the small image the module gets.
    Result<Image> reduced = downsample_image(full, factor);
    if (!reduced.ok()) return reduced;
    return padded_image(reduced.value);
}

// Input and layer images are read at the depth that render_frame also uses for the output, so all
// of them share one pixel format.
Result<Image> read_layer_png(const std::string& path, bool deep) {
    host_io::PngReadOptions options;
    options.depth = deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
    return host_io::read_png(path, options);
}

// The full-resolution input layer: the PNG of -i, or the built-in background.
Result<Image> load_input(const RenderOptions& o) {
    if (!o.input_path.empty()) return read_layer_png(o.input_path, o.deep);
    return host_io::make_background(o.width, o.height, o.deep);
}

RenderStatus apply_sets(RenderSession& s) {
    EffectInstance& effect = *s.effect;
    // Applied in the order given, so a label that is set twice ends with the later value.
    for (const std::string& argument : s.options.sets) {
        Result<host_io::Assignment> a = host_io::parse_assignment(argument);
        if (!a.ok()) return RenderStatus::bad_input("--set: " + a.error);
        PF_ParamIndex index = 0;
        RenderStatus found = find_param(effect, "--set", a.value.label, index);
        if (!found.ok()) return found;
        StoredParam* p = stored_param(effect.params, index);
        if (p->value.param_type == PF_Param_LAYER) {
            return RenderStatus::bad_input("--set: " + in_quotes(a.value.label) +
                                           " is a layer parameter; give it an image with "
                                           "--layer \"" +
                                           a.value.label + "=IMAGE.png\"");
        }
        // The size passed is that of the full-resolution layer, because points are stored at that
        // scale and only reduced by ScaledPoints during the command.
        host_io::Status set =
            host_io::set_param_from_text(p->value, a.value.value, s.layer_width, s.layer_height);
        if (!set.ok()) return RenderStatus::bad_input("--set: " + set.error);
    }
    return RenderStatus::success();
}

RenderStatus apply_layers(RenderSession& s) {
    EffectInstance& effect = *s.effect;
    for (const std::string& argument : s.options.layers) {
        Result<host_io::Assignment> a = host_io::parse_assignment(argument);
        if (!a.ok()) return RenderStatus::bad_input("--layer: " + a.error);
        PF_ParamIndex index = 0;
        RenderStatus found = find_param(effect, "--layer", a.value.label, index);
        if (!found.ok()) return found;
        // The counterpart of the test in apply_sets: each option refuses the other's parameters
        // and names the option to use.
        if (stored_param(effect.params, index)->value.param_type != PF_Param_LAYER) {
            return RenderStatus::bad_input("--layer: " + in_quotes(a.value.label) +
                                           " is not a layer parameter; set its value with "
                                           "--set");
        }
        Result<Image> full = read_layer_png(a.value.value, s.options.deep);
        if (!full.ok()) return RenderStatus::bad_input("--layer: " + full.error);
        // Reduced by the same factor as the input layer, so the module sees both at the same
        // scale.
        Result<Image> layer = at_render_resolution(full.value, s.options.downsample);
        if (!layer.ok()) return RenderStatus::bad_input("--layer: " + layer.error);
        // The map keeps the image in place; the world points into its pixels.
        s.layer_images[index] = std::move(layer.value);
        // Taken anew on each assignment: when a second --layer replaces the image of the same
        // parameter, the world must not go on pointing at the old pixels.
        effect.layer_params[index] = host_io::layer_view(s.layer_images[index]);
    }
    return RenderStatus::success();
}

// Point values at the render's resolution for the length of one command: stored in
// full-resolution layer pixels, handed out multiplied by 1/factor.
class ScaledPoints {
  public:
    // The stored values themselves are changed, so the object must live exactly as long as the
    // command. With factor 1 nothing is saved and the destructor has nothing to do.
    ScaledPoints(ParamStore& store, int32_t factor) {
        if (factor <= 1) return;
        for (PF_ParamIndex i = 1; i <= stored_param_count(store); ++i) {
            StoredParam* p = stored_param(store, i);
            if (p->value.param_type != PF_Param_POINT) continue;
            // The originals are kept because rounding cannot be reversed: a raw value of 5 at
            // factor 2 becomes 3, and doubling that would give 6.
            saved_.push_back({p, p->value.u.td.x_value, p->value.u.td.y_value});
            p->value.u.td.x_value = scaled(p->value.u.td.x_value, factor);
            p->value.u.td.y_value = scaled(p->value.u.td.y_value, factor);
        }
    }
    // Restores on each way out of the scope, also when an exception passes through. The saved
    // pointers require that the store does not move its parameters in the meantime.
    ~ScaledPoints() {
        for (const Saved& s : saved_) {
            s.param->value.u.td.x_value = s.x;
            s.param->value.u.td.y_value = s.y;
        }
    }
    // A copy would write the saved values back a second time, perhaps over newer ones.
    ScaledPoints(const ScaledPoints&) = delete;
    ScaledPoints& operator=(const ScaledPoints&) = delete;

  private:
    static PF_Fixed scaled(PF_Fixed value, int32_t factor) {
        // Rounds to the nearest fixed-point step, halves away from zero. 960.0 is stored as
        // 62914560; at factor 4 it becomes 15728640, which is 240.0.
        return static_cast<PF_Fixed>(std::lround(static_cast<double>(value) / factor));
    }
    struct Saved {
        StoredParam* param;
        PF_Fixed x, y;
    };
    std::vector<Saved> saved_;
};

// Removes an earlier capture's files, so that what the folder holds afterwards is this
// render's (or nothing, when the engine was not called).
void clear_capture(const std::string& dir) {
    // A file that does not exist is no error here, and passing ec keeps other failures from
    // throwing.
    std::error_code ec;
    for (const char* name : kCaptureFiles)
        std::filesystem::remove(std::filesystem::path(dir) / name, ec);
}

void read_captured_counts(const std::string& dir, FrameStats& stats) {
    std::ifstream in(std::filesystem::path(dir) / "scene.json");
    if (!in) return;
    // Parsed without exceptions: a missing or damaged scene.json, or a count that is not an
    // integer, leaves the field in stats as it was. The two counts are taken independently.
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (scene.is_discarded() || !scene.is_object()) return;
    if (scene.contains("triangle_count") && scene["triangle_count"].is_number_integer())
        stats.captured_triangles = scene["triangle_count"].get<int64_t>();
    if (scene.contains("point_count") && scene["point_count"].is_number_integer())
        stats.captured_points = scene["point_count"].get<int64_t>();
}

std::string fixed1(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

}  // namespace

RenderStatus RenderStatus::bad_input(std::string message) {
    RenderStatus s;
    s.failure = RenderFailure::bad_input;
    s.message = std::move(message);
    return s;
}

// Keeps the raw code next to the text, so a caller can test it without reading the message.
RenderStatus RenderStatus::module_error(const std::string& what, PF_Err code) {
    RenderStatus s;
    s.failure = RenderFailure::module_error;
    s.message = what + " failed with error " + pf_error_text(code);
    s.code = code;
    return s;
}

std::string pf_error_text(PF_Err code) {
    const char* name = nullptr;
    switch (code) {
        case PF_Err_NONE:
            name = "PF_Err_NONE";
            break;
        case PF_Err_OUT_OF_MEMORY:
            name = "PF_Err_OUT_OF_MEMORY";
            break;
        case PF_Err_INTERNAL_STRUCT_DAMAGED:
            name = "PF_Err_INTERNAL_STRUCT_DAMAGED";
            break;
        case PF_Err_INVALID_INDEX:
            name = "PF_Err_INVALID_INDEX";
            break;
        case PF_Err_UNRECOGNIZED_PARAM_TYPE:
            name = "PF_Err_UNRECOGNIZED_PARAM_TYPE";
            break;
        case PF_Err_INVALID_CALLBACK:
            name = "PF_Err_INVALID_CALLBACK";
            break;
        case PF_Err_BAD_CALLBACK_PARAM:
            name = "PF_Err_BAD_CALLBACK_PARAM";
            break;
        case PF_Err_MEMORY_FULL:
            name = "PF_Err_MEMORY_FULL";
            break;
        default:
            break;
    }
    // The number is part of the text in either case; a code without a name above comes out as the
    // bare number.
    const std::string number = std::to_string(code);
    return name ? number + " (" + name + ")" : number;
}

RenderStatus check_render_options(const RenderOptions& o) {
    // The size options matter only for the built-in background. With an input file the image sets
    // the size, so they are not checked.
    if (o.input_path.empty() && (o.width < 1 || o.height < 1 || o.width > host_io::kMaxImageSide ||
                                 o.height > host_io::kMaxImageSide)) {
        return RenderStatus::bad_input("--size " + std::to_string(o.width) + "x" +
                                       std::to_string(o.height) +
                                       " is not allowed; width and height must be 1 to " +
                                       std::to_string(host_io::kMaxImageSide));
    }
    if (o.downsample < 1 || o.downsample > host_io::kMaxImageSide) {
        return RenderStatus::bad_input("--downsample " + std::to_string(o.downsample) +
                                       " is not allowed; it must be 1 to " +
                                       std::to_string(host_io::kMaxImageSide));
    }
    // -1 is let through as "leave the engine's setting alone": open_render passes on only values
    // from 0 up.
    if (o.threads < -1 || o.threads > 1024) {
        return RenderStatus::bad_input("--threads " + std::to_string(o.threads) +
                                       " is not allowed; it must be 0 (all cores) to 1024");
    }
    if (!o.capture_dir.empty()) {
        std::error_code ec;
        const std::filesystem::path dir(o.capture_dir);
        // Makes the folder as part of the check. Its error code is not looked at, because the test
        // below decides for folders that existed and folders just made alike.
        std::filesystem::create_directories(dir, ec);
#if defined(_WIN32)
        const bool writable = _access(o.capture_dir.c_str(), 2) == 0;  // 2: write access
#else
        // Creating a file in a folder takes search permission as well as write permission.
        const bool writable = access(dir.c_str(), W_OK | X_OK) == 0;
#endif
        if (!std::filesystem::is_directory(dir, ec) || !writable) {
            return RenderStatus::bad_input("--capture: cannot write into folder " +
                                           in_quotes(o.capture_dir) +
                                           "; give a folder that exists or can be made");
        }
    }
    return RenderStatus::success();
}

// The position in the result is the parameter index, and find_param relies on that when it casts
// the found position. Entries without a label therefore stay in as empty strings; leaving one out
// would shift all that follow.
std::vector<std::string> param_labels(const EffectInstance& effect) {
    std::vector<std::string> labels;
    const int32_t count = stored_param_count(effect.params);
    labels.reserve(static_cast<size_t>(count) + 1);
    // The place of parameter 0, the input layer.
    labels.emplace_back();
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam* p = stored_param(effect.params, i);
        labels.push_back(p->registered.param_type == PF_Param_GROUP_END
                             ? std::string()
                             : host_io::param_label(p->registered));
    }
    return labels;
}

RenderStatus find_param(const EffectInstance& effect, const std::string& what,
                        const std::string& label, PF_ParamIndex& index) {
    Result<size_t> found = host_io::find_label(param_labels(effect), label);
    if (!found.ok()) return RenderStatus::bad_input(what + ": " + found.error);
    index = static_cast<PF_ParamIndex>(found.value);
    return RenderStatus::success();
}

// The order matters: labels can be looked up only once the effect has its parameters. If the start
// fails, the instance is dropped here. If a later step fails, s.effect stays set, and close_render
// is still needed to end its sequence.
RenderStatus open_render(const LoadedModule& module, const RenderOptions& options,
                         RenderSession& s) {
    if (RenderStatus checked = check_render_options(options); !checked.ok()) return checked;
    s.options = options;

    Result<Image> full = load_input(options);
    if (!full.ok()) return RenderStatus::bad_input(full.error);
    // The full size is noted before the reduction. With a 1920x1080 input and factor 4, the effect
    // is still created for a 1920x1080 layer, while the output takes the size of the reduced
    // image.
    s.layer_width = full.value.width;
    s.layer_height = full.value.height;
    Result<Image> input = at_render_resolution(full.value, options.downsample);
    if (!input.ok()) return RenderStatus::bad_input(input.error);
    s.input = std::move(input.value);
    s.output_width = s.input.width;
    s.output_height = s.input.height;

    s.effect = create_effect(module, s.layer_width, s.layer_height);
    if (PF_Err err = start_effect(*s.effect)) {
        s.effect.reset();
        return RenderStatus::module_error("parameter or sequence setup", err);
    }
    if (RenderStatus set = apply_sets(s); !set.ok()) return set;
    if (RenderStatus layers = apply_layers(s); !layers.ok()) return layers;
    std::string mask_error;
    if (!apply_mask_options(*s.effect, options.masks, mask_error))
        return RenderStatus::bad_input(mask_error);

    if (options.threads >= 0) vitrelle_set_threads(options.threads);
    return RenderStatus::success();
}

// Needs a session opened by open_render. The output is emptied first and filled only on success,
// so a failed frame never leaves an old picture behind. stats may be null; when given, it is
// filled even if the module reports an error.
RenderStatus render_frame(RenderSession& s, int32_t frame, Image& output, FrameStats* stats,
                          const std::string& capture_dir) {
    output = Image{};
    if (!s.effect) return RenderStatus::bad_input("the effect is not open");
    EffectInstance& effect = *s.effect;
    const bool deep = s.options.deep;
    const int32_t factor = s.options.downsample;

    Result<Image> made =
        host_io::make_image(s.output_width, s.output_height, deep,
                            s.output_width * host_io::pixel_bytes(deep) + kRowPaddingBytes);
    if (!made.ok()) return RenderStatus::bad_input(made.error);
    Image image = std::move(made.value);
    // Points into the pixels of image, which must stay in place until the command has returned.
    PF_LayerDef world = host_io::layer_view(image);

    EffectTiming& t = effect.timing;
    t.quality = s.options.quality_high ? PF_Quality_HI : PF_Quality_LO;
    t.current_time = frame;
    t.time_step = 1;
    t.local_time_step = 1;
    t.time_scale = kRenderTimeScale;
    // Keeps the current time inside the duration: frame 10 raises a total of 10 or less to 11, and
    // a longer total stays as it is.
    if (t.total_time <= frame) t.total_time = frame + 1;
    t.downsample_x = PF_RationalScale{1, static_cast<uint32_t>(factor)};
    t.downsample_y = PF_RationalScale{1, static_cast<uint32_t>(factor)};

    // The input layer as parameter 0, for this command only.
    StoredParam* input_param = stored_param(effect.params, 0);
    // The whole value is copied, so the restore below brings back everything the command may have
    // changed in it.
    const PF_ParamDef input_before = input_param->value;
    input_param->value.u.ld = host_io::layer_view(s.input);

    // A folder given for this call wins over the one in the options.
    const std::string& capture = capture_dir.empty() ? s.options.capture_dir : capture_dir;
    if (!capture.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(capture, ec);
        // Cleared before capturing is switched on, so the new files are not the ones removed.
        clear_capture(capture);
        vitrelle_capture(capture.c_str());
    }
    // The engine's counters run on between calls; without this reset the figures would include
    // earlier frames.
    reset_engine_calls();

    PF_Err err = PF_Err_NONE;
    const StatsClock::time_point start = StatsClock::now();
    {
        // The inner scope puts the points back as soon as the command ends. The clock starts
        // before it and stops after it, so the scaling counts towards the render time.
        ScaledPoints points(effect.params, factor);
        err = run_command(effect, PF_Cmd_RENDER, &world);
    }
    const StatsClock::time_point end = StatsClock::now();

    // Switched off whatever the result, so that the next render without a folder writes no
    // capture.
    if (!capture.empty()) vitrelle_capture(nullptr);
    // Done before the error is looked at, so a failed command does not leave the session's input
    // in parameter 0.
    input_param->value = input_before;

    if (stats) {
        *stats = FrameStats{};
        stats->render_call_ms = milliseconds(end - start);
        stats->engine = engine_calls();
        stats->engine_wrapped = engine_hook_installed();
        // The hook alone is not enough: without a call, the enter and leave times used below have
        // no meaning.
        stats->engine_measured = stats->engine_wrapped && stats->engine.calls > 0;
        if (stats->engine_measured) {
            // Measured to the first entry and from the last exit. With a start at 0, entry at 12,
            // exit at 40 and end at 45 ms, 12 ms fall before the engine and 5 after it. Time
            // between several calls is in neither figure.
            stats->before_engine_ms = milliseconds(stats->engine.first_enter - start);
            stats->after_engine_ms = milliseconds(end - stats->engine.last_leave);
        }
        if (!capture.empty()) read_captured_counts(capture, *stats);
    }
    if (err != PF_Err_NONE) return RenderStatus::module_error("render", err);
    output = std::move(image);
    return RenderStatus::success();
}

RenderStatus close_render(RenderSession& s) {
    // Closing a session that is not open, or closing it twice, succeeds and does nothing.
    if (!s.effect) return RenderStatus::success();
    const PF_Err err = finish_effect(*s.effect);
    // Dropped even when the setdown failed, so the error is reported once and the session still
    // counts as closed.
    s.effect.reset();
    if (err != PF_Err_NONE) return RenderStatus::module_error("sequence setdown", err);
    return RenderStatus::success();
}

std::string stats_text(const FrameStats& st) {
    std::ostringstream out;
    // Goes from the best source to the poorest: measured calls, then the counts from a capture,
    // then a hook that saw no call, and last a program without the hook. The capture comes before
    // the hook test because its counts hold without any measurement.
    if (st.engine_measured) {
        out << "stats: triangles " << st.engine.triangle_count << ", points "
            << st.engine.point_count << "\n";
        out << "stats: mesh build and scene preparation " << fixed1(st.before_engine_ms)
            << " ms (in the module, before the engine call)\n";
        out << "stats: engine " << fixed1(st.engine.engine_ms) << " ms\n";
        out << "stats: copy back and releases " << fixed1(st.after_engine_ms)
            << " ms (in the module, after the engine call)\n";
    } else if (st.captured_triangles >= 0) {
        out << "stats: triangles " << st.captured_triangles << ", points " << st.captured_points
            << " (from the capture)\n";
        out << "stats: phases inside the render call not measured in this program\n";
    } else if (st.engine_wrapped) {
        out << "stats: the engine was not called\n";
    } else {
        out << "stats: triangles not known (this program does not wrap the engine; --capture "
               "gives the count)\n";
    }
    // Measured around the command itself, so this line is given in all four cases.
    out << "stats: render call " << fixed1(st.render_call_ms) << " ms\n";
    return out.str();
}

/*
 * Takes the shared render options from their registration on the command line to an open render
 * session. add_render_options ties each option to a field, finish_render_options converts the size
 * and quality text once parsing has filled those fields, and open_render checks the values, reads
 * the input image, opens the session and applies the assignments. The order matters, since each
 * step reads what the one before it stored. Failures travel back as a status with a message, and
 * the first one ends the work.
 */
#include "cli/render_cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <regex>
#include <system_error>

#include "cli/cli_support.h"
#include "host/io/image.h"
#include "host/io/param_text.h"
#include "host/io/png_io.h"

// CLI11 keeps references to the fields of `o` and writes them during parsing, so `o` must stay
// alive and in place until parsing is over.
void add_render_options(CLI::App& sub, RenderCommandOptions& o, const char* output_help) {
    sub.add_option("module", o.module, "basement, up, single, or the path of a module")->required();
    sub.add_option("-o,--output", o.output, output_help)->required();
    sub.add_option("-i,--input", o.render.input_path,
                   "input layer (PNG); without it the built-in background of --size");
    sub.add_option("--size", o.size, "size WxH of the built-in background (default 1920x1080)");
    // One value per occurrence keeps the option from swallowing a module name that follows it,
    // while take_all keeps the values of all occurrences. --layer and --mask are set up in the
    // same way.
    sub.add_option("--set", o.render.sets, "a parameter value \"Label=value\" (repeatable)")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    sub.add_option("--layer", o.render.layers,
                   "an image for a layer parameter \"Label=IMAGE.png\" (repeatable)")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    sub.add_option("--mask", o.render.masks,
                   "a mask file for a path parameter \"Label=MASK.json\" (repeatable)")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    sub.add_flag("--deep", o.render.deep, "16-bit worlds (channels 0..32768) and a 16-bit PNG");
    // check tests the text without changing it, so "LOW" is accepted and stored as typed;
    // finish_render_options has to lower the case itself.
    sub.add_option("--quality", o.quality, "high (default, a final render) or low")
        ->check(CLI::IsMember({"high", "low"}, CLI::ignore_case));
    sub.add_option("--downsample", o.render.downsample,
                   "render at 1/N resolution, as a host's reduced-resolution preview")
        ->check(CLI::Range(1, host_io::kMaxImageSide));
    // The range is tested only on a value that was given, so the default of -1 can still mean that
    // the option is absent.
    sub.add_option("--threads", o.render.threads,
                   "the engine's thread count (0: the machine's cores)")
        ->check(CLI::Range(0, 1024));
    sub.add_flag("--stats", o.stats, "print the triangle count and phase times to stderr");
    sub.add_option("--capture", o.render.capture_dir,
                   "write what the engine is given into DIR (points.bin, triangles.bin, "
                   "scene.json)");
}

host_io::Status finish_render_options(RenderCommandOptions& o) {
    // An empty string means that the option was not given, so without --size the default width and
    // height stay as they are.
    if (!o.size.empty() && !o.render.input_path.empty()) {
        return host_io::Status::failure(
            "-i and --size cannot be used together: the layer has the size of the input image");
    }
    if (!o.size.empty()) {
        // Up to six digits a side keep std::stoi in range. Only the pixel count is limited below;
        // the sides go through check_render_options.
        static const std::regex size_pattern("([0-9]{1,6})x([0-9]{1,6})");
        std::smatch m;
        if (!std::regex_match(o.size, m, size_pattern)) {
            return host_io::Status::failure("--size \"" + o.size +
                                           "\" is not a size; write WIDTHxHEIGHT, e.g. 1920x1080");
        }
        o.render.width = std::stoi(m[1].str());
        o.render.height = std::stoi(m[2].str());
        // The product is taken in 64 bits: 999999 x 999999 would overflow 32.
        if (int64_t{o.render.width} * o.render.height > host_io::kMaxImagePixels) {
            return host_io::Status::failure("--size \"" + o.size + "\" is too large: at most " +
                                           std::to_string(host_io::kMaxImagePixels) +
                                           " pixels, as for input images");
        }
    }
    o.render.quality_high = CLI::detail::to_lower(o.quality) != "low";
    return host_io::Status::success();
}

host_io::Status check_output_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    // The empty test must come first, because back() on an empty string is undefined. A trailing
    // slash counts as a folder even when no such folder exists.
    if (path.empty() || path.back() == '/' || fs::is_directory(file, ec)) {
        return host_io::Status::failure("-o \"" + path +
                                       "\" is a folder; give the name of a PNG file");
    }
    // A bare file name is looked up in the current folder. Unlike make_folder_of, this creates
    // nothing and refuses a folder that is absent.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        return host_io::Status::failure("-o \"" + path + "\": folder \"" + folder.string() +
                                       "\" does not exist");
    }
    return host_io::Status::success();
}

namespace {

using host_io::Result;
using host_io::Status;
using Opened = Result<std::unique_ptr<RenderSession>>;

// The size is passed separately because with -i it comes from the image and not from the options.
SessionOptions session_options(const RenderOptions& o, int32_t width, int32_t height) {
    SessionOptions s;
    s.width = width;
    s.height = height;
    s.deep = o.deep;
    s.quality_high = o.quality_high;
    s.downsample = o.downsample;
    s.threads = o.threads;
    s.capture_dir = o.capture_dir;
    return s;
}

// Each "Label=value" of `arguments` through `apply(label, value)`, `what` naming the option.
template <class Apply>
Status apply_assignments(const std::vector<std::string>& arguments, const std::string& what,
                         Apply apply) {
    // Stops at the first failure, with the earlier assignments already applied. Parse errors get
    // the option's name in front; errors from `apply` are passed on unchanged, so `apply` must
    // word them fully.
    for (const std::string& argument : arguments) {
        Result<host_io::Assignment> a = host_io::parse_assignment(argument);
        if (!a.ok()) return Status::failure(what + ": " + a.error);
        if (Status s = apply(a.value.label, a.value.value); !s.ok()) return s;
    }
    return Status::success();
}

}  // namespace

Status check_render_options(const RenderOptions& o) {
    SessionOptions checked = session_options(o, o.width, o.height);
    // The layer of -i has the image's size, checked when it is read.
    if (!o.input_path.empty()) checked.width = checked.height = 1;
    return check_session_options(checked);
}

Opened open_render(const LoadedModule& module, const RenderOptions& o) {
    // Checked before the image is read, so a bad option fails without the cost of decoding a PNG.
    if (Status checked = check_render_options(o); !checked.ok()) return Opened::failure(checked);

    host_io::Image input;
    int32_t width = o.width, height = o.height;
    if (!o.input_path.empty()) {
        host_io::PngReadOptions read;
        read.depth = o.deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
        Result<host_io::Image> image = host_io::read_png(o.input_path, read);
        if (!image.ok()) return Opened::failure(image);
        input = std::move(image.value);
        width = input.width;
        height = input.height;
    }
    // The size is the image's when there is one, otherwise that of the options. A null pointer
    // says that there is no input image; `input` itself lives only until this function returns.
    Opened opened = RenderSession::open(module, session_options(o, width, height),
                                        o.input_path.empty() ? nullptr : &input);
    if (!opened.ok()) return opened;
    // The session is owned by `opened`; the lambdas below use this reference only while that owner
    // is still here.
    RenderSession& s = *opened.value;
    Status applied = apply_assignments(o.sets, "--set", [&](const std::string& label,
                                                            const std::string& value) {
        return s.set(label, value);
    });
    // Each group runs only if the one before it succeeded, so `applied` holds the first failure.
    if (applied.ok()) {
        applied = apply_assignments(o.layers, "--layer",
                                    [&](const std::string& label, const std::string& path) {
                                        return s.set_layer(label, path);
                                    });
    }
    if (applied.ok()) {
        applied = apply_assignments(o.masks, "--mask",
                                    [&](const std::string& label, const std::string& path) {
                                        return s.set_mask(label, path);
                                    });
    }
    // Returning the failure drops `opened`, and the session is destroyed with it.
    if (!applied.ok()) return Opened::failure(applied);
    return opened;
}

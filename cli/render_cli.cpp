#include "cli/render_cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <regex>
#include <system_error>

#include "cli/cli_support.h"
#include "host/io/image.h"

void add_render_options(CLI::App& sub, RenderCommandOptions& o, const char* output_help) {
    sub.add_option("module", o.module, "basement, up, single, or the path of a module")->required();
    sub.add_option("-o,--output", o.output, output_help)->required();
    sub.add_option("-i,--input", o.render.input_path,
                   "input layer (PNG); without it the built-in background of --size");
    sub.add_option("--size", o.size, "size WxH of the built-in background (default 1920x1080)");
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
    sub.add_option("--quality", o.quality, "high (default, a final render) or low")
        ->check(CLI::IsMember({"high", "low"}, CLI::ignore_case));
    sub.add_option("--downsample", o.render.downsample,
                   "render at 1/N resolution, as a host's reduced-resolution preview")
        ->check(CLI::Range(1, host_io::kMaxImageSide));
    sub.add_option("--threads", o.render.threads,
                   "the engine's thread count (0: the machine's cores)")
        ->check(CLI::Range(0, 1024));
    sub.add_flag("--stats", o.stats, "print the triangle count and phase times to stderr");
    sub.add_option("--capture", o.render.capture_dir,
                   "write what the engine is given into DIR (points.bin, triangles.bin, "
                   "scene.json)");
}

RenderStatus finish_render_options(RenderCommandOptions& o) {
    if (!o.size.empty() && !o.render.input_path.empty()) {
        return RenderStatus::bad_input(
            "-i and --size cannot be used together: the layer has the size of the input image");
    }
    if (!o.size.empty()) {
        static const std::regex size_pattern("([0-9]{1,6})x([0-9]{1,6})");
        std::smatch m;
        if (!std::regex_match(o.size, m, size_pattern)) {
            return RenderStatus::bad_input("--size \"" + o.size +
                                           "\" is not a size; write WIDTHxHEIGHT, e.g. 1920x1080");
        }
        o.render.width = std::stoi(m[1].str());
        o.render.height = std::stoi(m[2].str());
        if (int64_t{o.render.width} * o.render.height > host_io::kMaxImagePixels) {
            return RenderStatus::bad_input("--size \"" + o.size + "\" is too large: at most " +
                                           std::to_string(host_io::kMaxImagePixels) +
                                           " pixels, as for input images");
        }
    }
    o.render.quality_high = CLI::detail::to_lower(o.quality) != "low";
    return RenderStatus::success();
}

RenderStatus check_output_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    if (path.empty() || path.back() == '/' || fs::is_directory(file, ec)) {
        return RenderStatus::bad_input("-o \"" + path +
                                       "\" is a folder; give the name of a PNG file");
    }
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        return RenderStatus::bad_input("-o \"" + path + "\": folder \"" + folder.string() +
                                       "\" does not exist");
    }
    return RenderStatus::success();
}

int report_render_status(CliStreams& io, const RenderStatus& status) {
    switch (status.failure) {
        case RenderFailure::none:
            return kExitOk;
        case RenderFailure::bad_input:
            return report_bad_input(io, status.message);
        case RenderFailure::module_error:
            io.err << "tessaline: " << status.message << "\n";
            return kExitModuleError;
    }
    return kExitModuleError;
}

// The options that `tessaline render` and `tessaline sequence` share, on the command line:
//   MODULE -o OUT [-i IN.png] [--size WxH] [--set "Label=value"]... [--layer "Label=IMAGE.png"]...
//   [--mask "Label=MASK.json"]... [--deep] [--quality high|low] [--downsample N] [--threads N]
//   [--stats] [--capture DIR]
// Each repeatable option takes one value per occurrence.
//
// RenderOptions holds them as given; open_render turns them into a render session
// (host/render_session.h): the input image, the layer size, then the "Label=value" assignments,
// layer images and mask files, applied in that order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "host/io/status.h"
#include "host/module_loader.h"
#include "host/render_session.h"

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

// Checks the options that need no module (sizes, factor, threads, capture folder).
host_io::Status check_render_options(const RenderOptions& options);

// Reads the input (a PNG at the render's depth, or none for the built-in background), opens a
// session over `module` (which must outlive it) at the input's size, and applies --set,
// --layer and --mask in that order; the first failure is returned.
host_io::Result<std::unique_ptr<RenderSession>> open_render(const LoadedModule& module,
                                                            const RenderOptions& options);


namespace CLI {
class App;
}

struct RenderCommandOptions {
    std::string module;
    std::string output;
    RenderOptions render;
    std::string size;  // "WxH", as given
    std::string quality = "high";
    bool stats = false;
};

// Adds the shared options to `sub`; `output_help` describes -o.
void add_render_options(CLI::App& sub, RenderCommandOptions& o, const char* output_help);

// After parsing: -i with --size refused, --size and --quality read into `o.render`.
host_io::Status finish_render_options(RenderCommandOptions& o);

// The output file can be written: its folder exists and the name is not a folder.
host_io::Status check_output_path(const std::string& path);

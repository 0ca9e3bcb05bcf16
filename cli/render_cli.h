// The options that `tessaline render` and `tessaline sequence` share, on the command line:
//   MODULE -o OUT [-i IN.png] [--size WxH] [--set "Label=value"]... [--layer "Label=IMAGE.png"]...
//   [--mask "Label=MASK.json"]... [--deep] [--quality high|low] [--downsample N] [--threads N]
//   [--stats] [--capture DIR]
// Each repeatable option takes one value per occurrence.
#pragma once

#include <string>

#include "cli/subcommands.h"
#include "host/io/status.h"
#include "host/render_request.h"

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

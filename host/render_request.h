// A render session opened from what the command line gives (`tessaline render`, `sequence`,
// `demo`): the input image, the layer size, "Label=value" assignments, layer images and mask
// files as text, applied in that order. Other front ends open a RenderSession directly
// (host/render_session.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

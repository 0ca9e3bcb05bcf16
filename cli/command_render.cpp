// tessaline render MODULE -o OUT [--frame N] [render options]: one frame (frame 0 unless
// --frame) of the effect over the input layer, with the keys (--key) at that frame, written in
// the format of OUT's extension (cli/frame_loop.h). Options: cli/render_cli.h.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/frame_loop.h"
#include "cli/subcommands.h"

namespace {

struct RenderOnlyOptions {
    RenderCommandOptions render;
    int32_t frame = 0;
};

}  // namespace

SubcommandAction define_render_command(CLI::App& sub) {
    auto o = std::make_shared<RenderOnlyOptions>();
    add_render_options(sub, o->render,
                       "the image file to write (.png, .tif, .jpg, .exr; - for standard output)");
    sub.add_option("--frame", o->frame, "the frame to render (current time; keys at it apply)")
        ->check(CLI::Range(0, kMostFrames - 1));
    return [o](CliStreams& io) {
        FrameRunOptions run;
        run.command = "render";
        run.range = FrameRange{o->frame, o->frame};
        const std::string output = o->render.output;
        run.path_of = [output](int32_t) { return output; };
        return run_frames(io, o->render, run);
    };
}

// tessaline sequence MODULE -o 'DIR/frame_%04d.png' --frames N|A-B [--key "Label@FRAME=value"]...
// [--skip-existing] [render options]: the frames of a range (current_time = the frame), each
// written like `render` writes its one frame, to the pattern's name for its absolute frame
// number (cli/frames.h). Keyed parameters move linearly between their keys
// (host_io::param_at_frame); before the first key and after the last they hold its value.
// `-o -` writes every frame to standard output, one file after the other. Progress goes to
// stderr (cli/progress.h).
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/cli_support.h"
#include "cli/frame_loop.h"
#include "cli/subcommands.h"
#include "host/io/output_file.h"

namespace {

struct SequenceOptions {
    RenderCommandOptions render;
    std::string frames;
    bool skip_existing = false;
};

int run_sequence(CliStreams& io, SequenceOptions& o) {
    host_io::Result<FrameRange> range = parse_frame_range(o.frames);
    if (!range.ok()) return report(io, range);
    FrameRunOptions run;
    run.command = "sequence";
    run.range = range.value;
    run.skip_existing = o.skip_existing;
    run.progress = true;
    run.capture_per_frame = true;
    if (host_io::is_standard_stream(o.render.output)) {
        run.path_of = [](int32_t) { return std::string("-"); };
    } else {
        host_io::Result<FramePattern> pattern = parse_frame_pattern(o.render.output);
        if (!pattern.ok()) return report(io, pattern);
        run.per_frame_folders = true;
        run.path_of = [p = pattern.value](int32_t frame) { return frame_path(p, frame); };
    }
    return run_frames(io, o.render, run);
}

}  // namespace

SubcommandAction define_sequence_command(CLI::App& sub) {
    auto o = std::make_shared<SequenceOptions>();
    add_render_options(sub, o->render,
                       "output name with the frame number as %d or %0Nd, e.g. "
                       "'out/frame_%04d.png' (folders may be numbered too); - for standard "
                       "output");
    sub.add_option("--frames", o->frames,
                   "N for frames 0 .. N-1, or A-B for frames A .. B; files carry the frame "
                   "number")
        ->required();
    sub.add_flag("--skip-existing", o->skip_existing,
                 "leave frames whose file exists (resume an interrupted run)");
    return [o](CliStreams& io) { return run_sequence(io, *o); };
}

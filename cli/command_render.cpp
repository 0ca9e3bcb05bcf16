// tessaline render MODULE -o OUT.png [render options]: one frame (frame 0) of the effect over the
// input layer, written as a PNG (16-bit with --deep) under a temporary name and renamed when
// complete. Options: cli/render_cli.h.
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/io/png_io.h"
#include "cli/render_cli.h"

namespace {

// Gives fractional milliseconds; rounding is left to the place that prints them.
double elapsed_ms(StatsClock::time_point since) {
    return std::chrono::duration<double, std::milli>(StatsClock::now() - since).count();
}

// The options are completed first because the checks after it read them. Both checks come before
// the module is loaded, so a refused output path or option costs no setup or render.
int run_render(CliStreams& io, RenderCommandOptions& o) {
    if (host_io::Status s = finish_render_options(o); !s.ok()) return report(io, s);
    if (host_io::Status s = check_output_path(o.output); !s.ok()) return report(io, s);
    if (host_io::Status s = check_render_options(o.render); !s.ok()) return report(io, s);

    const StatsClock::time_point start = StatsClock::now();
    std::unique_ptr<LoadedModule> module = open_module(io, o.module);
    if (!module) return kExitBadInput;
    host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module, o.render);
    if (!opened.ok()) return report(io, opened);
    RenderSession& session = *opened.value;
    const double setup_ms = elapsed_ms(start);

    host_io::Image output;
    FrameStats stats;
    // The status is held back rather than returned at once, so that --stats also prints what was
    // measured for a frame that failed.
    host_io::Status rendered = session.render(0, output, &stats);
    if (o.stats) io.err << stats_text(stats);
    if (!rendered.ok()) return report(io, rendered);
    // The session is closed before the PNG is written, so a failed close leaves no new output
    // file.
    if (host_io::Status s = session.close(); !s.ok()) return report(io, s);

    const StatsClock::time_point write_start = StatsClock::now();
    if (host_io::Status written = host_io::write_png(o.output, output); !written.ok())
        return report(io, written);
    if (o.stats) {
        // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13.1 and
        // prints as 13.
        io.err << "stats: host: input, module load and setup " << static_cast<int>(setup_ms + 0.5)
               << " ms, PNG write " << static_cast<int>(elapsed_ms(write_start) + 0.5) << " ms\n";
    }
    return kExitOk;
}

}  // namespace

// The action holds a share of the options, so the fields bound to the parser outlive this call.
SubcommandAction define_render_command(CLI::App& sub) {
    auto o = std::make_shared<RenderCommandOptions>();
    add_render_options(sub, *o, "the PNG file to write");
    return [o](CliStreams& io) { return run_render(io, *o); };
}

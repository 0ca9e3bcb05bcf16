// tessaline demo [-o DIR]: the three plug-ins with their default parameters over the built-in
// background (1920x1080, 8-bit, high quality) into DIR/basement.png, DIR/up.png and
// DIR/single.png; DIR (default "demo") is made when missing.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/io/png_io.h"
#include "host/render_session.h"
#include "cli/render_cli.h"

namespace {

struct DemoOptions {
    std::string folder = "demo";
};

int run_demo(CliStreams& io, const DemoOptions& o) {
    std::error_code ec;
    std::filesystem::create_directories(o.folder, ec);
    // The error code from create_directories is not consulted: what counts is that a folder is
    // there afterwards, whether it was just made or existed before.
    if (!std::filesystem::is_directory(o.folder, ec))
        return report_bad_input(io, "-o \"" + o.folder + "\" is not a folder and cannot be made");

    // The first failure ends the loop, and images already written by earlier rounds stay in the
    // folder.
    for (const char* name : {"basement", "up", "single"}) {
        // Declared before the session, so that it is destroyed after it at the end of each round.
        std::unique_ptr<LoadedModule> module = open_module(io, name);
        if (!module) return kExitBadInput;
        host_io::Result<std::unique_ptr<RenderSession>> opened =
            RenderSession::open(*module, SessionOptions{});
        if (!opened.ok()) return report(io, opened);
        host_io::Image output;
        if (host_io::Status s = opened.value->render(0, output); !s.ok()) return report(io, s);
        // The session is closed before the PNG is written, so an error on closing leaves no image
        // for this module.
        if (host_io::Status s = opened.value->close(); !s.ok()) return report(io, s);
        const std::string path = (std::filesystem::path(o.folder) / name).string() + ".png";
        if (host_io::Status written = host_io::write_png(path, output); !written.ok())
            return report(io, written);
        io.out << path << "\n";
    }
    return kExitOk;
}

}  // namespace

SubcommandAction define_demo_command(CLI::App& sub) {
    // Parsing fills the options after this function has returned, so the shared pointer copied
    // into the action keeps them alive until it runs.
    auto o = std::make_shared<DemoOptions>();
    sub.add_option("-o,--output", o->folder, "folder for the three images (default demo)");
    return [o](CliStreams& io) { return run_demo(io, *o); };
}

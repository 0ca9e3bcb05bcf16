// tessaline preview MODULE [-i IMAGE] [--size WxH] [--port N]: serves the preview page on
// http://127.0.0.1:N/ (preview/preview_server.h) until interrupted (SIGINT or SIGTERM). Port 0
// takes any free port. The first line on stdout names the address once the port is bound.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "preview/preview_model.h"
#include "preview/preview_server.h"

namespace {

struct PreviewCommandOptions {
    std::string module;
    std::string input;
    std::string size;
    int port = 8765;
};

// A scratch folder of this process, removed when it ends.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-preview-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

int run_preview(CliStreams& io, const PreviewCommandOptions& o) {
    preview::PreviewOptions options;
    options.module = o.module;
    options.input_path = o.input;
    if (!o.size.empty()) {
        if (!o.input.empty()) return report_bad_input(io, "--size: not with -i (the image's size is the layer's)");
        int w = 0, h = 0;
        char x = 0, extra = 0;
        if (std::sscanf(o.size.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x')
            return report_bad_input(io, "--size: '" + o.size + "' is not WxH, e.g. 1280x720");
        options.width = w;
        options.height = h;
    }
    if (o.port < 0 || o.port > 65535)
        return report_bad_input(io, "--port: " + std::to_string(o.port) +
                                        " is not a port number 1 to 65535 (0: any free one)");
    ScratchDir scratch;
    if (scratch.path.empty()) return report_bad_input(io, "no scratch folder can be made");
    options.scratch_dir = scratch.path;

    // SIGINT and SIGTERM are taken by a watcher thread, which stops the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto opened = preview::PreviewModel::open(options);
    if (!opened.ok()) return report(io, opened);
    preview::PreviewServer server(*opened.value);
    host_io::Result<int> port = server.bind(o.port);
    if (!port.ok()) return report(io, port);

    std::thread watcher([&server, signals] {
        int taken = 0;
        sigwait(&signals, &taken);
        server.stop();
    });
    io.out << "preview: " << opened.value->module_name() << " on http://127.0.0.1:" << port.value
           << "/ (Ctrl-C stops it)" << std::endl;
    server.run();
    // The server stopped by itself: wake the watcher.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return kExitOk;
}

}  // namespace

SubcommandAction define_preview_command(CLI::App& sub) {
    auto o = std::make_shared<PreviewCommandOptions>();
    sub.add_option("MODULE", o->module, "module path, or basement, up or single")->required();
    sub.add_option("-i,--input", o->input, "the input layer (PNG); default: the built-in background");
    sub.add_option("--size", o->size, "the built-in background's size WxH (default 1920x1080)");
    sub.add_option("--port", o->port, "the port on 127.0.0.1 (default 8765; 0: any free port)");
    return [o](CliStreams& io) { return run_preview(io, *o); };
}

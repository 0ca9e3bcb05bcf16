// tessaline sequence MODULE -o 'DIR/frame_%04d.png' --frames N [--key "Label@FRAME=value"]...
// [render options]: frames 0 .. N-1 (current_time = the frame), each written like `render`
// writes its one frame. Keyed parameters move linearly between their keys
// (host_io::param_at_frame); before the first key and after the last they hold its value.
// A progress bar goes to stderr when stderr is a terminal.
//
// The output name takes the frame number through exactly one %d or %0Nd (N 1..9); "%%" is a
// literal '%'. The name is only ever used as a path: no other conversion is accepted, and the
// text is never handed to printf or a shell.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/io/interpolate.h"
#include "host/io/param_text.h"
#include "host/io/png_io.h"
#include "host/param_store.h"
#include "cli/render_cli.h"

namespace {

constexpr int32_t kMostFrames = 100000;

struct SequenceOptions {
    RenderCommandOptions render;
    int32_t frames = 0;
    std::vector<std::string> keys;
};

// The frame-number conversion of an output name: text before, width (0: none), text after.
struct FramePattern {
    std::string before, after;
    int width = 0;
};

host_io::Status parse_frame_pattern(const std::string& text, FramePattern& pattern) {
    const std::string allowed =
        "; the name takes the frame number through one %d or %0Nd (N 1 to 9), e.g. "
        "'out/frame_%04d.png', and %% for a literal %";
    std::string* part = &pattern.before;
    bool seen = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *part += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j + 1 < text.size() && text[j] == '0' && text[j + 1] >= '1' && text[j + 1] <= '9') {
            width = text[j + 1] - '0';
            j += 2;
        }
        if (j >= text.size() || text[j] != 'd' || seen) {
            return host_io::Status::failure(
                "-o \"" + text + "\": " +
                (seen ? "more than one frame number" : "'%' not followed by d or 0Nd") + allowed);
        }
        seen = true;
        pattern.width = width;
        part = &pattern.after;
        i = j;
    }
    if (!seen) return host_io::Status::failure("-o \"" + text + "\": no frame number" + allowed);
    return host_io::Status::success();
}

std::string frame_path(const FramePattern& p, int32_t frame) {
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < p.width)
        number.insert(0, static_cast<size_t>(p.width) - number.size(), '0');
    return p.before + number + p.after;
}

// The keys of each keyed parameter, checked against its type and range.
host_io::Status read_keys(RenderSession& s, const std::vector<std::string>& arguments,
                          std::map<PF_ParamIndex, std::vector<host_io::ParamKey>>& keys) {
    for (const std::string& argument : arguments) {
        host_io::Result<host_io::KeyAssignment> a = host_io::parse_key_assignment(argument);
        if (!a.ok()) return host_io::Status::failure("--key: " + a.error);
        host_io::Result<PF_ParamIndex> index = s.find(a.value.label, "--key");
        if (!index.ok()) return index;
        host_io::ParamKey key;
        key.frame = a.value.frame;
        key.def = s.value(index.value);
        host_io::Status set =
            host_io::set_param_from_text(key.def, a.value.value, s.layer_width(), s.layer_height());
        if (!set.ok()) return host_io::Status::failure("--key: " + set.error);
        keys[index.value].push_back(key);
    }
    return host_io::Status::success();
}

void draw_progress(std::ostream& err, int32_t done, int32_t total) {
    constexpr int kBarWidth = 40;
    const int filled = static_cast<int>(static_cast<int64_t>(done) * kBarWidth / total);
    err << "\r[" << std::string(static_cast<size_t>(filled), '#')
        << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] " << done << "/" << total
        << " frames" << std::flush;
}

// Makes the folder the frames go to (and its parents) when it does not exist yet.
host_io::Status make_frame_folder(const std::string& first_frame) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(first_frame).parent_path();
    std::error_code ec;
    if (folder.empty() || fs::exists(folder, ec)) return host_io::Status::success();
    if (!fs::create_directories(folder, ec) && !fs::is_directory(folder)) {
        return host_io::Status::failure("-o \"" + first_frame + "\": cannot make folder \"" +
                                       folder.string() + "\": " + ec.message());
    }
    return host_io::Status::success();
}

int run_sequence(CliStreams& io, SequenceOptions& o) {
    RenderCommandOptions& r = o.render;
    if (host_io::Status s = finish_render_options(r); !s.ok()) return report(io, s);
    FramePattern pattern;
    if (host_io::Status s = parse_frame_pattern(r.output, pattern); !s.ok()) return report(io, s);
    if (host_io::Status s = check_render_options(r.render); !s.ok()) return report(io, s);

    std::unique_ptr<LoadedModule> module = open_module(io, r.module);
    if (!module) return kExitBadInput;
    host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module, r.render);
    if (!opened.ok()) return report(io, opened);
    RenderSession& session = *opened.value;
    session.set_total_frames(o.frames);
    std::map<PF_ParamIndex, std::vector<host_io::ParamKey>> keys;
    if (host_io::Status s = read_keys(session, o.keys, keys); !s.ok()) return report(io, s);
    // A sequence gets a folder of its own: a missing one is made, once the options, values and
    // keys are known to be good.
    if (host_io::Status s = make_frame_folder(frame_path(pattern, 0)); !s.ok())
        return report(io, s);
    if (host_io::Status s = check_output_path(frame_path(pattern, 0)); !s.ok())
        return report(io, s);

    const bool progress = &io.err == &std::cerr && isatty(STDERR_FILENO) == 1 && !r.stats;
    // A failure after the progress bar started goes on a line of its own.
    auto fail = [&](const host_io::Status& status) {
        if (progress) io.err << "\n";
        return report(io, status);
    };
    for (int32_t frame = 0; frame < o.frames; ++frame) {
        for (auto& [index, param_keys] : keys) {
            PF_ParamDef value{};
            host_io::Status at = host_io::param_at_frame(param_keys, frame, value);
            if (!at.ok()) return report_bad_input(io, "--key: " + at.error);
            session.value(index) = value;
        }
        std::string capture;
        if (!r.render.capture_dir.empty()) {
            capture = (std::filesystem::path(r.render.capture_dir) /
                       frame_path(FramePattern{"frame_", "", 4}, frame))
                          .string();
        }
        host_io::Image output;
        FrameStats stats;
        host_io::Status rendered = session.render(frame, output, &stats, capture);
        if (r.stats) io.err << "frame " << frame << ":\n" << stats_text(stats);
        if (!rendered.ok()) return fail(rendered);
        if (host_io::Status written = host_io::write_png(frame_path(pattern, frame), output);
            !written.ok())
            return fail(written);
        if (progress) draw_progress(io.err, frame + 1, o.frames);
    }
    if (progress) io.err << "\n";
    return report(io, session.close());
}

}  // namespace

SubcommandAction define_sequence_command(CLI::App& sub) {
    auto o = std::make_shared<SequenceOptions>();
    add_render_options(sub, o->render,
                       "output name with the frame number as %d or %0Nd, e.g. "
                       "'out/frame_%04d.png'");
    sub.add_option("--frames", o->frames, "number of frames, rendered as frames 0 .. N-1")
        ->required()
        ->check(CLI::Range(1, kMostFrames));
    sub.add_option("--key", o->keys,
                   "a key \"Label@FRAME=value\"; values between keys are linear (repeatable)")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    return [o](CliStreams& io) { return run_sequence(io, *o); };
}

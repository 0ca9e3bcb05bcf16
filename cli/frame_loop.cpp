/*
 * Renders a range of frames on the calling thread and hands each image to a writer that finishes
 * it later. Control passes from option checks to module and session setup, then to the loop, and
 * last to draining the writer and the optional JSON report. Because a file is finished some time
 * after its render, each frame's statistics wait in a map until the writer returns that frame, and
 * only then are they counted and reported. A failure inside the loop first drains the writer, so
 * frames already handed over are still accounted for.
 */
#include "cli/frame_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "host/io/frame_writer.h"
#include "host/io/image_file.h"
#include "host/io/output_file.h"

namespace {

using Json = nlohmann::ordered_json;
using host_io::Status;

double ms_since(StatsClock::time_point since) {
    return std::chrono::duration<double, std::milli>(StatsClock::now() - since).count();
}

// Rounds to one decimal for times of zero or more: 12.36 becomes 124.1, is cut to 124 and gives
// 12.4.
double rounded(double ms) {
    return static_cast<double>(static_cast<int64_t>(ms * 10 + 0.5)) / 10;
}

// A complete file is already there (outputs are only ever made complete, by a rename).
bool complete_file_exists(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts as one. A folder, or a path
    // that stat fails on, does not.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The keys depend on what was measured. Without engine measurements the counts come from the
// capture, and a negative captured count leaves both out instead of reporting a false zero.
Json frame_json(int32_t frame, const std::string& path, const FrameStats& st, double write_ms) {
    Json j = {{"frame", frame}, {"file", path}};
    if (st.engine_measured) {
        j["triangles"] = st.engine.triangle_count;
        j["points"] = st.engine.point_count;
        j["phases_ms"] = {{"mesh_and_scene", rounded(st.before_engine_ms)},
                          {"engine", rounded(st.engine.engine_ms)},
                          {"copy_back", rounded(st.after_engine_ms)},
                          {"render_call", rounded(st.render_call_ms)},
                          {"write", rounded(write_ms)}};
    } else {
        if (st.captured_triangles >= 0) {
            j["triangles"] = st.captured_triangles;
            j["points"] = st.captured_points;
        }
        j["phases_ms"] = {{"render_call", rounded(st.render_call_ms)},
                          {"write", rounded(write_ms)}};
    }
    return j;
}

// Frames encoded at once: the cores the engine leaves over (all but --threads), or, when the
// engine takes every core, a third of them (the engine's serial steps leave room); 1 to 8.
int encode_threads(int32_t engine_threads) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. On 16
    // cores, 12 engine threads leave 4 encoders and a setting of 0 gives 16 / 3 = 5; on 4 cores, 4
    // engine threads leave 0, which is raised to 1.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int spare = engine_threads > 0 ? cores - engine_threads : cores / 3;
    return std::clamp(spare, 1, 8);
}

}  // namespace

int run_frames(CliStreams& io, RenderCommandOptions& o, const FrameRunOptions& run) {
    const StatsClock::time_point start = StatsClock::now();
    if (Status s = finish_render_options(o); !s.ok()) return report(io, s);
    if (Status s = check_render_options(o.render); !s.ok()) return report(io, s);
    const std::string first_path = run.path_of(run.range.first);
    const bool to_stdout = host_io::is_standard_stream(first_path);
    // The image format is the same for every frame of a pattern; refused before anything runs.
    if (host_io::Result<host_io::ImageFormat> f = host_io::output_format(first_path); !f.ok())
        return report(io, f);
    if (to_stdout && o.json)
        return report_bad_input(io, "--json and -o - cannot be used together: both are stdout");
    if (to_stdout && run.skip_existing)
        return report_bad_input(io, "--skip-existing needs files; -o - is standard output");
    // With per-frame folders the folder may not exist yet, so this check waits until the loop has
    // made it.
    if (!run.per_frame_folders) {
        if (Status s = check_output_path(first_path); !s.ok()) return report(io, s);
    }
    // Without a given length the sequence ends at the last frame of the range: frames 5 to 9 give
    // 10. A given length of 9 is refused for that range, since frame 9 would be the tenth.
    const int32_t length = o.length > 0 ? o.length : run.range.last + 1;
    if (run.range.last >= length) {
        return report_bad_input(io, "--length " + std::to_string(length) + ": frame " +
                                        std::to_string(run.range.last) +
                                        " is outside the sequence");
    }

    std::unique_ptr<LoadedModule> module = open_module(io, o.module);
    if (!module) return kExitBadInput;
    host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module, o.render);
    if (!opened.ok()) return report(io, opened);
    RenderSession& session = *opened.value;
    session.set_total_frames(length);
    FrameKeys keys;
    if (Status s = keys.read(session, o.keys, length); !s.ok()) return report(io, s);
    const double setup_ms = ms_since(start);

    // isatty looks at the process's descriptor, not at the stream, so its answer counts only when
    // io.err really is std::cerr.
    const bool terminal = &io.err == &std::cerr && isatty(STDERR_FILENO) == 1;
    // Every run shows how far a long frame has got; a sequence also shows each frame written.
    Progress progress(io.err, !o.stats ? progress_mode(o.quiet, terminal) : Progress::Mode::off,
                      run.range.count(), run.progress);
    install_stop_signals(progress.line_open());
    session.set_stop_request([] { return render_stop_signalled(); });
    session.set_progress_report(
        [&progress](int32_t count, int32_t total) { progress.frame_progress(count, total); });
    // The session outlives progress, yet its report callback holds a reference to it, and the
    // signal handling was given something obtained from it. This guard is declared after progress,
    // so it is destroyed first and drops both links on every return path.
    struct ForgetProgress {
        RenderSession& session;
        ~ForgetProgress() {
            session.set_progress_report({});
            install_stop_signals(nullptr);
        }
    } forget_progress{session};

    Json written = Json::array(), skipped = Json::array(), frames = Json::array();
    double render_ms = 0, write_ms = 0, engine_ms = 0;
    int32_t done = 0;
    bool closed = false;

    // Frame N is encoded and written while frame N + 1 renders, several frames at once when
    // there are cores to spare; they are put in place in frame order.
    host_io::FrameWriter::Options writing;
    writing.threads = encode_threads(o.render.threads);
    writing.most_waiting = writing.threads + 1;
    writing.png = o.png;
    host_io::FrameWriter writer(writing);
    std::map<int32_t, FrameStats> rendered_stats;  // of the frames not yet in place
    // Moves finished frames from the writer into the totals and the report. The statistics are
    // erased once used, so the map holds only frames still in flight. It runs on the loop's thread
    // alone, so these variables need no lock.
    auto note_written = [&]() {
        for (const host_io::FrameWriter::Written& w : writer.take_written()) {
            write_ms += w.write_ms;
            written.push_back(w.path);
            if (o.json)
                frames.push_back(frame_json(w.frame, w.path, rendered_stats[w.frame], w.write_ms));
            rendered_stats.erase(w.frame);
            progress.frame_done(w.frame, ++done);
        }
    };
    // The frames handed over are finished first: a failure among them came first.
    auto fail = [&](const Status& status) {
        // A write error takes precedence over the status passed in. If the writer reports none,
        // that status is returned, so the failure that led here is not lost.
        Status writes = writer.finish();
        note_written();
        progress.finish();
        return report(io, writes.ok() ? status : writes);
    };

    for (int32_t frame = run.range.first; frame <= run.range.last; ++frame) {
        const std::string path = run.path_of(frame);
        // A skipped frame still counts as done, so progress can reach the full range. It does not
        // touch the keys, the session or the time totals.
        if (run.skip_existing && complete_file_exists(path)) {
            skipped.push_back(path);
            progress.frame_done(frame, ++done);
            continue;
        }
        if (run.per_frame_folders) {
            if (Status s = make_folder_of(path); !s.ok()) return fail(s);
            if (Status s = check_output_path(path); !s.ok()) return fail(s);
        }
        if (Status s = keys.apply(session, frame); !s.ok()) return fail(s);
        std::string capture;
        if (run.capture_per_frame && !o.render.capture_dir.empty()) {
            capture = (std::filesystem::path(o.render.capture_dir) /
                       frame_path(FramePattern{"frame_", "", 4}, frame))
                          .string();
        }
        host_io::Image output;
        FrameStats stats;
        progress.frame_started(frame);
        // The stoppable span covers just the render call and is ended before the status is looked
        // at, so no early return can leave it open.
        begin_stoppable_render();
        Status rendered = session.render(frame, output, &stats, capture);
        end_stoppable_render();
        // Printed before the status check, so a failed frame shows its statistics too.
        if (o.stats) {
            if (run.capture_per_frame) io.err << "frame " << frame << ":\n";
            io.err << stats_text(stats);
        }
        if (!rendered.ok()) return fail(rendered);
        // Sequence setdown follows the last render, before its write: a failed setdown leaves
        // no file of a one-frame run.
        if (frame == run.range.last) {
            closed = true;
            if (Status s = session.close(); !s.ok()) return fail(s);
        }
        render_ms += stats.render_call_ms;
        engine_ms += stats.engine_measured ? stats.engine.engine_ms : 0;
        // Stored before the frame is handed over, so note_written finds the entry whenever the
        // writer returns that frame. The image is moved away by the next call and must not be used
        // after it.
        rendered_stats[frame] = stats;
        if (!writer.add(frame, path, std::move(output))) break;  // a frame failed: finish says
        note_written();
    }
    // Frames can still be in flight when the loop ends. Their results are collected only after
    // finish succeeds, and the report needs them.
    if (Status s = writer.finish(); !s.ok()) return fail(s);
    note_written();
    progress.finish();
    // Still open here when the last frame of the range was skipped, since the loop closes the
    // session only after rendering that frame.
    if (!closed) {
        if (Status s = session.close(); !s.ok()) return report(io, s);
    }

    // write_ms adds up the time of each file. Writes can overlap each other and the renders, so
    // the sum may exceed the elapsed time.
    if (o.stats) {
        io.err << "stats: host: input, module load and setup " << static_cast<int>(setup_ms + 0.5)
               << " ms, image write " << static_cast<int>(write_ms + 0.5) << " ms\n";
    }
    if (o.json) {
        // Rendered files and skipped ones are listed apart. The total is taken here, from the
        // start of the run, so it also covers setup and waiting and need not equal the sum of the
        // other phases.
        Json report_json = {
            {"command", run.command},
            {"module", o.module},
            {"range", {{"first", run.range.first}, {"last", run.range.last}, {"length", length}}},
            {"files", written},
            {"skipped", skipped},
            {"frames", frames},
            {"phases_ms",
             {{"setup", rounded(setup_ms)},
              {"render", rounded(render_ms)},
              {"engine", rounded(engine_ms)},
              {"write", rounded(write_ms)},
              {"total", rounded(ms_since(start))}}}};
        io.out << report_json.dump(2) << "\n";
    }
    return kExitOk;
}

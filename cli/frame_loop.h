// The one loop of `tessaline render` and `tessaline sequence`: each frame of a range has its
// keyed values set, is rendered, and is written to its file; then progress, and the next frame.
//
//   for each frame f of the range:
//       skip it when --skip-existing and its file exists (files are only ever made complete)
//       keys at f -> session;  render f;  write the image to its file (format by extension)
//       progress, stats
//   sequence setdown after the last render (before its write)
// The writes run on threads of their own (host/io/frame_writer.h): frame N is encoded and
// written while frame N + 1 renders, several frames at once when there are cores to spare, and
// the files are put in place in frame order; progress, --json and the write times follow them.
//
// Everything that can be refused is checked before the first frame renders: options, output
// names and their image formats, the module, values, keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/frames.h"
#include "cli/render_cli.h"
#include "cli/subcommands.h"

struct FrameRunOptions {
    const char* command = "render";     // for the JSON report
    FrameRange range;                    // frames to render
    // The file of each frame; "-" for standard output.
    std::function<std::string(int32_t)> path_of;
    bool per_frame_folders = false;  // make each frame's folder (a sequence's pattern)
    bool skip_existing = false;      // --skip-existing
    bool progress = false;           // shows each frame written (sequence); every run shows
                                     // how far a frame that renders for long has got
    bool capture_per_frame = false;  // --capture DIR gets DIR/frame_NNNN per frame
};

// Runs the frames; returns the exit status.
int run_frames(CliStreams& io, RenderCommandOptions& options, const FrameRunOptions& run);

// Frames of `tessaline render` and `tessaline sequence`: which frames, the file each one goes
// to, and the keyed parameter values at each.
//
// A sequence is frames 0 .. L-1, L its length (--length; by default the last rendered frame + 1).
// A run renders a range of it: `--frames N` is 0 .. N-1, `--frames A-B` is A .. B (inclusive);
// `render --frame N` is the one frame N. Keys ("Label@FRAME=value") must lie inside the sequence
// and a parameter takes one key per frame, so that any split of a range across runs gives the
// frames one run gives: every frame's values depend only on its number and the keys.
//
// An output pattern takes the frame number through exactly one %d or %0Nd (N 1..9); "%%" is a
// literal '%'. The number may stand in a folder name as well as in the file name ("out/%04d/
// f.png"). The pattern is only ever used as a path: no other conversion is accepted, and the
// text is never handed to printf or a shell.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/io/interpolate.h"
#include "host/io/status.h"
#include "host/render_session.h"

// The most frames a sequence may have.
constexpr int32_t kMostFrames = 100000;

struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;  // inclusive
    int32_t count() const { return last - first + 1; }
};

// "N" (frames 0 .. N-1, N 1..kMostFrames) or "A-B" (A <= B < kMostFrames); `what` names the
// option in messages.
host_io::Result<FrameRange> parse_frame_range(const std::string& text,
                                              const std::string& what = "--frames");

// The frame-number conversion of an output name: text before, width (0: none), text after.
struct FramePattern {
    std::string before, after;
    int width = 0;
};
host_io::Result<FramePattern> parse_frame_pattern(const std::string& text);
std::string frame_path(const FramePattern& pattern, int32_t frame);

// Makes the folder of `file` (and its parents) when it does not exist yet; `what` names the
// option in messages.
host_io::Status make_folder_of(const std::string& file, const std::string& what = "-o");

// The keys of each keyed parameter, read and checked against the session's parameters, the
// sequence's `length` (a key at a frame >= length is refused) and each other (two keys of one
// parameter on one frame are refused).
class FrameKeys {
  public:
    host_io::Status read(RenderSession& session, const std::vector<std::string>& arguments,
                         int32_t length);
    // Sets every keyed parameter of `session` to its value at `frame`.
    host_io::Status apply(RenderSession& session, int32_t frame) const;

  private:
    std::map<PF_ParamIndex, std::vector<host_io::ParamKey>> keys_;
};

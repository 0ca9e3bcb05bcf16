// Progress of a run of frames on stderr. On a terminal, one bar redrawn after every frame:
//   [##########          ] frame 41  12/24  3.1 fps  ETA 0:04
// Elsewhere (a log file, a farm's job output), one line per frame, at most one a second:
//   tessaline: frame 41 (12/24), 3.1 fps, ETA 4 s
// A frame that renders for longer than a second also shows how far it has got (the module's
// progress: the share of the engine's tiles drawn), on a terminal as the bar of the frame,
//   [#############                 ] frame 41  drawing 45%
// elsewhere as a line at most once a second:
//   tessaline: frame 41: 45% drawn
// Off with --quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

class Progress {
  public:
    enum class Mode { off, bar, lines };
    // `total` frames to render in this run; `frames`: whether each frame written is shown (a
    // sequence), else only the progress within a long frame.
    Progress(std::ostream& err, Mode mode, int32_t total, bool frames = true);

    // After frame `frame` was written (`done` frames of this run so far).
    void frame_done(int32_t frame, int32_t done);
    // Before frame `frame` is rendered.
    void frame_started(int32_t frame);
    // While it renders (from the module's threads, one call at a time): `count` of `total`
    // units drawn. Nothing is shown before the frame has rendered for `long_frame`.
    void frame_progress(int32_t count, int32_t total);
    void set_long_frame(std::chrono::milliseconds long_frame) { long_frame_ = long_frame; }
    // Ends the bar's line (before a message or at the end).
    void finish();
    // Set while a bar's line is open (the stop-signal handler reads it).
    const volatile int* line_open() const { return &line_open_; }

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    void draw_bar(const char* text);

    Mode mode_;
    int32_t total_;
    bool frames_;
    Clock::time_point start_;
    Clock::time_point last_line_;
    volatile int line_open_ = 0;
    size_t bar_width_ = 0;  // of the bar's text last drawn, cleared by a shorter one
    int32_t frame_ = 0;     // the frame rendering
    Clock::time_point frame_start_;
    Clock::time_point last_frame_line_;
    int last_percent_ = -1;
    std::chrono::milliseconds long_frame_{1000};
};

// The mode for stderr: off when `quiet`, a bar when stderr is a terminal, lines otherwise.
Progress::Mode progress_mode(bool quiet, bool err_is_terminal);

// Progress of a run of frames on stderr. On a terminal, one bar redrawn after every frame:
//   [##########          ] frame 41  12/24  3.1 fps  ETA 0:04
// Elsewhere (a log file, a farm's job output), one line per frame, at most one a second:
//   tessaline: frame 41 (12/24), 3.1 fps, ETA 4 s
// Off with --quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

class Progress {
  public:
    enum class Mode { off, bar, lines };
    // `total` frames to render in this run.
    Progress(std::ostream& err, Mode mode, int32_t total);

    // After frame `frame` was written (`done` frames of this run so far).
    void frame_done(int32_t frame, int32_t done);
    // Ends the bar's line (before a message or at the end).
    void finish();
    // Set while a bar's line is open (the stop-signal handler reads it).
    const volatile int* line_open() const { return &line_open_; }

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    Mode mode_;
    int32_t total_;
    Clock::time_point start_;
    Clock::time_point last_line_;
    volatile int line_open_ = 0;
};

// The mode for stderr: off when `quiet`, a bar when stderr is a terminal, lines otherwise.
Progress::Mode progress_mode(bool quiet, bool err_is_terminal);

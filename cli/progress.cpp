/*
 * Reports the progress of a run on a stream, as a bar redrawn in place or as lines limited in
 * rate. frame_started resets the clock and percentage of one frame, frame_progress reports inside
 * a frame that runs long, and frame_done reports the position in the run, its speed and the time
 * left. Both kinds of bar go through draw_bar, which marks the line as open until finish ends it.
 */
#include "cli/progress.h"

#include <cstdio>
#include <string>

// The total is raised to at least 1 because frame_done divides by it.
Progress::Progress(std::ostream& err, Mode mode, int32_t total, bool frames)
    : err_(err), mode_(mode), total_(total < 1 ? 1 : total), frames_(frames),
      start_(Clock::now()), last_line_(start_), frame_start_(start_), last_frame_line_(start_) {}

void Progress::draw_bar(const char* text) {
    std::string line = text;  // "\r..." padded over what the last bar left
    const size_t width = line.size();
    if (width < bar_width_) line.append(bar_width_ - width, ' ');
    // The width is kept without the padding: the spaces have already blanked the rest, so the next
    // bar only has to cover this text.
    bar_width_ = width;
    err_ << line << std::flush;
    line_open_ = 1;
}

void Progress::frame_started(int32_t frame) {
    frame_ = frame;
    frame_start_ = Clock::now();
    last_frame_line_ = frame_start_;
    // No real percentage equals -1, so the first report of a frame is shown even at 0%.
    last_percent_ = -1;
}

void Progress::frame_progress(int32_t count, int32_t total) {
    if (mode_ == Mode::off || total <= 0 || count < 0) return;
    const Clock::time_point now = Clock::now();
    if (now - frame_start_ < long_frame_) return;
    // The count is capped at the total, and the product is 64-bit so that large counts cannot
    // overflow. 3 of 8 gives 37.
    const int percent = static_cast<int>(int64_t{count < total ? count : total} * 100 / total);
    char text[160];
    if (mode_ == Mode::bar) {
        if (percent == last_percent_) return;
        last_percent_ = percent;
        constexpr int kBarWidth = 30;
        const int filled = percent * kBarWidth / 100;
        std::snprintf(text, sizeof text, "\r[%s%s] frame %d  drawing %d%% ",
                      std::string(static_cast<size_t>(filled), '#').c_str(),
                      std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), frame_,
                      percent);
        draw_bar(text);
        return;
    }
    // The first line of a frame skips this wait; later ones come at least a second apart.
    if (last_percent_ >= 0 && now - last_frame_line_ < std::chrono::seconds(1)) return;
    last_percent_ = percent;
    last_frame_line_ = now;
    std::snprintf(text, sizeof text, "tessaline: frame %d: %d%% drawn\n", frame_, percent);
    err_ << text << std::flush;
}

void Progress::frame_done(int32_t frame, int32_t done) {
    if (mode_ == Mode::off || !frames_) return;
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? done / seconds : 0;
    // Rounded to the nearest second: 12 frames left at 3.1 fps is 3.87, shown as 4. With no
    // measurable speed it is 0.
    const int64_t eta = fps > 0 ? static_cast<int64_t>((total_ - done) / fps + 0.5) : 0;
    char text[160];
    if (mode_ == Mode::bar) {
        constexpr int kBarWidth = 30;
        const int filled = static_cast<int>(int64_t{done} * kBarWidth / total_);
        std::snprintf(text, sizeof text, "\r[%s%s] frame %d  %d/%d  %.1f fps  ETA %lld:%02lld ",
                      std::string(static_cast<size_t>(filled), '#').c_str(),
                      std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), frame,
                      done, total_, fps, static_cast<long long>(eta / 60),
                      static_cast<long long>(eta % 60));
        draw_bar(text);
        return;
    }
    // A frame that finishes too soon after the last line is dropped from the output, not shown
    // later.
    if (now - last_line_ < std::chrono::seconds(1)) return;
    last_line_ = now;
    std::snprintf(text, sizeof text, "tessaline: frame %d (%d/%d), %.1f fps, ETA %lld s\n", frame,
                  done, total_, fps, static_cast<long long>(eta));
    err_ << text << std::flush;
}

void Progress::finish() {
    // Does nothing when no bar is open, so repeated calls add no blank lines.
    if (line_open_) err_ << "\n" << std::flush;
    line_open_ = 0;
    bar_width_ = 0;
}

Progress::Mode progress_mode(bool quiet, bool err_is_terminal) {
    if (quiet) return Progress::Mode::off;
    return err_is_terminal ? Progress::Mode::bar : Progress::Mode::lines;
}

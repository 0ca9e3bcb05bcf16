// The frames of a sequence written on threads of their own while the caller renders the next
// ones. Frames are handed over in order, each with its file name; up to `threads` of them are
// encoded and written at once, each under a temporary name beside its own (write_png_temporary),
// and renamed to that name in frame order, only once every earlier frame has been: after the
// first failure in frame order no later frame is renamed and their temporary files are removed.
// The folder thus ends as writing the frames one after another, stopping at the first that
// fails, would leave it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/io/image.h"
#include "host/io/png_io.h"
#include "host/io/status.h"

namespace host_io {

class FrameWriter {
  public:
    struct Options {
        int threads = 1;       // frames encoded at once (at least 1)
        int most_waiting = 2;  // frames handed over and not yet renamed, at most
        PngWriteOptions png;   // how every frame is encoded
        // Called after each rename with the number of frames written so far, one call at a
        // time, on whichever thread renamed the frame.
        std::function<void(int32_t written)> on_written;
    };

    explicit FrameWriter(const Options& options);
    ~FrameWriter();  // finish(), its status dropped
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Hands over the next frame. Waits while `most_waiting` frames are in hand. False, and the
    // frame not taken, once a frame has failed (finish() says which) or after finish().
    bool add(std::string path, Image image);

    // Waits until every frame handed over is renamed or dropped and the threads have ended.
    // Success, or the failure of the first frame (in order) that failed.
    Status finish();

  private:
    struct Job {
        std::string path;
        Image image;
        bool taken = false;  // a worker is writing it
        bool done = false;   // written under `temporary`, or failed (`status`)
        std::string temporary;
        Status status;
    };

    void work();
    void write(Job& job);  // unlocked: the encode and the temporary file
    void commit_ready(std::unique_lock<std::mutex>& lock);

    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;   // a job to take, or the end
    std::condition_variable space_;  // a job renamed or dropped
    std::deque<Job> jobs_;           // handed over and not yet renamed, in frame order
    Status failure_;                 // the first failure in frame order
    int32_t written_ = 0;
    bool ending_ = false;
    bool finished_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace host_io

// The frames of a sequence written on threads of their own while the caller renders the next
// ones. Frames are handed over in order, each with its file name; up to `threads` of them are
// encoded and written at once (write_image, so every output kind and the signal cleanup of
// temporary files hold), and each is synced and renamed into place only after every earlier
// frame has been: after the first failure in frame order no later frame is renamed and their
// temporary files are removed. The folder thus ends as writing the frames one after another,
// stopping at the first that fails, would leave it. Frames for standard output ("-") are
// written one at a time, in frame order, so that the stream holds each whole.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/io/image.h"
#include "host/io/image_file.h"
#include "host/io/status.h"

namespace host_io {

class FrameWriter {
  public:
    struct Options {
        int threads = 1;       // frames encoded at once (at least 1)
        int most_waiting = 2;  // frames handed over and not yet in place, at most
        PngWriteOptions png;   // how PNG frames are compressed
    };

    // A frame in place: its number, its file and the milliseconds its encode and write took
    // (waiting for the frames before it not counted).
    struct Written {
        int32_t frame;
        std::string path;
        double write_ms;
    };

    explicit FrameWriter(const Options& options);
    ~FrameWriter();  // finish(), its status dropped
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Hands over the next frame. Waits while `most_waiting` frames are in hand. False, and the
    // frame not taken, once a frame has failed (finish() says which) or after finish().
    bool add(int32_t frame, std::string path, Image image);

    // The frames put in place since the last call, in frame order.
    std::vector<Written> take_written();

    // Waits until every frame handed over is in place or dropped and the threads have ended.
    // Success, or the failure of the first frame (in order) that failed.
    Status finish();

  private:
    struct Job {
        int32_t frame = 0;
        std::string path;
        Image image;
        bool taken = false;  // a thread is writing it
        bool done = false;   // in place, or failed (`status`)
        Status status;
        double write_ms = 0;
    };

    void work();
    void write(Job& job);  // unlocked but for the wait for its turn
    void retire_done();    // with the lock held

    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;   // a job to take, or the end
    std::condition_variable moved_;  // a job retired: space for add, a turn for a writer
    std::deque<Job> jobs_;           // handed over and not yet retired, in frame order
    std::vector<Written> written_;
    Status failure_;  // the first failure in frame order
    bool ending_ = false;
    bool finished_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace host_io

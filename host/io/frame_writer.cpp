#include "host/io/frame_writer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "host/io/output_file.h"

namespace host_io {

namespace {

double ms_between(std::chrono::steady_clock::time_point a,
                  std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

FrameWriter::FrameWriter(const Options& options) : options_(options) {
    options_.threads = std::max(1, options_.threads);
    options_.most_waiting = std::max(options_.threads, options_.most_waiting);
    for (int t = 0; t < options_.threads; ++t) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (...) {
            break;  // fewer threads; with none, add() writes each frame itself
        }
    }
}

FrameWriter::~FrameWriter() {
    finish();
}

bool FrameWriter::add(int32_t frame, std::string path, Image image) {
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] {
        return !failure_.ok() || ending_ || static_cast<int>(jobs_.size()) < options_.most_waiting;
    });
    if (!failure_.ok() || ending_) return false;
    jobs_.emplace_back();
    Job& job = jobs_.back();
    job.frame = frame;
    job.path = std::move(path);
    job.image = std::move(image);
    if (workers_.empty()) {
        job.taken = true;
        lock.unlock();
        write(job);
        lock.lock();
        job.done = true;
        retire_done();
        return failure_.ok();
    }
    wake_.notify_one();
    return true;
}

std::vector<FrameWriter::Written> FrameWriter::take_written() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Written> taken;
    taken.swap(written_);
    return taken;
}

Status FrameWriter::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!finished_) {
        moved_.wait(lock, [&] { return jobs_.empty(); });
        ending_ = true;
        finished_ = true;
        wake_.notify_all();
        moved_.notify_all();
        lock.unlock();
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
        lock.lock();
    }
    return failure_;
}

void FrameWriter::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        wake_.wait(lock, [&] {
            for (Job& j : jobs_) {
                if (!j.taken) {
                    job = &j;
                    return true;
                }
            }
            return ending_;
        });
        if (!job) return;
        job->taken = true;
        if (failure_.ok()) {
            lock.unlock();
            write(*job);
            lock.lock();
        }
        job->done = true;
        retire_done();
    }
}

// The file is written under its temporary name at once; the sync and the rename wait until
// this job is the oldest in hand (every earlier frame in place), or end the write when an
// earlier frame failed. A frame for standard output waits for that turn before it is written.
void FrameWriter::write(Job& job) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point turn_asked = start, turn_given = start;
    // Waits until every earlier frame is in place; a failure once one of them has failed.
    auto take_turn = [&]() {
        turn_asked = Clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [&] { return !failure_.ok() || &jobs_.front() == &job; });
        turn_given = Clock::now();
        if (!failure_.ok()) return Status::failure("an earlier frame was not written");
        return Status::success();
    };
    ImageWriteOptions o;
    o.png = options_.png;
    // Bytes sent to standard output cannot be held back until the frames before have gone:
    // frames written there take their turn first and are written whole, one after another.
    if (is_standard_stream(job.path)) {
        job.status = take_turn();
    } else {
        o.before_commit = take_turn;
    }
    if (job.status.ok()) job.status = write_image(job.path, job.image, o);
    const Clock::time_point end = Clock::now();
    job.write_ms = ms_between(start, turn_asked) + ms_between(turn_given, end);
    job.image = Image{};  // the pixels are no longer needed
}

// Retires the finished jobs at the front, in order: the first failure is kept, frames in
// place are listed.
void FrameWriter::retire_done() {
    bool moved = false;
    while (!jobs_.empty() && jobs_.front().done) {
        Job& job = jobs_.front();
        if (failure_.ok()) {
            if (job.status.ok()) {
                written_.push_back(Written{job.frame, job.path, job.write_ms});
            } else {
                failure_ = job.status;
            }
        }
        jobs_.pop_front();
        moved = true;
    }
    if (moved) moved_.notify_all();
}

}  // namespace host_io

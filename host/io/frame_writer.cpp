#include "host/io/frame_writer.h"

#include <algorithm>
#include <utility>

namespace host_io {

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

bool FrameWriter::add(std::string path, Image image) {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [&] {
        return !failure_.ok() || ending_ || static_cast<int>(jobs_.size()) < options_.most_waiting;
    });
    if (!failure_.ok() || ending_) return false;
    jobs_.emplace_back();
    Job& job = jobs_.back();
    job.path = std::move(path);
    job.image = std::move(image);
    if (workers_.empty()) {
        job.taken = true;
        lock.unlock();
        write(job);
        lock.lock();
        job.done = true;
        commit_ready(lock);
        return failure_.ok();
    }
    wake_.notify_one();
    return true;
}

Status FrameWriter::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!finished_) {
        space_.wait(lock, [&] { return jobs_.empty(); });
        ending_ = true;
        finished_ = true;
        wake_.notify_all();
        space_.notify_all();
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
            if (ending_) return true;
            for (Job& j : jobs_) {
                if (!j.taken) {
                    job = &j;
                    return true;
                }
            }
            return false;
        });
        if (!job) return;  // ending, nothing left to take
        job->taken = true;
        if (failure_.ok()) {
            lock.unlock();
            write(*job);
            lock.lock();
        }
        job->done = true;
        commit_ready(lock);
    }
}

void FrameWriter::write(Job& job) {
    Result<std::string> written = write_png_temporary(job.path, job.image, options_.png);
    job.image = Image{};  // the pixels are no longer needed
    if (written.ok()) {
        job.temporary = std::move(written.value);
    } else {
        job.status = written;
    }
}

// Renames (or drops) the finished frames at the front, in order.
void FrameWriter::commit_ready(std::unique_lock<std::mutex>&) {
    bool moved = false;
    while (!jobs_.empty() && jobs_.front().done) {
        Job& job = jobs_.front();
        if (failure_.ok() && !job.status.ok()) failure_ = job.status;
        if (failure_.ok() && !job.temporary.empty()) {
            Status renamed = commit_png(job.temporary, job.path);
            if (renamed.ok()) {
                ++written_;
                if (options_.on_written) options_.on_written(written_);
            } else {
                failure_ = renamed;
            }
        } else if (!job.temporary.empty()) {
            discard_png(job.temporary);
        }
        jobs_.pop_front();
        moved = true;
    }
    if (moved) space_.notify_all();
}

}  // namespace host_io

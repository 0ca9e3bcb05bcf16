// The engine's own worker threads (private to the engine).
//
// run_tasks(n, fn) calls fn(task, worker) once for every task in 0..n-1, spread over the
// workers and the calling thread, and returns when all are done. Which worker runs a task is
// not fixed, so a task must write only what belongs to it; that is what keeps the image
// identical whatever the thread count.
//
// A WorkSession (one per render) fixes the thread count for the render; its runs start the
// workers they need (never more than a run has tasks). Workers stay parked between renders,
// so a render does not pay for starting and scheduling new threads. They end when
// stop_workers() is called (the modules call it at global setdown, before a host unloads
// them) or on their own after two seconds without a run. Nothing is ever joined while the
// library is being unloaded (on Windows that join would run under the loader lock and hang);
// while workers exist the pool holds a reference to the library, so an unload without
// stop_workers() leaves their code in place.
#pragma once

#include <functional>

namespace vitrelle {

// Workers a run uses (the calling thread included); 0 or less: the machine's cores. Takes
// effect at the next session.
void set_thread_count(int threads) noexcept;
// Inside a session: its thread count; outside: what the next session will use.
int thread_count() noexcept;

class WorkSession {
  public:
    WorkSession() noexcept;
    ~WorkSession();
    WorkSession(const WorkSession&) = delete;
    WorkSession& operator=(const WorkSession&) = delete;
};

// worker is in 0..min(thread_count(), task_count)-1 and identifies per-worker scratch. Tasks
// must not throw.
void run_tasks(int task_count, const std::function<void(int task, int worker)>& fn) noexcept;

// Ends the parked workers and joins them, then drops the library reference they held; called
// during a render, the render's thread does this when the render ends.
void stop_workers() noexcept;

// Engine threads alive now besides the callers'.
int live_workers() noexcept;

}  // namespace vitrelle

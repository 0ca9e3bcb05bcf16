// The engine's own worker threads (private to the engine).
//
// One process-wide pool. run_tasks(n, fn) calls fn(task, worker) once for every task in
// 0..n-1, spread over the pool's workers and the calling thread, and returns when all are done.
// Which worker runs a task is not fixed, so a task must write only what belongs to it; that is
// what keeps the image identical whatever the thread count.
#pragma once

#include <functional>

namespace vitrelle {

// Workers a run uses (the calling thread included); 0 or less: the machine's cores.
void set_thread_count(int threads) noexcept;
int thread_count() noexcept;

// worker is in 0..thread_count()-1 and identifies per-worker scratch. Tasks must not throw.
void run_tasks(int task_count, const std::function<void(int task, int worker)>& fn) noexcept;

}  // namespace vitrelle

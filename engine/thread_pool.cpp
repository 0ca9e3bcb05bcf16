// A small fixed pool: workers sleep on a condition variable between runs and claim tasks from
// an atomic counter during one. The pool is resized lazily, at the start of the next run.
#include "engine/thread_pool_p.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vitrelle {
namespace {

int machine_cores() noexcept {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> workers;  // workers beyond the calling thread
    const std::function<void(int, int)>* job = nullptr;
    int task_count = 0;
    std::atomic<int> next_task{0};
    int busy = 0;                   // workers still inside the current run
    unsigned long long run_id = 0;  // bumped for every run; workers wait for a new one
    bool stopping = false;
    int wanted = 0;  // requested thread count, 0 = machine cores

    ~Pool() { stop_workers(); }

    void stop_workers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
        workers.clear();
        stopping = false;
    }

    void claim_tasks(int worker) {
        for (;;) {
            int task = next_task.fetch_add(1, std::memory_order_relaxed);
            if (task >= task_count) return;
            (*job)(task, worker);
        }
    }

    // `seen` starts at the run number current when the worker was made: only later runs are
    // its to join (a worker made after earlier runs must not take one of them for new).
    void worker_main(int worker, unsigned long long seen) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || run_id != seen; });
                if (stopping) return;
                seen = run_id;
            }
            claim_tasks(worker);
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (--busy == 0) done.notify_one();
            }
        }
    }

    int effective() const { return wanted > 0 ? std::min(wanted, 256) : machine_cores(); }

    // Makes the pool hold effective() - 1 workers. Falls back to fewer if a thread cannot start.
    void resize() {
        int target = effective() - 1;
        if (static_cast<int>(workers.size()) == target) return;
        stop_workers();
        for (int i = 0; i < target; ++i) {
            try {
                const unsigned long long current = run_id;  // stable: no run is going on
                workers.emplace_back([this, i, current] { worker_main(i + 1, current); });
            } catch (...) {
                break;
            }
        }
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

std::mutex g_run_mutex;  // one run at a time

}  // namespace

void set_thread_count(int threads) noexcept {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    pool().wanted = threads > 0 ? threads : 0;
}

int thread_count() noexcept {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    Pool& p = pool();
    p.resize();
    return static_cast<int>(p.workers.size()) + 1;
}

void run_tasks(int task_count, const std::function<void(int, int)>& fn) noexcept {
    if (task_count <= 0) return;
    std::lock_guard<std::mutex> run_lock(g_run_mutex);
    Pool& p = pool();
    p.resize();
    if (p.workers.empty() || task_count == 1) {
        for (int t = 0; t < task_count; ++t)
            fn(t, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.job = &fn;
        p.task_count = task_count;
        p.next_task.store(0, std::memory_order_relaxed);
        p.busy = static_cast<int>(p.workers.size());
        ++p.run_id;
    }
    p.wake.notify_all();
    p.claim_tasks(0);
    std::unique_lock<std::mutex> lock(p.mutex);
    p.done.wait(lock, [&] { return p.busy == 0; });
    p.job = nullptr;
}

}  // namespace vitrelle

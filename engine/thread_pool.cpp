// Workers sleep on a condition variable between the runs of one render and claim tasks from
// an atomic counter during a run; a run ends when its tasks are done, whichever threads did
// them (a worker the system has not scheduled yet is not waited for). The render's session
// joins the workers when it ends.
#include "engine/thread_pool_p.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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
    // The current run, published under `mutex` with a new run_id. Tasks are claimed from
    // `next`: the run's number in the high 32 bits, the next task in the low ones, so that a
    // worker that wakes late claims nothing of a run that has ended or of a later one.
    const std::function<void(int, int)>* job = nullptr;
    int task_count = 0;
    std::atomic<uint64_t> next{0};
    std::atomic<int> remaining{0};  // tasks of the run not finished yet
    unsigned long long run_id = 0;  // bumped for every run; workers wait for a new one
    bool stopping = false;
    std::atomic<int> live{0};

    int wanted = 0;     // requested thread count, 0 = machine cores
    int sessions = 0;   // sessions open (renders are one at a time: 0 or 1)
    int threads = 1;    // the open session's thread count

    void stop_workers() {
        if (workers.empty()) return;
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

    // Runs tasks of run `run` (its low 32 bits) while there are any; the caller waits only
    // for tasks, never for a worker that has not woken yet.
    void claim_tasks(int worker, uint32_t run, const std::function<void(int, int)>* fn,
                     int count) {
        uint64_t v = next.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<uint32_t>(v >> 32) != run) return;
            const int task = static_cast<int>(static_cast<uint32_t>(v));
            if (task >= count) return;
            if (!next.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) continue;
            (*fn)(task, worker);
            if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex);
                done.notify_one();
            }
            v = next.load(std::memory_order_acquire);
        }
    }

    // `seen` starts at the run number current when the worker was made: only later runs are
    // its to join (a worker made after earlier runs must not take one of them for new).
    void worker_main(int worker, unsigned long long seen) {
        for (;;) {
            const std::function<void(int, int)>* fn;
            int count;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || run_id != seen; });
                if (stopping) break;
                seen = run_id;
                fn = job;
                count = task_count;
            }
            // Worker numbers stay below the task count, so that a run of few tasks needs
            // scratch for few workers.
            if (worker < count) claim_tasks(worker, static_cast<uint32_t>(seen), fn, count);
        }
        live.fetch_sub(1, std::memory_order_relaxed);
    }

    int effective() const { return wanted > 0 ? std::min(wanted, 256) : machine_cores(); }

    // At least `target` workers (within the thread count); fewer if a thread cannot start.
    void grow(int target) {
        target = std::min(target, threads - 1);
        while (static_cast<int>(workers.size()) < target) {
            const int i = static_cast<int>(workers.size());
            try {
                const unsigned long long current = run_id;  // stable: no run is going on
                live.fetch_add(1, std::memory_order_relaxed);
                workers.emplace_back([this, i, current] { worker_main(i + 1, current); });
            } catch (...) {
                live.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        }
    }
};

std::mutex g_run_mutex;  // guards the pool's sessions and runs

// Workers are gone whenever no render is going on, so when the library is unloaded (or the
// process ends) the pool holds no thread: it is freed then, without any join or wait. Only
// if that happens while a render is still going on on another thread is the pool left alone
// (its workers may still use it).
struct PoolHolder {
    Pool* p = new Pool;
    ~PoolHolder() {
        if (!g_run_mutex.try_lock()) return;
        const bool idle = p->workers.empty() && p->sessions == 0;
        g_run_mutex.unlock();
        if (idle) delete p;
    }
};

Pool& pool() {
    static PoolHolder holder;
    return *holder.p;
}

}  // namespace

void set_thread_count(int threads) noexcept {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    pool().wanted = threads > 0 ? threads : 0;
}

int thread_count() noexcept {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    Pool& p = pool();
    return p.sessions > 0 ? p.threads : p.effective();
}

int live_workers() noexcept {
    return pool().live.load(std::memory_order_relaxed);
}

WorkSession::WorkSession() noexcept {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    Pool& p = pool();
    if (p.sessions++ == 0) p.threads = p.effective();
}

WorkSession::~WorkSession() {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    Pool& p = pool();
    if (--p.sessions == 0) p.stop_workers();
}

void run_tasks(int task_count, const std::function<void(int, int)>& fn) noexcept {
    if (task_count <= 0) return;
    std::lock_guard<std::mutex> run_lock(g_run_mutex);
    Pool& p = pool();
    const bool own_session = p.sessions == 0;
    if (own_session) p.threads = p.effective();
    if (task_count > 1) p.grow(task_count - 1);
    if (p.workers.empty() || task_count == 1) {
        for (int t = 0; t < task_count; ++t)
            fn(t, 0);
        return;
    }
    uint32_t run;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.job = &fn;
        p.task_count = task_count;
        p.remaining.store(task_count, std::memory_order_relaxed);
        ++p.run_id;
        run = static_cast<uint32_t>(p.run_id);
        p.next.store(static_cast<uint64_t>(run) << 32, std::memory_order_release);
    }
    p.wake.notify_all();
    p.claim_tasks(0, run, &fn, task_count);
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.done.wait(lock, [&] { return p.remaining.load(std::memory_order_acquire) == 0; });
        p.job = nullptr;
    }
    if (own_session) p.stop_workers();
}

}  // namespace vitrelle

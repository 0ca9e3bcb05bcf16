// Workers sleep on a condition variable between runs, and between renders, and claim tasks
// from an atomic counter during a run; a run ends when its tasks are done, whichever threads
// did them (a worker the system has not scheduled yet is not waited for). Workers end when
// stop_workers() is called, or all together once one of them has slept kIdleEnd without a run.
// While any worker exists the pool holds a reference to the engine's own library, so that an
// unload without stop_workers() leaves the code the workers run in mapped; stop_workers()
// releases it after joining them.
#include "engine/thread_pool_p.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vitrelle {
namespace {

// Set on a thread while it runs tasks (the caller of a run, and the workers): a stop asked
// from there (an abort callback, say) cannot wait for the run it is part of.
thread_local bool t_in_run = false;

// Workers asleep this long without a run end, all of them.
constexpr std::chrono::milliseconds kIdleEnd{2000};

// A reference to the library this code is in (null when it is not in one, or it cannot be
// taken): taken before the first worker starts, dropped when the last has been joined.
void* pin_library() noexcept {
#if defined(_WIN32)
    HMODULE h = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&pin_library), &h)) {
        return nullptr;
    }
    return h;
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&pin_library), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
#endif
}

void unpin_library(void* handle) noexcept {
    if (handle == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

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
    bool stopping = false;  // the workers are to end (asked, or idle); set under `mutex`
    std::atomic<int> live{0};
    void* pin = nullptr;    // the library's reference held while workers exist
    // stop_workers() came while a render, or a run, was going on: its end stops the workers.
    std::atomic<bool> stop_after_render{false};

    int wanted = 0;     // requested thread count, 0 = machine cores
    int sessions = 0;   // sessions open (renders are one at a time: 0 or 1)
    int threads = 1;    // the open session's thread count

    // Ends every worker and joins them (instantly when they have ended on their own already).
    // `keep_pin`: a render is about to start workers again.
    void stop_workers(bool keep_pin) {
        if (!workers.empty()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            wake.notify_all();
            for (std::thread& t : workers)
                t.join();
            workers.clear();
        }
        stopping = false;
        if (!keep_pin) {
            unpin_library(pin);
            pin = nullptr;
        }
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
                if (!wake.wait_for(lock, kIdleEnd, [&] { return stopping || run_id != seen; })) {
                    // Idle: all end (a run published later is finished by its caller).
                    stopping = true;
                    wake.notify_all();
                }
                if (stopping) break;
                seen = run_id;
                fn = job;
                count = task_count;
            }
            // Worker numbers stay below the task count, so that a run of few tasks needs
            // scratch for few workers.
            if (worker < count) {
                t_in_run = true;
                claim_tasks(worker, static_cast<uint32_t>(seen), fn, count);
                t_in_run = false;
            }
        }
        live.fetch_sub(1, std::memory_order_relaxed);
    }

    int effective() const { return wanted > 0 ? std::min(wanted, 256) : machine_cores(); }

    // At least `target` workers (within the thread count); fewer if a thread cannot start.
    // Workers that ended idle, or more than this session's count (parked by a render with
    // more threads), are joined first: worker numbers stay below the count.
    void grow(int target) {
        const int most = threads - 1;
        target = std::min(target, most);
        bool ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = stopping;
        }
        if (ended || static_cast<int>(workers.size()) > most) stop_workers(true);
        if (target > static_cast<int>(workers.size()) && pin == nullptr) pin = pin_library();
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

// When the library is unloaded after stop_workers(), or the process ends, the pool is freed
// if it holds no thread, without any join or wait. Workers still there (parked, or in a
// render on another thread) keep it: they may still use it, and nothing waits for them.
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
    if (--p.sessions == 0 && p.stop_after_render.exchange(false)) p.stop_workers(false);
}

void stop_workers() noexcept {
    Pool& p = pool();
    if (t_in_run) {
        p.stop_after_render = true;
        return;
    }
    std::lock_guard<std::mutex> lock(g_run_mutex);
    if (p.sessions > 0) {
        p.stop_after_render = true;  // the render's thread ends them when it is done
        return;
    }
    p.stop_after_render = false;
    p.stop_workers(false);
}

void run_tasks(int task_count, const std::function<void(int, int)>& fn) noexcept {
    if (task_count <= 0) return;
    std::lock_guard<std::mutex> run_lock(g_run_mutex);
    Pool& p = pool();
    if (p.sessions == 0) p.threads = p.effective();
    if (task_count > 1) p.grow(task_count - 1);
    const bool was_in_run = t_in_run;
    t_in_run = true;
    if (p.workers.empty() || task_count == 1) {
        for (int t = 0; t < task_count; ++t)
            fn(t, 0);
    } else {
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
        std::unique_lock<std::mutex> lock(p.mutex);
        p.done.wait(lock, [&] { return p.remaining.load(std::memory_order_acquire) == 0; });
        p.job = nullptr;
    }
    t_in_run = was_in_run;
    // A stop asked during a run outside any render takes effect now.
    if (p.sessions == 0 && p.stop_after_render.exchange(false)) p.stop_workers(false);
}

}  // namespace vitrelle

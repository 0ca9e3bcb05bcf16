// Builder throughput in triangles per second: a large curl chain, a large fern and one frond
// step (base triangle + frond) of the Basement walk. Each iteration builds into a fresh store
// and destroys it, so the store's appends and frees are part of the figure.
#include <benchmark/benchmark.h>

#include "mesh/triangle_store.h"
#include "pattern/curls.h"
#include "pattern/fronds.h"
#include "pattern/random.h"

namespace {

template <typename Build>
void run_builder(benchmark::State& state, Build build) {
    set_triangle_budget(0);
    int64_t triangles = 0;
    for (auto _ : state) {
        TriangleList list;
        g_triangle_count = 0;
        create_triangle_list(list);
        random_seed(0);
        build(list);
        triangles += list.stored;
        benchmark::DoNotOptimize(list.last);
        destroy_triangle_list(list);
    }
    state.SetItemsProcessed(triangles);
    state.counters["triangles"] =
        benchmark::Counter(static_cast<double>(triangles) / state.iterations());
}

// "Zavitok 01" at 1920 wide ("Length" 50, "Width" 50, "Turn" 180) with many curls: N Iterations
// chain steps from N Triangles steps, growing 15 % per curl.
void BM_CurlChain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    run_builder(state, [&](TriangleList& list) {
        build_curl_chain(
            list, CurlChainShape{count, 1.5707964f, 3.1415927f, 480.0f, 1.92f, false, n}, 0, 0, 0);
    });
}
BENCHMARK(BM_CurlChain)->Args({3, 25})->Args({30, 100})->Unit(benchmark::kMillisecond);

// "Felices 02" at 1920 wide with "Length" 100 (R = 1920), "N Triangles" 500 (n = 250),
// "N Triangles1" 500, the default turns (t0 = -3.6).
void BM_Fern(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int nt = static_cast<int>(state.range(1));
    run_builder(state, [&](TriangleList& list) {
        build_fern(list,
                   FernShape{kFernStemFollowing, 1.5707964f, 1.5707964f, 1920.0f, 1.92f, n, nt,
                             0.5f, -3.6f, 0.5f},
                   0, 0, 0);
    });
}
BENCHMARK(BM_Fern)->Args({12, 25})->Args({250, 500})->Unit(benchmark::kMillisecond);

// One Basement seed step: base triangle and frond with "Max Triangles" v, "Max Iterations" w.
void BM_FrondStep(benchmark::State& state) {
    const int v = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1));
    run_builder(state, [&](TriangleList& list) {
        build_frond_base(list, 0, 0, 12, 0, 0, -1, 6);
        grow_frond(list, FrondSettings{3, v, w, 0.25f, 0.5f, 0.05f, 0.05f},
                   FrondFan{1, 0, 0, 0, 0, 0, -1, 0.3f, 15});
    });
}
BENCHMARK(BM_FrondStep)->Args({3, 3})->Args({10, 3})->Args({10, 4})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

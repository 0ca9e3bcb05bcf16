// The whole frost mesh build of the two growth plug-ins at 1920 x 1080: from the parameter
// array (the plug-in's own defaults, with a few values changed) through g_point_interval, the
// seed contour and the walk to the flattened point and triangle arrays, with the same calls the
// render drivers make (drivers/growth_mesh.h). Reported: milliseconds per mesh, triangles per
// mesh and triangles per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drivers/growth_mesh.h"
#include "drivers/mesh_buffers.h"
#include "drivers/render_growth.h"
#include "growth/elements.h"
#include "growth/seed_choice.h"
#include "mesh/render_abort.h"
#include "params/basement_params.h"
#include "params/fixed_point.h"
#include "params/up_params.h"
#include "shell/params_setup.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

char* copy_label(char* dst, const char* src) {
    return std::strcpy(dst, src);
}

// A plug-in's parameters at their defaults, as the host would hand them to a render: index 0
// is the input layer, index i the i-th definition of the list.
struct ParamArray {
    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;

    template <size_t N>
    explicit ParamArray(const std::array<ParamEntry, N>& list) : defs(N + 1) {
        for (size_t i = 0; i < N; ++i)
            fill_param_def(list[i], defs[i + 1], copy_label);
        for (PF_ParamDef& d : defs)
            pointers.push_back(&d);
    }
    PF_ParamDef** params() { return pointers.data(); }
};

// Integer sliders take a whole number, fixed sliders a decimal.
struct Change {
    PF_ParamIndex index;
    double value;
};

void apply(ParamArray& a, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        PF_ParamDef& d = a.defs[c.index];
        if (d.param_type == PF_Param_FIX_SLIDER) {
            d.u.fd.value = to_fixed(c.value);
        } else {
            d.u.sd.value = static_cast<int32_t>(c.value);
        }
    }
}

// Whether a parameter set is expected to fit the store's budget or to exhaust it.
enum class Expect { kMesh, kExhaustion };

// One mesh per iteration, released again. For an exhausting set the figure is the time to reach
// PF_Err_OUT_OF_MEMORY (store refused a triangle, everything destroyed) and the triangles kept
// until then.
enum class GrowthPlugin { kBasement, kUp };

// One mesh build of `plugin` from its settings, as its render driver reads and builds them.
PF_Err build_mesh(GrowthPlugin plugin, ParamArray& params, TriangleList& list, SceneMesh& mesh,
                  const MeshBuildOptions& options = {}) {
    PF_InData in_data{};
    in_data.width = kWidth;
    in_data.height = kHeight;
    if (plugin == GrowthPlugin::kBasement) {
        const BasementSettings s =
            read_basement_settings(&in_data, params.params(), kWidth, kHeight);
        BasementWalkRules rules(s.frond);
        return build_growth_mesh(s.growth, rules, nullptr, kWidth, kHeight, list, mesh, options);
    }
    const UpSettings s = read_up_settings(&in_data, params.params(), kWidth, kHeight);
    UpWalkRules rules(s.elements);
    return build_growth_mesh(s.growth, rules, nullptr, kWidth, kHeight, list, mesh);
}

void run_mesh_build(benchmark::State& state, GrowthPlugin plugin, ParamArray& params,
                    Expect expect = Expect::kMesh, const MeshBuildOptions& options = {}) {
    int64_t triangles = 0;
    for (auto _ : state) {
        TriangleList list;
        create_triangle_list(list);
        SceneMesh mesh;
        const PF_Err err = build_mesh(plugin, params, list, mesh, options);
        const bool exhausted = err == PF_Err_OUT_OF_MEMORY && triangle_list_exhausted(list);
        if ((expect == Expect::kMesh && err != PF_Err_NONE) ||
            (expect == Expect::kExhaustion && !exhausted)) {
            release_scene_mesh(mesh);
            destroy_triangle_list(list);
            state.SkipWithError(expect == Expect::kMesh ? "the mesh build failed"
                                                        : "the store was not exhausted");
            return;
        }
        triangles = expect == Expect::kMesh ? mesh.triangle_count : list.stored;
        benchmark::DoNotOptimize(mesh.points);
        release_scene_mesh(mesh);
        destroy_triangle_list(list);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles_per_second"] = benchmark::Counter(
        static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BasementMeshDefaults(benchmark::State& state) {
    ParamArray params(basement_plugin::kParams);
    run_mesh_build(state, GrowthPlugin::kBasement, params);
}

// "Max Iterations" 5, "Max Triangles" 10, "Minimal Interval" 20. One seed step alone grows
// 5 + 70 + 1540 + 49280 + 2365440 frond triangles (fans of trunc(0.5 v) blades, v x 1.5
// per level), so the set cannot fit the default budget (1,864,135 at 1 GiB): measured is the time to
// exhaustion, which is what a render of this set costs before it ends with
// PF_Err_OUT_OF_MEMORY.
void BM_BasementMeshHeavyToExhaustion(benchmark::State& state) {
    ParamArray params(basement_plugin::kParams);
    apply(params, {{BasementParam::kMaxIterations, 5},
                   {BasementParam::kMaxTriangles, 10},
                   {BasementParam::kMinimalInterval, 20}});
    run_mesh_build(state, GrowthPlugin::kBasement, params, Expect::kExhaustion);
}

// The heaviest neighbour of that set that still fits: "Max Iterations" 3 (1615 frond
// triangles per step).
void BM_BasementMeshHeavyIterations3(benchmark::State& state) {
    ParamArray params(basement_plugin::kParams);
    apply(params, {{BasementParam::kMaxIterations, 3},
                   {BasementParam::kMaxTriangles, 10},
                   {BasementParam::kMinimalInterval, 20}});
    run_mesh_build(state, GrowthPlugin::kBasement, params);
}

// "Max Triangles" 10, "Max Iterations" 4, "Mask Kind" Bottom: 18 links of one seed step, each
// a frond of 50,895 triangles and its base triangle (916,128 in all). Argument 0: the threads
// (0: one per core); argument 1: 1 when the flattened arrays are kept from one build to the
// next, as the render drivers keep them between the frames of a sequence.
// Argument 2: 1 when a host's abort callback is installed (one that never says stop), as in a
// render through a host that has one: the cost of asking it.
void BM_BasementMeshHeavyBottom(benchmark::State& state) {
    static int asked = 0;
    if (state.range(2)) set_render_abort([](void*) { return ++asked < 0 ? 1 : 0; }, nullptr);
    ParamArray params(basement_plugin::kParams);
    apply(params, {{BasementParam::kMaxTriangles, 10},
                   {BasementParam::kMaxIterations, 4},
                   {BasementParam::kMaskKind, kMaskBottom}});
    MeshBuffers buffers;
    MeshBuildOptions options;
    options.threads = static_cast<int>(state.range(0));
    options.buffers = state.range(1) ? &buffers : nullptr;
    run_mesh_build(state, GrowthPlugin::kBasement, params, Expect::kMesh, options);
    set_render_abort(nullptr, nullptr);
}

void BM_UpMeshDefaults(benchmark::State& state) {
    ParamArray params(up_plugin::kParams);
    run_mesh_build(state, GrowthPlugin::kUp, params);
}

// "Max Iterations" 100, "Max Triangles" 1000, "Minimal Interval" 1: chains of up to 100 curls
// and ferns of 1000 stem steps at every 1.92 px; ends at the store's budget.
void BM_UpMeshHeavyToExhaustion(benchmark::State& state) {
    ParamArray params(up_plugin::kParams);
    apply(params, {{UpParam::kMaxIterations, 100},
                   {UpParam::kMaxTriangles, 1000},
                   {UpParam::kMinimalInterval, 1}});
    run_mesh_build(state, GrowthPlugin::kUp, params, Expect::kExhaustion);
}

}  // namespace

BENCHMARK(BM_BasementMeshDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasementMeshHeavyToExhaustion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasementMeshHeavyIterations3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasementMeshHeavyBottom)
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}})
    ->ArgNames({"threads", "kept", "asked"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UpMeshDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpMeshHeavyToExhaustion)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

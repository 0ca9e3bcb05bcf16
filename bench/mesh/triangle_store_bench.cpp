// Triangle store throughput: add_triangle for every triangle of a mesh of tiny slivers, then
// flatten_triangles, destroy_triangle_list and the release of the arrays, against two baselines
// that do the same job with a std::vector:
//   vector_same_vertices: each triangle's vertices made by the same normal rule
//     (set_vertex_normals), push_back into a std::vector<StoredTriangle> (no reserve: a builder
//     does not know its count), then copied out into page-memory point and triangle arrays in
//     the engine's format;
//   vector_positions_only: the same, but the vertices carry positions only (no normal rule), to
//     show what the normal rule itself costs.
// The closing table gives the store's triangles per second as a multiple of each baseline's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/page_memory.h"
#include "mesh/triangle_store.h"

namespace {

// Nine floats per triangle: slivers about a pixel long, laid on a grid, with some depth.
const std::vector<float>& mesh(int n) {
    static std::map<int, std::vector<float>> cache;
    std::vector<float>& m = cache[n];
    if (m.empty()) {
        m.resize(size_t(n) * 9);
        for (int i = 0; i < n; ++i) {
            const float x = float(i % 1500) * 0.75f - 560.0f;
            const float y = float(i / 1500 % 1000) * 0.75f - 375.0f;
            const float z = float(i % 7) * 0.125f;
            float* t = &m[size_t(i) * 9];
            t[0] = x, t[1] = y, t[2] = z;
            t[3] = x + 1.1f, t[4] = y + 0.1f, t[5] = z + 0.05f;
            t[6] = x + 0.2f, t[7] = y + 0.9f, t[8] = z - 0.05f;
        }
    }
    return m;
}

// Copies triangles out as flatten_triangles does; false when an array cannot be allocated.
bool copy_out(const std::vector<StoredTriangle>& v, __Point3ds** points,
              __Triangle3ds** triangles) {
    const size_t n = v.size();
    *points = static_cast<__Point3ds*>(page_alloc(n * 3 * sizeof(__Point3ds)));
    *triangles = static_cast<__Triangle3ds*>(page_alloc(n * sizeof(__Triangle3ds)));
    if (!*points || !*triangles) return false;
    static constexpr float kU[3] = {0.5f, 0.01f, 0.98f};
    static constexpr float kV[3] = {0.98f, 0.01f, 0.01f};
    for (size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const StoredVertex& s = v[i].v[k];
            __Point3ds& p = (*points)[3 * i + k];
            p.x = s.x, p.y = s.y, p.z = s.z;
            p.active = 1;
            p.u = kU[k], p.v = kV[k];
            p.has_normal = s.has_normal;
            p.nx = s.nx, p.ny = s.ny, p.nz = s.nz;
        }
        __Triangle3ds& t = (*triangles)[i];
        t.index0 = int(3 * i), t.index1 = int(3 * i + 1), t.index2 = int(3 * i + 2);
        t.attr = 0;
    }
    return true;
}

enum Kind { kStore, kVectorSame, kVectorPositions };
const char* const kNames[] = {"store", "vector_same_vertices", "vector_positions_only"};

void BM_Triangles(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const int n = int(state.range(1));
    const std::vector<float>& m = mesh(n);
    set_triangle_budget(n);
    bool ok = true;
    for (auto _ : state) {
        __Point3ds* points = nullptr;
        __Triangle3ds* triangles = nullptr;
        if (kind == kStore) {
            g_triangle_count = 0;
            TriangleList list;
            create_triangle_list(list);
            for (int i = 0; i < n; ++i) {
                const float* t = &m[size_t(i) * 9];
                add_triangle(list, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
            }
            int point_count = 0, triangle_count = 0;
            ok &= flatten_triangles(list, &point_count, &triangle_count, &points, &triangles);
            ok &= triangle_count == n;
            destroy_triangle_list(list);
        } else {
            std::vector<StoredTriangle> v;
            for (int i = 0; i < n; ++i) {
                const float* t = &m[size_t(i) * 9];
                StoredTriangle s{};
                if (kind == kVectorSame) {
                    set_vertex_normals(s, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
                } else {
                    for (int k = 0; k < 3; ++k) {
                        s.v[k].x = t[3 * k], s.v[k].y = t[3 * k + 1], s.v[k].z = t[3 * k + 2];
                    }
                }
                v.push_back(s);
            }
            ok &= copy_out(v, &points, &triangles);
        }
        benchmark::DoNotOptimize(points);
        page_free(points);
        page_free(triangles);
    }
    set_triangle_budget(0);
    if (!ok) state.SkipWithError("a triangle or an array was refused");
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.SetLabel(std::string(kNames[kind]) + " " + std::to_string(n));
}
BENCHMARK(BM_Triangles)
    ->ArgsProduct({{kStore, kVectorSame, kVectorPositions}, {100000, 1000000, 4000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.report_label] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nstore throughput as a multiple of each baseline's (higher: store faster)\n");
        for (const char* n : {" 100000", " 1000000", " 4000000"}) {
            const auto store = times_.find(std::string("store") + n);
            if (store == times_.end()) continue;
            for (int k = kVectorSame; k <= kVectorPositions; ++k) {
                const auto it = times_.find(std::string(kNames[k]) + n);
                if (it == times_.end()) continue;
                std::printf("  %8s triangles  vs %-22s %.2fx\n", n + 1, kNames[k],
                            it->second / store->second);
            }
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#include "drivers/growth_mesh.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "drivers/mesh_buffers.h"
#include "growth/seed_choice.h"
#include "pattern/random.h"
#include "pattern/seed_contours.h"
#include "platform/page_memory.h"

namespace {

// Below this many triangles per thread another thread costs more than it saves.
constexpr int64_t kTrianglesPerThread = 32768;

int64_t saturating_add(int64_t a, int64_t b) {
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

int64_t saturating_multiply(int64_t a, int64_t b) {
    return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b;
}

// The walk's rules for counting: the same walk constants, elements counted, nothing placed.
class ElementCounter final : public WalkRules {
  public:
    explicit ElementCounter(const WalkRules& rules) : WalkRules(rules.constants) {}
    uint32_t link_seed(int, int) noexcept override { return 0; }
    void place(const WalkStep&, TriangleList&) noexcept override { ++elements; }
    int64_t elements = 0;
};

// One link of a build by links: its run of slots and what building it left.
struct LinkRun {
    int64_t first = 0;       // slot of its first triangle = g_triangle_count before it
    int64_t count = 0;       // its triangles
    uint32_t end_state = 0;  // the generator after its last draw
    bool built = false;      // it stored exactly `count` triangles
};

struct LinkWalk {
    const WalkSettings& walk;
    WalkRules& rules;
    const WalkContour& contour;
    int width, height;
};

// The walk in order into the list, then flattened.
PF_Err build_in_order(const LinkWalk& w, TriangleList& list, SceneMesh& mesh) {
    walk_contour(w.walk, w.rules, w.contour, w.width, w.height, list);
    const bool flattened = !triangle_list_exhausted(list) &&
                           flatten_triangles(list, &mesh.point_count, &mesh.triangle_count,
                                             &mesh.points, &mesh.triangles);
    return flattened ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

// Builds the links claimed from `next` into their runs of the arrays.
void build_claimed_links(const LinkWalk& w, std::vector<LinkRun>& runs, std::atomic<int>& next,
                         __Point3ds* points, __Triangle3ds* triangles) noexcept {
    const int links = static_cast<int>(runs.size());
    TriangleList run;
    for (;;) {
        const int i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= links) return;
        LinkRun& r = runs[i];
        start_flat_run(run, points, triangles, r.first, r.first + r.count);
        g_triangle_count = static_cast<int>(r.first);
        walk_link(w.walk, w.rules, w.contour, i, w.width, w.height, run);
        r.end_state = random_state();
        r.built = !triangle_list_exhausted(run) && run.stored == r.count;
    }
}

// The build by links (see growth_mesh.h). Returns false when it could not take place (no
// memory for its own records); the walk in order is then the way.
bool build_by_links(const LinkWalk& w, int64_t per_element, const MeshBuildOptions& options,
                    TriangleList& list, SceneMesh& mesh, PF_Err& result) noexcept {
    try {
        const int links = walked_links(w.walk, w.contour, w.width);
        std::vector<LinkRun> runs(static_cast<size_t>(links > 0 ? links : 0));

        // The counting walk.
        ElementCounter counter(w.rules);
        TriangleList none;  // never touched by the counter
        int64_t total = 0;
        int busy_links = 0;
        for (int i = 0; i < links; ++i) {
            counter.elements = 0;
            walk_link(w.walk, counter, w.contour, i, w.width, w.height, none);
            runs[i].first = total;
            runs[i].count = saturating_multiply(counter.elements, per_element);
            total = saturating_add(total, runs[i].count);
            if (runs[i].count > 0) ++busy_links;
        }
        if (options.threads_used) *options.threads_used = 1;
        if (total > list.budget) {
            // The walk in order is refused at triangle budget + 1 and stops there.
            list.exhausted = true;
            g_triangle_count = static_cast<int>(list.budget + 1);
            result = PF_Err_OUT_OF_MEMORY;
            return true;
        }
        if (total == 0) {
            // Nothing drawn: the walk in order leaves the generator at the last link's seed.
            g_triangle_count = 0;
            random_seed(links > 0 ? w.rules.link_seed(w.walk.seed, links - 1)
                                  : static_cast<uint32_t>(w.walk.seed + 1212));
            result = PF_Err_NONE;
            return true;
        }

        __Point3ds* points = nullptr;
        __Triangle3ds* triangles = nullptr;
        MeshBuffers* lender = nullptr;
        if (options.buffers && options.buffers->lend(total, points, triangles)) {
            lender = options.buffers;
        } else {
            points = static_cast<__Point3ds*>(
                page_alloc(static_cast<size_t>(total) * 3 * sizeof(__Point3ds)));
            triangles = static_cast<__Triangle3ds*>(
                page_alloc(static_cast<size_t>(total) * sizeof(__Triangle3ds)));
            if (!points || !triangles) {
                page_free(points);
                page_free(triangles);
                result = PF_Err_OUT_OF_MEMORY;
                return true;
            }
        }

        int threads = options.threads > 0 ? options.threads
                                          : static_cast<int>(std::thread::hardware_concurrency());
        threads =
            std::min<int64_t>(threads, (total + kTrianglesPerThread - 1) / kTrianglesPerThread);
        threads = std::max(1, std::min(threads, busy_links));

        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) {
            try {
                workers.emplace_back(
                    [&] { build_claimed_links(w, runs, next, points, triangles); });
            } catch (...) {
                break;  // fewer threads; the links are claimed all the same
            }
        }
        build_claimed_links(w, runs, next, points, triangles);
        for (std::thread& t : workers)
            t.join();
        if (options.threads_used) *options.threads_used = 1 + static_cast<int>(workers.size());

        const bool built =
            std::all_of(runs.begin(), runs.end(), [](const LinkRun& r) { return r.built; });
        if (!built) {
            // A link stored other than it was counted: the count rule does not hold for these
            // rules. Nothing is kept; the walk in order builds the mesh.
            if (lender) {
                lender->give_back();
            } else {
                page_free(points);
                page_free(triangles);
            }
            if (options.threads_used) *options.threads_used = 0;
            return false;
        }
        g_triangle_count = static_cast<int>(total);
        random_seed(runs.back().end_state);
        mesh.triangle_count = static_cast<int>(total);
        mesh.point_count = static_cast<int>(3 * total);
        mesh.points = points;
        mesh.triangles = triangles;
        mesh.lender = lender;
        result = PF_Err_NONE;
        return true;
    } catch (...) {
        if (options.threads_used) *options.threads_used = 0;
        return false;
    }
}

}  // namespace

PF_Err build_growth_mesh(const GrowthSettings& settings, WalkRules& rules,
                         const CustomContour* custom, int width, int height, TriangleList& list,
                         SceneMesh& mesh, const MeshBuildOptions& options) noexcept {
    // Computed once: the fraction as a float, then times W as a float (the walk's interval).
    g_point_interval = settings.minimal_interval;
    g_point_interval = g_point_interval * static_cast<float>(width);
    WalkSettings walk = settings.walk;
    walk.interval = g_point_interval;

    SeedContour seed;
    if (!build_seed_contour(settings.mask_kind, width, height, seed)) return PF_Err_OUT_OF_MEMORY;
    WalkContour contour;
    CustomContour none;
    if (settings.mask_kind == kMaskCustom) {
        contour.custom = custom ? custom : &none;
    } else {
        contour.points = seed.points;
        contour.links = seed.links;
        contour.link_count = seed.link_count;
    }

    const LinkWalk w{walk, rules, contour, width, height};
    if (options.threads_used) *options.threads_used = 0;
    PF_Err err = PF_Err_NONE;
    const int64_t per_element = rules.triangles_per_element();
    if (per_element <= 0 || triangle_list_exhausted(list) ||
        !build_by_links(w, per_element, options, list, mesh, err)) {
        err = build_in_order(w, list, mesh);
    }
    free_seed_contour(seed);
    return err;
}

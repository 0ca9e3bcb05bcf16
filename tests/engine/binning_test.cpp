// The tile lists of binning against their definition: a face is listed, in ascending order, in
// every tile of its range that no edge of it rules out (every sample position of the tile on the
// edge's outer side), or in every tile of a range of at most two tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/memory_p.h"
#include "engine/raster_p.h"
#include "engine/thread_pool_p.h"

namespace {

using namespace vitrelle;

// Whether some edge of t has every sample position of tile (tx, ty) outside (edge values below
// zero at all four corners of the tile's box of sample positions).
bool edge_rules_out(const ScreenTri& t, int tx, int ty, int width, int height,
                    const SamplePattern& pat) {
    const int64_t xs[2] = {
        int64_t{tx} * kTileSize * kSubpixel + pat.min_x,
        int64_t{std::min((tx + 1) * kTileSize, width) - 1} * kSubpixel + pat.max_x};
    const int64_t ys[2] = {
        int64_t{ty} * kTileSize * kSubpixel + pat.min_y,
        int64_t{std::min((ty + 1) * kTileSize, height) - 1} * kSubpixel + pat.max_y};
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        bool inside = false;
        for (int64_t x : xs) {
            for (int64_t y : ys) {
                const int64_t e = -int64_t{t.y[j] - t.y[i]} * (x - t.x[i]) +
                                  int64_t{t.x[j] - t.x[i]} * (y - t.y[i]);
                inside |= e >= 0;
            }
        }
        if (!inside) return true;
    }
    return false;
}

struct RandomMesh {
    std::vector<__Point3ds> points;
    std::vector<__Triangle3ds> triangles;
};

// Faces of every kind binning meets: within a tile, over a few tiles, long slivers across many,
// ones larger than the frame, off the frame, of no area, and with a point index out of range.
RandomMesh random_mesh(int count, int width, int height, uint32_t seed) {
    std::mt19937 g{seed};
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(g);
    };
    RandomMesh m;
    for (int i = 0; i < count; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(g);
        const float cx = uniform(-100.0f, width + 100.0f), cy = uniform(-100.0f, height + 100.0f);
        const float size = kind < 4 ? 20.0f : kind < 7 ? 150.0f : kind < 8 ? 2000.0f : 600.0f;
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = cx + uniform(-size, size);
            y[k] = cy + uniform(-size, size);
        }
        if (kind == 8) {  // a sliver: the third corner near the line of the first two
            x[2] = (x[0] + x[1]) * 0.5f + uniform(-2.0f, 2.0f);
            y[2] = (y[0] + y[1]) * 0.5f + uniform(-2.0f, 2.0f);
        }
        if (kind == 9 && i % 3 == 0) x[2] = x[1] = x[0], y[2] = y[1] + 1;  // no area
        const int base = static_cast<int>(m.points.size());
        for (int k = 0; k < 3; ++k) {
            __Point3ds p{};
            p.x = x[k], p.y = y[k], p.z = uniform(-50.0f, 50.0f);
            p.active = 1;
            m.points.push_back(p);
        }
        __Triangle3ds t{};
        t.index0 = base, t.index1 = base + 1, t.index2 = base + 2;
        if (kind == 9 && i % 3 == 1) t.index2 = count * 3 + 7;  // out of range: dropped
        m.triangles.push_back(t);
    }
    return m;
}

TEST(Binning, TileListsAreTheFacesEachTileMayShowInAscendingOrder) {
    const int width = 1000, height = 600;  // 16 x 10 tiles, the last ones cut by the frame
    const RandomMesh mesh = random_mesh(6000, width, height, 20261226u);
    // ("Wire" lists its faces without the masks of the fill modes.)
    for (Shading shading : {Shading::phong, Shading::wire}) {
        for (int samples : {1, 4}) {
            for (int threads : {1, 5}) {
                SCOPED_TRACE(testing::Message()
                             << samples << " samples, " << threads << " threads, "
                             << (shading == Shading::wire ? "Wire" : "Phong"));
                set_thread_count(threads);
                begin_render_memory();
                Scene scene;
                scene.width = width, scene.height = height, scene.stride = width * 4;
                scene.samples = samples;
                scene.center_x = 0, scene.center_y = 0;
                scene.points = mesh.points.data();
                scene.point_count = static_cast<int>(mesh.points.size());
                scene.triangles = mesh.triangles.data();
                scene.triangle_count = static_cast<int>(mesh.triangles.size());
                scene.shading = shading;
                Geometry g;
                TileBins walked;  // every face looked at, none kept by the build
                {
                    WorkSession session;
                    build_faces(scene, g);
                    bin_primitives(scene, g.faces, g.face_ranges, &g.kept_faces, g.face_bins);
                    bin_primitives(scene, g.faces, g.face_ranges, nullptr, walked);
                }
                const SamplePattern& pat = sample_pattern(samples);
                const int tiles_x = (width + kTileSize - 1) / kTileSize;
                const int tiles_y = (height + kTileSize - 1) / kTileSize;
                std::vector<std::vector<uint32_t>> expected(static_cast<size_t>(tiles_x) * tiles_y);
                size_t many = 0;  // faces over ranges of more than 64 tiles
                for (size_t i = 0; i < g.faces.size(); ++i) {
                    const ScreenTri& t = g.faces[i];
                    if (area2(t) == 0) continue;
                    const PixelRange p = pixel_range(t, pat, width, height);
                    if (p.x0 > p.x1 || p.y0 > p.y1) continue;
                    const int x0 = p.x0 / kTileSize, x1 = p.x1 / kTileSize;
                    const int y0 = p.y0 / kTileSize, y1 = p.y1 / kTileSize;
                    const int range = (x1 - x0 + 1) * (y1 - y0 + 1);
                    many += range > 64;
                    for (int ty = y0; ty <= y1; ++ty) {
                        for (int tx = x0; tx <= x1; ++tx) {
                            if (range <= 2 || !edge_rules_out(t, tx, ty, width, height, pat))
                                expected[static_cast<size_t>(ty) * tiles_x + tx].push_back(
                                    static_cast<uint32_t>(i));
                        }
                    }
                }
                EXPECT_GT(many, 50u);
                for (const TileBins* bins : {&g.face_bins, &walked}) {
                    ASSERT_EQ(bins->tiles_x, tiles_x);
                    ASSERT_EQ(bins->tiles_y, tiles_y);
                    for (size_t tile = 0; tile < expected.size(); ++tile) {
                        const std::vector<uint32_t> listed(
                            bins->indices.begin() + bins->offsets[tile],
                            bins->indices.begin() + bins->offsets[tile + 1]);
                        ASSERT_EQ(listed, expected[tile]) << "tile " << tile;
                    }
                }
            }
        }
    }
    set_thread_count(0);
}

}  // namespace

// The depth bound that hidden-surface rejection trusts: over a pixel range, no sample of the
// triangle inside it may reach the bound (as the raster loop computes the sample's depth), and
// a range the triangle has no sample in may get -inf. Large slanted triangles that cross the
// range's corners are the hard case: their bound comes from the triangle clipped to the range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include "engine/tile_p.h"

namespace {

using namespace vitrelle;

TEST(DepthBound, NoSampleOfTheTriangleInTheRangeReachesIt) {
    std::mt19937 g{20261225u};
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    int clipped_empty = 0, clipped_kept = 0;
    for (int i = 0; i < 60000; ++i) {
        // Corners up to 400 pixels around a 64-pixel tile at (64, 64), in 1/256 pixel.
        const int spread = integer(0, 2) == 0 ? 400 * 256 : 80 * 256;
        ScreenTri t{};
        for (int k = 0; k < 3; ++k) {
            t.x[k] = 96 * 256 + integer(-spread, spread);
            t.y[k] = 96 * 256 + integer(-spread, spread);
            t.z[k] = static_cast<float>(integer(-100000, 100000)) * 0.01f;
        }
        int64_t area = static_cast<int64_t>(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) -
                       static_cast<int64_t>(t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
        if (area == 0) continue;
        if (area < 0) {
            std::swap(t.x[1], t.x[2]);
            std::swap(t.y[1], t.y[2]);
            std::swap(t.z[1], t.z[2]);
            area = -area;
        }
        const SamplePattern& pat = sample_pattern(integer(0, 1) == 0 ? 1 : 4);
        PixelRange r;
        r.x0 = 64 + integer(0, 60);
        r.y0 = 64 + integer(0, 60);
        r.x1 = std::min(127, r.x0 + integer(0, 20));
        r.y1 = std::min(127, r.y0 + integer(0, 20));
        const float bound = depth_bound(t, r, pat, -std::numeric_limits<float>::infinity());

        // Every sample of the range, tested and given its depth as the raster loop does.
        const float inv_area = 1.0f / static_cast<float>(area);
        bool any = false;
        for (int py = r.y0; py <= r.y1; ++py) {
            for (int px = r.x0; px <= r.x1; ++px) {
                for (int s = 0; s < pat.count; ++s) {
                    const int64_t sx = int64_t{px} * kSubpixel + pat.ox[s];
                    const int64_t sy = int64_t{py} * kSubpixel + pat.oy[s];
                    int64_t e[3];
                    bool inside = true;
                    for (int k = 0; k < 3; ++k) {
                        const int a = (k + 1) % 3, b = (k + 2) % 3;
                        const int64_t dx = t.x[b] - t.x[a], dy = t.y[b] - t.y[a];
                        const bool top_left = dy < 0 || (dy == 0 && dx > 0);
                        e[k] = -dy * (sx - t.x[a]) + dx * (sy - t.y[a]);
                        inside = inside && e[k] + (top_left ? 0 : -1) >= 0;
                    }
                    if (!inside) continue;
                    any = true;
                    const float b1 = static_cast<float>(e[1]) * inv_area;
                    const float b2 = static_cast<float>(e[2]) * inv_area;
                    const float z = t.z[0] + b1 * (t.z[1] - t.z[0]) + b2 * (t.z[2] - t.z[0]);
                    ASSERT_LT(z, bound) << "case " << i << " pixel " << px << "," << py;
                }
            }
        }
        const int64_t w = (int64_t{r.x1} - r.x0) * kSubpixel, h = (int64_t{r.y1} - r.y0) * kSubpixel;
        const bool reaches =
            std::max({t.x[0], t.x[1], t.x[2]}) - std::min({t.x[0], t.x[1], t.x[2]}) > w + 16 * kSubpixel &&
            std::max({t.y[0], t.y[1], t.y[2]}) - std::min({t.y[0], t.y[1], t.y[2]}) > h + 16 * kSubpixel;
        if (reaches) ++(bound == -std::numeric_limits<float>::infinity() ? clipped_empty : clipped_kept);
        if (any) {
            ASSERT_NE(bound, -std::numeric_limits<float>::infinity()) << "case " << i;
        }
    }
    // The clipped bound was reached both ways.
    EXPECT_GT(clipped_empty, 1000);
    EXPECT_GT(clipped_kept, 1000);
}

}  // namespace

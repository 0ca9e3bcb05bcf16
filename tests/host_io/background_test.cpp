/*
 * Checks the generated background picture through the Image it returns, comparing raw bytes and
 * reading pixels row by row. make_background is tested for repeatability, agreement between
 * depths, visual content and size limits. shade_background, which takes a thread count, supplies a
 * single-threaded reference that the other thread counts and make_background must match byte for
 * byte. Results are asserted ok before their pixels are read.
 */
#include "host/io/background.h"
#include "host/io/background_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

namespace {

using host_io::Image;

TEST(Background, IsOpaqueDeterministicAndTheSameAtBothDepths) {
    auto eight = host_io::make_background(1920, 1080, false);
    auto again = host_io::make_background(1920, 1080, false);
    auto deep = host_io::make_background(1920, 1080, true);
    ASSERT_TRUE(eight.ok() && again.ok() && deep.ok());
    EXPECT_EQ(eight.value.bytes, again.value.bytes);
    EXPECT_FALSE(eight.value.deep);
    EXPECT_TRUE(deep.value.deep);
    // Mismatches are counted and checked once after the loops, so a bad picture gives one failure
    // instead of up to two million.
    int64_t not_opaque = 0, apart = 0;
    for (int32_t y = 0; y < 1080; ++y) {
        for (int32_t x = 0; x < 1920; ++x) {
            const PF_Pixel e = eight.value.row8(y)[x];
            const PF_Pixel16 d = deep.value.row16(y)[x];
            // Full opacity is 255 in an 8-bit pixel but 32768, not 65535, in a 16-bit one. Each
            // comparison adds 0 or 1.
            not_opaque += (e.alpha != 255) + (d.alpha != 32768);
            // One picture at two depths: the deep channel brought to 8 bits is within one step.
            apart += std::abs(host_io::eight_from_deep(d.red) - e.red) > 1;
            apart += std::abs(host_io::eight_from_deep(d.green) - e.green) > 1;
            apart += std::abs(host_io::eight_from_deep(d.blue) - e.blue) > 1;
        }
    }
    EXPECT_EQ(not_opaque, 0);
    EXPECT_EQ(apart, 0);
}

// What makes refraction visible: many colours, crisp edges both ways, single-pixel detail.
TEST(Background, HasColourCrispEdgesAndFineDetail) {
    auto made = host_io::make_background(1920, 1080, false);
    ASSERT_TRUE(made.ok());
    const Image& image = made.value;
    std::set<uint32_t> colours;
    int64_t vertical_edges = 0, horizontal_edges = 0, single_pixel_runs = 0;
    auto luma = [](PF_Pixel p) { return (p.red * 3 + p.green * 6 + p.blue) / 10; };
    for (int32_t y = 1; y < image.height; ++y) {
        // Starting at 1 in both directions and stopping before the last column keeps the left,
        // right and upper neighbours inside the image.
        for (int32_t x = 1; x + 1 < image.width; ++x) {
            const PF_Pixel p = image.row8(y)[x];
            colours.insert((p.red << 16) | (p.green << 8) | p.blue);
            const int here = luma(p), left = luma(image.row8(y)[x - 1]);
            const int right = luma(image.row8(y)[x + 1]), up = luma(image.row8(y - 1)[x]);
            vertical_edges += std::abs(here - left) > 96;
            horizontal_edges += std::abs(here - up) > 96;
            // The positive product means the pixel is brighter or darker than both neighbours: 200
            // between 50 and 60 gives 150 * 140 and counts, while the middle of a ramp 50, 150,
            // 250 gives 100 * -100 and does not.
            single_pixel_runs += std::abs(here - left) > 96 && std::abs(here - right) > 96 &&
                                 (here - left) * (here - right) > 0;
        }
    }
    const double pixels = 1920.0 * 1080.0;
    EXPECT_GT(colours.size(), 20000u);
    EXPECT_GT(vertical_edges / pixels, 0.005);
    EXPECT_LT(vertical_edges / pixels, 0.2);
    EXPECT_GT(horizontal_edges / pixels, 0.002);
    EXPECT_GT(single_pixel_runs, 10000);
}

// Rows shaded on any number of threads give the same bytes; the kept background is handed out
// as a copy that its caller may change.
TEST(Background, SameBytesOnAnyThreadsAndKeptPerSize) {
    // The 30000x1 case has fewer rows than any of the split thread counts above one.
    for (auto [w, h, deep] : {std::tuple{1920, 1080, false}, {641, 357, true}, {30000, 1, false}}) {
        auto one = host_io::shade_background(w, h, deep, 1);
        ASSERT_TRUE(one.ok()) << one.error;
        for (int threads : {2, 3, 7, 0}) {
            auto split = host_io::shade_background(w, h, deep, threads);
            ASSERT_TRUE(split.ok());
            EXPECT_TRUE(split.value.bytes == one.value.bytes) << w << "x" << h << ", " << threads;
        }
        auto kept = host_io::make_background(w, h, deep);
        ASSERT_TRUE(kept.ok());
        EXPECT_TRUE(kept.value.bytes == one.value.bytes) << w << "x" << h;
        // Spoils this copy, so the next call would return sevens if both shared storage.
        std::fill(kept.value.bytes.begin(), kept.value.bytes.end(), uint8_t{7});
        auto again = host_io::make_background(w, h, deep);
        ASSERT_TRUE(again.ok());
        EXPECT_TRUE(again.value.bytes == one.value.bytes) << w << "x" << h << ": copy changed";
    }
}

TEST(Background, AnySizeWithinTheLimitsIsMade) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {7, 5}, {640, 360}, {360, 640}, {30000, 1}}) {
        // Odd widths ask for the deep format, so 1 and 7 are made deep and the rest 8-bit.
        auto made = host_io::make_background(w, h, (w & 1) != 0);
        ASSERT_TRUE(made.ok()) << w << "x" << h << ": " << made.error;
        EXPECT_EQ(made.value.width, w);
        EXPECT_EQ(made.value.height, h);
    }
    // Each pair breaks the range in one dimension only; 30001 is one past the largest accepted
    // width.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {30001, 1}}) {
        auto made = host_io::make_background(w, h, false);
        EXPECT_FALSE(made.ok()) << w << "x" << h;
        EXPECT_NE(made.error.find("1 to 30000"), std::string::npos) << made.error;
    }
}

}  // namespace

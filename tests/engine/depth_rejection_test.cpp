// Hierarchical depth rejection is conservative: pictures drawn with it, and with the
// nearest-first order it brings to long lists, are byte-identical to those drawn in list order
// with every sample tested (VITRELLE_TEST_NO_DEPTH_REJECTION), and to those of the four-lane
// kernels where eight-lane ones run (VITRELLE_TEST_FOUR_LANES), on scenes made to trip it: deep
// stacks of large and small triangles, slanted and level, whose depths differ by about the
// rounding of z (and some exactly equal), in random order, over tiles cut by the frame's edge;
// and where two triangles meet at exactly the same depth on a row of samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Settings;

// top_every > 0: every top_every-th triangle lies level in front of all the others, all of
// those at exactly the same depth.
synthetic::Mesh stacked_scene(int w, int h, uint32_t seed, int count = 1500, int top_every = 0) {
    std::mt19937 rng(seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    synthetic::Mesh m;
    const float base = uni(50, 600);
    auto corner = [&](float x, float y, float z) {
        __Point3ds p{};
        p.x = x;
        p.y = y;
        p.z = z;
        p.active = 1;
        p.has_normal = 1;
        p.nx = uni(-1, 1);
        p.ny = uni(-1, 1);
        p.nz = uni(0.2f, 1);
        p.u = uni(0, 1);
        p.v = uni(0, 1);
        return p;
    };
    for (int i = 0; i < count; ++i) {
        // Depths a few float steps apart around the base, a few exactly on it, some far.
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        const float z = kind == 0 ? base
                        : kind < 7 ? base + uni(-3e-4f, 3e-4f) * base * 0.01f
                                   : base + uni(-40, 40);
        const float slope = kind % 3 == 0 ? 0.0f : uni(-0.05f, 0.05f);
        const bool top = top_every > 0 && i % top_every == 0;
        const float size = top ? uni(10, 30) : kind < 2 ? uni(60, 400) : uni(2, 50);
        const float cx = uni(-w * 0.6f, w * 0.6f), cy = uni(-h * 0.6f, h * 0.6f);
        __Point3ds q[3];
        for (int k = 0; k < 3; ++k) {
            const float x = cx + uni(-size, size), y = cy + uni(-size, size);
            q[k] = top ? corner(x, y, base + 1000)
                       : corner(x, y, z + slope * (x - cx) + slope * 0.5f * (y - cy));
        }
        synthetic::add_triangle(m, q[0], q[1], q[2]);
    }
    return m;
}

// A test switch of the engine, set while in scope.
class Switch {
  public:
    explicit Switch(const char* name) : name_(name) { engine_test::set_env(name_, "1"); }
    ~Switch() { engine_test::unset_env(name_); }

  private:
    const char* name_;
};

TEST(DepthRejection, PicturesAreThoseOfTestingEverySample) {
    const int w = 200, h = 150;  // tiles cut by the frame's right and bottom edges
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    const std::vector<uint8_t> bump = synthetic::ray_texture();
    for (uint32_t seed : {1u, 2u, 3u}) {
        const synthetic::Mesh mesh = stacked_scene(w, h, seed);
        for (unsigned char mode : {0, 2, 3, 6, 9}) {
            for (unsigned char quality : {0, 1}) {
                for (bool deep : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "seed " << seed << " mode " << int(mode)
                                                      << " quality " << int(quality)
                                                      << (deep ? " deep" : ""));
                    synthetic::Records r = synthetic::default_records(
                        mode != 0, bump.data(), false, bg.data(), w, h, false);
                    Settings s;
                    s.mode = mode;
                    s.quality = quality;
                    s.threads = seed == 2 ? 3 : 1;
                    if (deep) {
                        const std::vector<uint16_t> bg16 = synthetic::to_deep(bg);
                        std::vector<uint16_t> with = bg16, without = bg16;
                        engine_test::render(s, with, bg16, w, h, mesh, r);
                        {
                            Switch off("VITRELLE_TEST_NO_DEPTH_REJECTION");
                            engine_test::render(s, without, bg16, w, h, mesh, r);
                        }
                        EXPECT_TRUE(with == without);
                        EXPECT_TRUE(with != bg16);
                    } else {
                        std::vector<uint8_t> with = bg, without = bg;
                        engine_test::render(s, with, bg, w, h, mesh, r);
                        {
                            Switch off("VITRELLE_TEST_NO_DEPTH_REJECTION");
                            engine_test::render(s, without, bg, w, h, mesh, r);
                        }
                        EXPECT_TRUE(with == without);
                        EXPECT_TRUE(with != bg);
                        // The four-lane kernels where eight-lane ones ran.
                        std::vector<uint8_t> four = bg;
                        {
                            Switch narrow("VITRELLE_TEST_FOUR_LANES");
                            engine_test::render(s, four, bg, w, h, mesh, r);
                        }
                        EXPECT_TRUE(with == four);
                    }
                }
            }
        }
    }
    vitrelle_set_threads(0);
}

// A frame of few tiles with many threads cuts each tile's long list into parts drawn apart and
// merged: the pictures are those of one list drawn whole with every sample tested, equal
// depths going to the one listed first across the parts too (every 300th triangle lies level in
// front of the rest, all of those at exactly one depth).
TEST(DepthRejection, ListsCutIntoPartsKeepTheirPictures) {
    const int w = 120, h = 70;  // four tiles, cut by the frame's right and bottom edges
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    const synthetic::Mesh mesh = stacked_scene(w, h, 7, 30000, 300);
    for (unsigned char mode : {0, 3, 6}) {
        for (unsigned char quality : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << int(mode) << " quality " << int(quality));
            synthetic::Records r =
                synthetic::default_records(mode != 0, nullptr, false, bg.data(), w, h, false);
            Settings s;
            s.mode = mode;
            s.quality = quality;
            s.threads = 6;
            std::vector<uint8_t> cut = bg, whole = bg;
            engine_test::render(s, cut, bg, w, h, mesh, r);
            {
                Switch off("VITRELLE_TEST_NO_DEPTH_REJECTION");
                s.threads = 1;
                engine_test::render(s, whole, bg, w, h, mesh, r);
            }
            EXPECT_TRUE(cut == whole);
            EXPECT_TRUE(cut != bg);
        }
    }
    vitrelle_set_threads(0);
}

// A corner at pixel (x, y) of a 64 x 64 frame (the engine's centre is the frame's).
__Point3ds point_at(float x, float y, float z, float nx, float nz) {
    __Point3ds p{};
    p.x = x - 32;
    p.y = y - 32;
    p.z = z;
    p.active = 1;
    p.has_normal = 1;
    p.nx = nx;
    p.nz = nz;
    return p;
}

// Level triangle A, listed first, and slanted triangle B, listed after it, get exactly the same
// depth on B's top edge, which runs along the last row of sample points of a pixel row: A keeps those samples, as
// drawn in list order, although B is drawn first (its nearest depth is nearer). A is either
// huge (edge values past 32 bits) or small; a few hundred far triangles make the list long
// (their own equal depths are decided the same way). "Wire" draws its faces' depths the same
// way first, then the edges over them.
TEST(DepthRejection, EqualDepthsGoToTheTriangleListedFirst) {
    const int w = 64, h = 64;  // one tile
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    for (int k = 0; k < 8; ++k) {
        const bool huge = k & 1, wire = k & 4;
        const unsigned char quality = (k >> 1) & 1;
        {
            SCOPED_TRACE(::testing::Message() << (huge ? "huge A" : "small A") << " quality "
                                              << int(quality) << (wire ? " Wire" : ""));
            synthetic::Mesh m;
            for (int i = 0; i < 300; ++i) {
                const float x = static_cast<float>(i % 60), y = static_cast<float>(i / 60) * 12;
                synthetic::add_triangle(m, point_at(x, y, -500, 0, 1), point_at(x + 4, y, -500, 0, 1),
                             point_at(x, y + 4, -500, 0, 1));
            }
            // Small: its edge values over the tile fit in 32 bits, and it covers most of row 40.
            const float near = huge ? -20000.0f : -2.0f, far = huge ? 40000.0f : 100.0f;
            synthetic::add_triangle(m, point_at(near, near, 100, 0, 1), point_at(far, near, 100, 0, 1),
                         point_at(near, far, 100, 0, 1));
            // The last sample row of a pixel row, in 1/256 pixel: 224 at four samples, 128 at one.
            const int edge_row = 40;
            const float edge_y = edge_row + (quality != 0 ? 224.0f : 128.0f) / 256.0f;
            const synthetic::Mesh without_b = m;
            synthetic::add_triangle(m, point_at(10, edge_y, 100, 0.8f, 0.6f),
                         point_at(60, edge_y, 100, 0.8f, 0.6f), point_at(35, 62, 300, 0.8f, 0.6f));
            synthetic::Records r = synthetic::default_records(false, nullptr, false, bg.data(), w, h,
                                                              false);
            Settings s;
            s.mode = wire ? 2 : 3;  // lit by face: A and B look different
            s.quality = quality;
            std::vector<uint8_t> with = bg, without = bg;
            engine_test::render(s, with, bg, w, h, m, r);
            {
                Switch off("VITRELLE_TEST_NO_DEPTH_REJECTION");
                engine_test::render(s, without, bg, w, h, m, r);
            }
            EXPECT_TRUE(with == without);
            if (wire) continue;  // B's edges are drawn over A there
            // The edge's row (where A reaches) is A's, not B's; a row further down is B's.
            std::vector<uint8_t> a_only = bg;
            engine_test::render(s, a_only, bg, w, h, without_b, r);
            const auto row = [](const std::vector<uint8_t>& p, int y) {
                return std::vector<uint8_t>(p.begin() + (y * 64 + 12) * 4, p.begin() + (y * 64 + 50) * 4);
            };
            EXPECT_TRUE(row(with, edge_row) == row(a_only, edge_row));
            EXPECT_TRUE(row(with, edge_row + 5) != row(a_only, edge_row + 5));
        }
    }
}

}  // namespace

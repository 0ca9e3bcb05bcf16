// Rasterisation: coverage by the top-left rule, depth, and what the engine must survive.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Settings;

// Screen positions of the coverage samples inside a pixel (fractions of a pixel from its
// top-left corner): one at the centre at quality 0, four on a rotated grid at quality 1.
const double kOne[1][2] = {{0.5, 0.5}};
const double kFour[4][2] = {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};

// A point with an explicit normal, placed by screen position in a frame of the given centre.
__Point3ds point(double sx, double sy, float z, int cx, int cy, float nx = 0, float ny = 0,
                 float nz = 1) {
    __Point3ds p{};
    p.x = static_cast<float>(sx - cx);
    p.y = static_cast<float>(sy - cy);
    p.z = z;
    p.active = 1;
    p.has_normal = 1;
    p.nx = nx;
    p.ny = ny;
    p.nz = nz;
    return p;
}

size_t differing_bytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

void solid(const Settings& s, std::vector<uint8_t>& buf, int w, int h, synthetic::Mesh& m, float r,
           float g, float b, float a) {
    engine_test::apply(s);
    __RasterSolid(buf.data(), w, h, w * 4, static_cast<int>(m.points.size()), m.triangle_count(),
                  m.triangles.data(), m.points.data(), w >> 1, h >> 1, r, g, b, a);
}

struct TilingCase {
    const char* name;
    double x0, y0, x1, y1;  // the rectangle, screen pixels
    int cells_x, cells_y;
    double jitter;  // interior vertices move by up to this many pixels, in 1/256 steps
    bool fan;       // triangles fanned around one interior vertex instead of a grid
};

// The triangles of one tiling of the rectangle, in screen coordinates.
std::vector<std::array<double, 6>> tiling(const TilingCase& c) {
    std::vector<std::array<double, 6>> out;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> step(-static_cast<int>(c.jitter * 256),
                                            static_cast<int>(c.jitter * 256));
    const int nx = c.cells_x, ny = c.cells_y;
    std::vector<double> vx((nx + 1) * (ny + 1)), vy((nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            double x = c.x0 + (c.x1 - c.x0) * i / nx, y = c.y0 + (c.y1 - c.y0) * j / ny;
            bool interior = i > 0 && i < nx && j > 0 && j < ny;
            if (interior && c.jitter > 0) {
                x += step(rng) / 256.0;
                y += step(rng) / 256.0;
            }
            vx[j * (nx + 1) + i] = x;
            vy[j * (nx + 1) + i] = y;
        }
    }
    auto v = [&](int i, int j) {
        return std::make_pair(vx[j * (nx + 1) + i], vy[j * (nx + 1) + i]);
    };
    if (c.fan) {
        // Every boundary segment joined to one interior vertex (a pixel centre).
        double cx = std::floor((c.x0 + c.x1) / 2) + 0.5, cy = std::floor((c.y0 + c.y1) / 2) + 0.5;
        std::vector<std::pair<double, double>> ring;
        for (int i = 0; i < nx; ++i)
            ring.push_back(v(i, 0));
        for (int j = 0; j < ny; ++j)
            ring.push_back(v(nx, j));
        for (int i = nx; i > 0; --i)
            ring.push_back(v(i, ny));
        for (int j = ny; j > 0; --j)
            ring.push_back(v(0, j));
        for (size_t k = 0; k < ring.size(); ++k) {
            auto a = ring[k], b = ring[(k + 1) % ring.size()];
            out.push_back({cx, cy, a.first, a.second, b.first, b.second});
        }
        return out;
    }
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            auto a = v(i, j), b = v(i + 1, j), c2 = v(i + 1, j + 1), d = v(i, j + 1);
            if ((i + j) & 1) {
                out.push_back({a.first, a.second, b.first, b.second, c2.first, c2.second});
                out.push_back({a.first, a.second, c2.first, c2.second, d.first, d.second});
            } else {
                out.push_back({a.first, a.second, b.first, b.second, d.first, d.second});
                out.push_back({b.first, b.second, c2.first, c2.second, d.first, d.second});
            }
        }
    }
    return out;
}

class TilingTest : public ::testing::TestWithParam<TilingCase> {};

// Every triangle is drawn alone as an opaque white solid in a 16-bit frame (a pixel's value is
// then exactly 32768 x covered samples / samples per pixel); summed over the triangles, each
// pixel must hold exactly the samples the rectangle covers (left and top sides inclusive),
// each once.
TEST_P(TilingTest, CoversEverySampleOfTheRectangleExactlyOnce) {
    const TilingCase& c = GetParam();
    const int w = 72, h = 56;
    const auto tris = tiling(c);
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        const int samples = quality ? 4 : 1;
        std::vector<int64_t> sum(static_cast<size_t>(w) * h, 0);
        // Alternate the winding so that both orientations are exercised.
        for (size_t k = 0; k < tris.size(); ++k) {
            const auto& t = tris[k];
            synthetic::Mesh m;
            __Point3ds a = point(t[0], t[1], 0, w >> 1, h >> 1),
                       b = point(t[2], t[3], 0, w >> 1, h >> 1),
                       d = point(t[4], t[5], 0, w >> 1, h >> 1);
            if (k & 1) {
                synthetic::add_triangle(m, a, d, b);
            } else {
                synthetic::add_triangle(m, a, b, d);
            }
            std::vector<uint16_t> buf(static_cast<size_t>(w) * h * 4, 0);
            Settings s;
            s.quality = static_cast<unsigned char>(quality);
            s.deep = true;
            engine_test::apply(s);
            __RasterSolid(reinterpret_cast<unsigned char*>(buf.data()), w, h, w * 4,
                          static_cast<int>(m.points.size()), 1, m.triangles.data(), m.points.data(),
                          w >> 1, h >> 1, 1, 1, 1, 1);
            for (size_t p = 0; p < sum.size(); ++p)
                sum[p] += buf[p * 4 + 3];
        }
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int expected = 0;
                for (int s = 0; s < samples; ++s) {
                    double sx = x + (quality ? kFour[s][0] : kOne[s][0]);
                    double sy = y + (quality ? kFour[s][1] : kOne[s][1]);
                    expected += sx >= c.x0 && sx < c.x1 && sy >= c.y0 && sy < c.y1;
                }
                int64_t got = sum[static_cast<size_t>(y) * w + x];
                if (got != static_cast<int64_t>(expected) * 32768 / samples) {
                    if (++wrong <= 5) {
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " expected "
                                      << expected * 32768 / samples;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tilings, TilingTest,
                         ::testing::Values(
                             // Corners on pixel centres: every edge runs through sample points.
                             TilingCase{"centres", 10.5, 6.5, 58.5, 42.5, 6, 6, 0, false},
                             TilingCase{"jittered", 8, 5, 64, 50, 7, 5, 3.0, false},
                             TilingCase{"fan", 12.5, 9.5, 60.5, 47.5, 4, 5, 0, true},
                             // Reaching past the frame's left and top sides.
                             TilingCase{"clipped", -9.25, -5.5, 30.75, 20.5, 5, 4, 1.5, false}),
                         [](const ::testing::TestParamInfo<TilingCase>& i) {
                             return std::string(i.param.name);
                         });

// Two lit triangles that overlap: wherever both cover a pixel, the one with the larger z
// shows, whatever the order they come in; the planes cross, so both win somewhere.
TEST(Depth, NearerTriangleHidesTheOneBehind) {
    const int w = 64, h = 48, cx = w >> 1, cy = h >> 1;
    synthetic::Records r = engine_test::plain_records();
    for (int c = 0; c < 3; ++c)
        r.material.diffuse[c] = 0.8f;
    r.light_count = 1;
    r.lights[0].position[0] = 0;
    r.lights[0].position[1] = 0;
    r.lights[0].position[2] = 2000;
    // A faces the light (bright); B leans away from it (dark). A's depth runs from -30 on the
    // left to +30 on the right; B is flat at 0.
    auto a_point = [&](double sx, double sy) {
        return point(sx, sy, static_cast<float>((sx - 32) * 60 / 64), cx, cy, 0, 0, 1);
    };
    auto b_point = [&](double sx, double sy) { return point(sx, sy, 0, cx, cy, 1, 0, 0.3f); };
    synthetic::Mesh a, b;
    synthetic::add_triangle(a, a_point(1, 2), a_point(63, 4), a_point(30, 47));
    synthetic::add_triangle(b, b_point(2, 40), b_point(34, 1), b_point(62, 44));
    const std::vector<uint8_t> black(static_cast<size_t>(w) * h * 4, 0);
    Settings s;
    std::vector<uint8_t> only_a = black, only_b = black;
    engine_test::render(s, only_a, black, w, h, a, r);
    engine_test::render(s, only_b, black, w, h, b, r);

    for (bool a_first : {true, false}) {
        SCOPED_TRACE(a_first);
        synthetic::Mesh both;
        for (const synthetic::Mesh* m : a_first ? std::vector<const synthetic::Mesh*>{&a, &b}
                                                : std::vector<const synthetic::Mesh*>{&b, &a}) {
            synthetic::add_triangle(both, m->points[0], m->points[1], m->points[2]);
        }
        std::vector<uint8_t> out = black;
        engine_test::render(s, out, black, w, h, both, r);
        int a_wins = 0, b_wins = 0, wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t p = (static_cast<size_t>(y) * w + x) * 4;
                const bool in_a = only_a[p + 3] != 0, in_b = only_b[p + 3] != 0;
                const double za = (x + 0.5 - 32) * 60 / 64;
                if (in_a && in_b && std::fabs(za) < 0.5) continue;  // planes meet here
                const std::vector<uint8_t>* expected = in_a && (!in_b || za > 0) ? &only_a
                                                       : in_b                    ? &only_b
                                                                                 : &black;
                a_wins += in_a && in_b && expected == &only_a;
                b_wins += in_a && in_b && expected == &only_b;
                wrong += std::memcmp(&out[p], &(*expected)[p], 4) != 0;
            }
        }
        EXPECT_GT(a_wins, 100);
        EXPECT_GT(b_wins, 100);
        EXPECT_EQ(wrong, 0);
        if (wrong) engine_test::save_failure_images("depth", only_a, out, w, h);
    }
    EXPECT_NE(only_a, only_b);  // the two triangles do look different
}

synthetic::Mesh frost(int w, int h, int n) {
    return synthetic::frost_mesh(w, h, n, 3);
}

// Triangles that cannot be drawn are skipped without a trace: a scene with them mixed in draws
// exactly what the scene without them draws.
TEST(Robustness, UndrawableTrianglesAreSkipped) {
    const int w = 320, h = 180, cx = w >> 1, cy = h >> 1;
    synthetic::Mesh good = frost(w, h, 1500);
    synthetic::Mesh mixed;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad {
        float x[3], y[3], z[3];
    };
    const Bad bad[] = {
        {{10, 10, 10}, {5, 5, 5}, {0, 0, 0}},                          // one point
        {{-20, 0, 20}, {-10, 0, 10}, {0, 1, 2}},                       // collinear
        {{0, 1e-4f, 0}, {0, 0, 1e-4f}, {0, 0, 0}},                     // far below a subpixel
        {{nan, 10, 20}, {0, 10, 0}, {0, 0, 0}},                        // NaN x
        {{0, 10, 20}, {0, inf, 0}, {0, 0, 0}},                         // infinite y
        {{0, 10, 20}, {0, 10, 0}, {0, nan, 0}},                        // NaN depth
        {{-1e30f, 1e30f, 0}, {-1e30f, -1e30f, 1e30f}, {0, 0, 0}},      // huge
        {{-3e7f, 3e7f, 0}, {-3e7f, -3e7f, 3e7f}, {0, 0, 0}},           // beyond the guard band
        {{5000, 5100, 5050}, {0, 0, 80}, {0, 0, 0}},                   // off screen right
        {{-40, 40, 0}, {-900, -900, -800}, {0, 0, 0}},                 // off screen above
        {{-30, 30, 0}, {cy + 1.6f, cy + 1.6f, cy + 2.0f}, {0, 0, 0}},  // just below, lines too
    };
    size_t next_good = 0;
    for (size_t k = 0; k < sizeof bad / sizeof bad[0] || next_good < good.triangles.size(); ++k) {
        for (int g = 0; g < 40 && next_good < good.triangles.size(); ++g, ++next_good) {
            const __Triangle3ds& t = good.triangles[next_good];
            synthetic::add_triangle(mixed, good.points[t.index0], good.points[t.index1],
                          good.points[t.index2]);
        }
        if (k < sizeof bad / sizeof bad[0]) {
            const Bad& b = bad[k];
            synthetic::add_triangle(mixed, point(b.x[0] + cx, b.y[0] + cy, b.z[0], cx, cy),
                          point(b.x[1] + cx, b.y[1] + cy, b.z[1], cx, cy),
                          point(b.x[2] + cx, b.y[2] + cy, b.z[2], cx, cy));
        }
    }
    // Triangles whose indices leave the point array.
    for (int bad_index : {-1, static_cast<int>(mixed.points.size()), 1 << 30}) {
        __Triangle3ds t{};
        t.index0 = 0;
        t.index1 = bad_index;
        t.index2 = 2;
        mixed.triangles.push_back(t);
    }
    std::vector<uint8_t> bump = synthetic::ray_texture();
    for (unsigned char mode : {0, 1, 2, 3, 6, 8, 9}) {
        for (unsigned char quality : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << int(mode) << " quality " << int(quality));
            synthetic::Records r =
                synthetic::default_records(true, bump.data(), false, nullptr, 0, 0, false);
            const std::vector<uint8_t> bg = synthetic::background(w, h);
            std::vector<uint8_t> expected = bg, actual = bg;
            Settings s;
            s.mode = mode;
            s.quality = quality;
            engine_test::render(s, expected, bg, w, h, good, r);
            engine_test::render(s, actual, bg, w, h, mixed, r);
            EXPECT_GT(differing_bytes(expected, bg), 500u);
            EXPECT_EQ(differing_bytes(expected, actual), 0u);
        }
    }
}

// A triangle far larger than the frame but inside the guard band is drawn, and covers all.
TEST(Robustness, LargeTriangleCoversTheFrame) {
    const int w = 200, h = 150;
    synthetic::Mesh m;
    synthetic::add_triangle(m, point(-1e5, -1e5, 0, w >> 1, h >> 1), point(3e5, -1e5, 0, w >> 1, h >> 1),
                  point(-1e5, 3e5, 0, w >> 1, h >> 1));
    std::vector<uint8_t> buf(static_cast<size_t>(w) * h * 4, 0);
    solid(Settings{}, buf, w, h, m, 1, 0.5f, 0, 1);
    for (size_t p = 0; p < buf.size(); p += 4) {
        ASSERT_EQ(buf[p], 255);
        ASSERT_EQ(buf[p + 1], 128);
        ASSERT_EQ(buf[p + 3], 255);
    }
}

// Corner normals and texture coordinates that are not numbers do not stop the triangle from
// being drawn, nor leak into the picture as garbage: the pixels are those of the face normal.
TEST(Robustness, BadNormalsAndTextureCoordinatesFallBack) {
    const int w = 64, h = 48, cx = w >> 1, cy = h >> 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    synthetic::Records r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
    synthetic::Mesh bad, face;
    __Point3ds p[3] = {point(4, 4, 0, cx, cy, nan, 0, 1), point(60, 6, 0, cx, cy, 0, 0, 1),
                       point(20, 44, 0, cx, cy, 0, 0, 1)};
    p[1].has_normal = 0;
    p[2].nz = std::numeric_limits<float>::infinity();
    p[0].u = nan;
    synthetic::add_triangle(bad, p[0], p[1], p[2]);
    synthetic::add_triangle(face, point(4, 4, 0, cx, cy), point(60, 6, 0, cx, cy), point(20, 44, 0, cx, cy));
    std::vector<uint8_t> a(static_cast<size_t>(w) * h * 4, 0), b = a;
    engine_test::render(Settings{}, a, a, w, h, bad, r);
    engine_test::render(Settings{}, b, b, w, h, face, r);
    EXPECT_EQ(differing_bytes(a, b), 0u);
    EXPECT_GT(differing_bytes(a, std::vector<uint8_t>(a.size(), 0)), 1000u);
}

// Nothing to draw, or nothing usable to draw into: dst is left exactly as it was.
TEST(Robustness, NothingToDrawLeavesDstUntouched) {
    const int w = 96, h = 64;
    std::vector<uint8_t> bg(static_cast<size_t>(w) * h * 4);
    std::mt19937 rng(11);
    for (auto& v : bg)
        v = static_cast<uint8_t>(rng());
    synthetic::Mesh mesh = frost(w, h, 300);
    synthetic::Records r = synthetic::default_records(true, nullptr, false, nullptr, 0, 0, false);
    for (unsigned char mode : {0, 1, 2, 3, 6, 8, 9}) {
        engine_test::Settings s;
        s.mode = mode;
        engine_test::apply(s);
        std::vector<uint8_t> dst = bg;
        auto call = [&](int width, int height, int stride, int points, int triangles,
                        __Triangle3ds* t, __Point3ds* p) {
            __RasterScene(dst.data(), bg.data(), width, height, stride, points, triangles, t, p,
                          w >> 1, h >> 1, 1, &r.material, r.textures, r.light_count, r.lights,
                          &r.glass);
            EXPECT_EQ(differing_bytes(dst, bg), 0u);
        };
        __Triangle3ds* t = mesh.triangles.data();
        __Point3ds* p = mesh.points.data();
        const int np = static_cast<int>(mesh.points.size()), nt = mesh.triangle_count();
        call(w, h, w * 4, np, 0, t, p);         // zero triangles
        call(w, h, w * 4, 0, nt, t, p);         // no points
        call(w, h, w * 4, np, nt, nullptr, p);  // no triangle array
        call(w, h, w * 4, np, nt, t, nullptr);  // no point array
        call(0, h, w * 4, np, nt, t, p);        // empty frame
        call(w, -1, w * 4, np, nt, t, p);
        call(w, h, w * 4 - 1, np, nt, t, p);  // stride shorter than a row
        std::vector<uint8_t> before = dst;
        __RasterSolid(dst.data(), w, h, w * 4, np, 0, t, p, w >> 1, h >> 1, 1, 1, 1, 1);
        EXPECT_EQ(differing_bytes(dst, before), 0u);
    }
}

// The picture does not depend on the number of threads.
TEST(Threads, ImageIsIdenticalWithOneAndManyThreads) {
    const int w = 480, h = 270;
    synthetic::Mesh mesh = frost(w, h, 60000);
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    const std::vector<uint8_t> bump = synthetic::ray_texture();
    for (unsigned char mode : {0, 1, 2, 3, 6, 8, 9}) {
        for (unsigned char quality : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << int(mode) << " quality " << int(quality));
            synthetic::Records r =
                synthetic::default_records(true, bump.data(), false, bg.data(), w, h, false);
            std::vector<uint8_t> reference;
            for (int threads : {1, 3, 16}) {
                Settings s;
                s.mode = mode;
                s.quality = quality;
                s.threads = threads;
                std::vector<uint8_t> out = bg;
                engine_test::render(s, out, bg, w, h, mesh, r);
                if (reference.empty()) {
                    reference = out;
                    EXPECT_GT(differing_bytes(out, bg), 10000u);
                } else {
                    EXPECT_EQ(differing_bytes(out, reference), 0u) << threads << " threads";
                }
            }
        }
    }
    vitrelle_set_threads(0);
}

// Changing the thread count between renders (workers stop and start between runs) neither
// hangs nor changes the picture. The scene is large enough for every phase to use the pool;
// a watchdog turns a hang into a failure.
TEST(Threads, ThreadCountChangesBetweenRendersAreSafe) {
    const int w = 256, h = 144;
    synthetic::Mesh mesh = frost(w, h, 5000);
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    synthetic::Records r = synthetic::default_records(true, nullptr, false, nullptr, 0, 0, false);
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    size_t wrong = 0;
    std::thread worker([&] {
        std::vector<uint8_t> reference;
        const int counts[] = {1, 2, 16, 5, 1, 3, 12, 2, 7, 1};
        size_t bad = 0;
        for (int round = 0; round < 1500; ++round) {
            Settings s;
            s.threads = counts[round % 10];
            std::vector<uint8_t> out = bg;
            engine_test::render(s, out, bg, w, h, mesh, r);
            if (reference.empty()) reference = out;
            bad += differing_bytes(out, reference) != 0;
        }
        std::lock_guard<std::mutex> lock(m);
        wrong = bad;
        finished = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return finished; })) {
        ADD_FAILURE() << "renders hung while the thread count changed";
        std::fflush(nullptr);
        std::_Exit(1);  // the stuck render holds the engine; nothing else can run
    }
    lock.unlock();
    worker.join();
    EXPECT_EQ(wrong, 0u);
    vitrelle_set_threads(0);
}

}  // namespace

// Every SIMD kernel of the engine against its scalar twin, bit for bit, on random inputs from a
// fixed seed: many thousands of cases per kernel, across the settings each kernel reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/kernels_p.h"
#include "engine/scene_p.h"
#include "engine/synthetic/synthetic_scene.h"

namespace {

using namespace vitrelle;

uint32_t bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

struct Rng {
    std::mt19937 g{20261224u};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
    bool chance(double p) { return std::bernoulli_distribution(p)(g); }
    Vec3 unit() {
        for (;;) {
            Vec3 v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            const float l = std::sqrt(dot(v, v));
            if (l > 0.05f && l <= 1) return v * (1.0f / l);
        }
    }
};

#if VITRELLE_SSE2

template <typename T>
void compare_blends(Rng& rng, int cases) {
    constexpr int max = static_cast<int>(ChannelDepth<T>::max);
    for (int i = 0; i < cases; ++i) {
        T pixel[4];
        for (T& c : pixel)
            c = static_cast<T>(rng.chance(0.1) ? (rng.chance(0.5) ? 0 : max) : rng.integer(0, max));
        // Coverage from a few samples or any weight; colour sums within what the shading
        // gives (each of the covering fragments' colours at most 1), edges included.
        float cover = rng.chance(0.3) ? static_cast<float>(rng.integer(0, 4)) * 0.25f
                                      : rng.uniform(0, 1);
        if (rng.chance(0.2)) cover *= rng.uniform(0, 1);
        float acc[3];
        for (float& a : acc)
            a = rng.chance(0.1) ? (rng.chance(0.5) ? 0.0f : cover) : rng.uniform(0, cover);
        T scalar[4], simd[4];
        std::memcpy(scalar, pixel, sizeof pixel);
        std::memcpy(simd, pixel, sizeof pixel);
        blend_pixel_scalar<T>(scalar, acc, cover);
        blend_pixel_sse2<T>(simd, acc, cover);
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(scalar[c], simd[c])
                << "case " << i << " channel " << c << " pixel " << int(pixel[c]) << " cover "
                << cover << " acc " << acc[0] << "," << acc[1] << "," << acc[2];
        }
    }
}

TEST(KernelTwins, BlendPixelMatchesItsScalarTwin) {
    Rng rng;
    compare_blends<uint8_t>(rng, 200000);
    compare_blends<uint16_t>(rng, 200000);
}

// A scene of random settings: material, one to four lights, double side or not, glass,
// reflection and bump maps on or off, over random frames.
struct RandomScene {
    Scene scene;
    std::vector<uint8_t> frame8, reflect8;
    std::vector<uint16_t> frame16, reflect16;
    std::vector<uint8_t> bump8;
    std::vector<uint16_t> bump16;

    RandomScene(Rng& rng, bool deep) {
        Scene& s = scene;
        s.width = rng.integer(8, 120);
        s.height = rng.integer(8, 90);
        s.stride = s.width * 4;
        s.deep = deep;
        s.shading = Shading::phong;
        s.double_side = rng.chance(0.3);
        material3ds m{};
        for (int c = 0; c < 3; ++c) {
            m.ambient[c] = rng.uniform(0, 1);
            m.diffuse[c] = rng.uniform(0, 1);
            m.specular[c] = rng.uniform(0, 1);
        }
        m.shininess = rng.chance(0.2) ? 0.0f : rng.uniform(0, 40);
        m.shin_strength = rng.uniform(0, 40);
        m.self_illum = rng.uniform(0, 1);
        m.transparency = -rng.uniform(0, 1);
        read_material(m, s.material);
        light3ds lights[kMaxLights]{};
        const int light_count = rng.integer(0, kMaxLights);
        for (int l = 0; l < light_count; ++l) {
            const Vec3 d = rng.unit();
            const float r = rng.chance(0.5) ? 2000.0f : rng.uniform(50, 800);
            lights[l].position[0] = d.x * r;
            lights[l].position[1] = d.y * r;
            lights[l].position[2] = d.z * r;
            for (int c = 0; c < 3; ++c)
                lights[l].color[c] = rng.uniform(0, 1);
            lights[l].multiplier = rng.uniform(0, 2);
        }
        read_lights(light_count, lights, s);

        const size_t texels = static_cast<size_t>(s.width) * s.height * 4;
        frame8.resize(texels);
        frame16.resize(texels);
        for (size_t i = 0; i < texels; ++i) {
            frame8[i] = static_cast<uint8_t>(rng.integer(0, 255));
            frame16[i] = static_cast<uint16_t>(rng.integer(0, 32768));
        }
        s.src = rng.chance(0.1) ? nullptr
                                : (deep ? static_cast<const void*>(frame16.data()) : frame8.data());
        GlassProp glass{};
        glass.glass_on = rng.chance(0.7) ? 1 : 0;
        glass.optical_coefficient = rng.uniform(-10, 10);
        glass.refraction = rng.uniform(-30, 30);
        glass.aberration = rng.uniform(0, 60);
        read_glass(glass, rng.chance(0.3), s.glass);

        if (rng.chance(0.5)) {
            const int w = rng.integer(1, 100), h = rng.integer(1, 100);
            reflect8.resize(static_cast<size_t>(w) * h * 4);
            reflect16.resize(reflect8.size());
            for (size_t i = 0; i < reflect8.size(); ++i) {
                reflect8[i] = static_cast<uint8_t>(rng.integer(0, 255));
                reflect16[i] = static_cast<uint16_t>(rng.integer(0, 32768));
            }
            __Texture t{};
            t.present = 1;
            t.width = w;
            t.height = h;
            t.deep = deep ? 1 : 0;
            t.pixels = deep ? reinterpret_cast<unsigned char*>(reflect16.data()) : reflect8.data();
            MapSlot3ds slot{};
            std::strcpy(slot.name, "Reflect");
            slot.percent = rng.uniform(0.05f, 1);
            slot.scale_u = rng.uniform(0.5f, 3);
            slot.scale_v = rng.uniform(0.5f, 3);
            slot.offset_u = rng.uniform(-1, 1);
            slot.offset_v = rng.uniform(-1, 1);
            read_reflect(t, slot, s.reflect);
        }
        if (rng.chance(0.5)) {
            bump8 = synthetic::ray_texture();
            bump16 = synthetic::to_deep(bump8);
            __Texture t{};
            t.present = 1;
            t.width = 40;
            t.height = 40;
            t.deep = deep ? 1 : 0;
            t.pixels = deep ? reinterpret_cast<unsigned char*>(bump16.data()) : bump8.data();
            MapSlot3ds slot{};
            std::strcpy(slot.name, "Bump");
            slot.percent = rng.uniform(-0.2f, 0.2f);
            const bool plain = rng.chance(0.4);  // the plug-ins' scale 1, offset 0
            slot.scale_u = plain ? 1.0f : rng.uniform(0.5f, 3);
            slot.scale_v = plain ? 1.0f : rng.uniform(0.5f, 3);
            slot.offset_u = plain ? 0.0f : rng.uniform(-1, 1);
            slot.offset_v = plain ? 0.0f : rng.uniform(-1, 1);
            read_bump(t, slot, s.bump);
        }
    }
};

// Triangle attributes as triangle_attrs leaves them: corner normals of any length (now and
// then zero, so that the face normal stands in), unit face normal, texture directions, and
// fixed light directions only where there are at most two lights.
TriAttrs random_attrs(Rng& rng, const Scene& s) {
    TriAttrs a{};
    for (int k = 0; k < 3; ++k) {
        a.p[k] = {rng.uniform(-300, 300), rng.uniform(-300, 300), rng.uniform(-200, 200)};
        a.n[k] = rng.chance(0.05) ? Vec3{0, 0, 0} : rng.unit() * rng.uniform(0.01f, 3);
        a.u[k] = rng.uniform(-2, 2);
        a.v[k] = rng.uniform(-2, 2);
    }
    if (rng.chance(0.15)) {
        // Texture coordinates on the wrap's edges: just below 0 (wrapping to 1), zero, whole
        // numbers.
        const float edges[] = {-1e-9f, -0.0f, 0.0f, 1.0f, 2.0f, -3.0f};
        const float w = edges[rng.integer(0, 5)];
        for (int k = 0; k < 3; ++k)
            a.u[k] = a.v[k] = w;
    }
    a.face = rng.unit();
    if (a.face.z < 0) a.face = a.face * -1.0f;
    const Vec3 du = rng.unit(), dv = rng.unit();
    a.du[0] = du.x, a.du[1] = du.y, a.dv[0] = dv.x, a.dv[1] = dv.y;
    a.lights_fixed = s.light_count > 0 && s.light_count <= kFixedLights && rng.chance(0.6);
    for (int l = 0; l < kFixedLights; ++l) {
        a.to_light[l] = rng.unit();
        a.half[l] = normalize_or(a.to_light[l] + kViewer, kViewer);
    }
    a.x = nullptr;
    return a;
}

// wide: the eight-lane form against the scalar twin, not the four-lane one.
template <typename T>
void compare_phong_batches(Rng& rng, int batches, bool wide) {
    PhongBatch scalar, simd;
    for (int i = 0; i < batches; ++i) {
        RandomScene rs(rng, sizeof(T) == 2);
        const Scene& s = rs.scene;
        std::vector<TriAttrs> pool(static_cast<size_t>(rng.integer(1, 12)));
        for (TriAttrs& a : pool)
            a = random_attrs(rng, s);
        PhongBatch& f = scalar;
        f.count = rng.integer(1, kPhongBatch - 8);
        int k = 0;
        while (k < f.count) {
            // Runs of one triangle, as a row of pixels gives them, and single fragments.
            const TriAttrs* a = &pool[static_cast<size_t>(rng.integer(0, int(pool.size()) - 1))];
            const int run = rng.chance(0.5) ? rng.integer(1, 12) : 1;
            for (int r = 0; r < run && k < f.count; ++r, ++k) {
                f.attrs[k] = a;
                float b1 = rng.uniform(0, 1), b2 = rng.uniform(0, 1);
                if (b1 + b2 > 1) b1 = 1 - b1, b2 = 1 - b2;
                f.b0[k] = std::max(0.0f, 1.0f - b1 - b2);
                f.b1[k] = b1;
                f.b2[k] = b2;
                f.sx[k] = rng.uniform(-4, static_cast<float>(s.width) + 4);
                f.sy[k] = rng.uniform(-4, static_cast<float>(s.height) + 4);
                if (rng.chance(0.1)) {
                    // Glass reads on the frame's clamps: on the first and last texel centres
                    // and far outside.
                    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
                    const float xs[] = {0.5f, w - 0.5f, -1000.0f, w + 1000.0f, 0.0f};
                    const float ys[] = {0.5f, h - 0.5f, -1000.0f, h + 1000.0f, 0.0f};
                    f.sx[k] = xs[rng.integer(0, 4)];
                    f.sy[k] = ys[rng.integer(0, 4)];
                }
            }
        }
        simd = scalar;
        shade_phong_batch_scalar<T>(s, scalar);
#if VITRELLE_AVX2
        if (wide) {
            shade_phong_batch_avx2<T>(s, simd);
        } else {
            shade_phong_batch_sse2<T>(s, simd);
        }
#else
        shade_phong_batch_sse2<T>(s, simd);
#endif
        for (int j = 0; j < f.count; ++j) {
            const float want[3] = {scalar.r[j], scalar.g[j], scalar.b[j]};
            const float got[3] = {simd.r[j], simd.g[j], simd.b[j]};
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(bits(want[c]), bits(got[c]))
                    << "batch " << i << " fragment " << j << " channel " << c << ": " << want[c]
                    << " vs " << got[c] << " (lights " << s.light_count << ", glass "
                    << s.glass.on << ", reflect " << s.reflect.on << ", bump " << s.bump.on
                    << ", fixed " << scalar.attrs[j]->lights_fixed << ")";
            }
        }
    }
}

TEST(KernelTwins, PhongBatchMatchesItsScalarTwin) {
    Rng rng;
    compare_phong_batches<uint8_t>(rng, 3000, false);
    compare_phong_batches<uint16_t>(rng, 3000, false);
}

#if VITRELLE_AVX2
TEST(KernelTwins, EightLanePhongBatchMatchesItsScalarTwin) {
    if (!avx2_available()) GTEST_SKIP() << "this processor has no AVX2";
    Rng rng;
    compare_phong_batches<uint8_t>(rng, 3000, true);
    compare_phong_batches<uint16_t>(rng, 3000, true);
}
#endif

// Four samples against the depth buffer: edge values around zero (inside, outside and on the
// edge, with either bias), depths above, below and equal to the stored ones (of primitives
// listed before and after this one), partial lane counts; the buffers after each call and the
// answer must match.
// Random coverage constants and stored samples for the cover kernels: depths empty, equal to
// z0 or near it; ids near the primitive's half of the time, so that equal depths go both ways.
struct CoverCase {
    CoverConstants c{};
    int lanes = 4;
    float depth[4], bary[8];
    int32_t id[4];
};

CoverCase random_cover_case(Rng& rng, float area) {
    CoverCase k;
    k.c.bias1 = rng.chance(0.5) ? -1 : 0;
    k.c.bias2 = rng.chance(0.5) ? -1 : 0;
    k.c.inv_area = 1.0f / area;
    k.c.z0 = rng.uniform(-600, 600);
    k.c.dz1 = rng.chance(0.2) ? 0.0f : rng.uniform(-50, 50);
    k.c.dz2 = rng.uniform(-50, 50);
    k.c.local = rng.chance(0.5) ? rng.integer(0, 1000) : rng.integer(0, 1 << 20);
    k.lanes = rng.chance(0.7) ? 4 : rng.integer(1, 3);
    for (int s = 0; s < 4; ++s) {
        const int pick = rng.integer(0, 3);
        k.depth[s] = pick == 0   ? -std::numeric_limits<float>::infinity()
                     : pick == 1 ? k.c.z0
                                 : k.c.z0 + rng.uniform(-60, 60);
        k.id[s] = rng.integer(-1, 1000);
        k.bary[2 * s] = rng.uniform(0, 1);
        k.bary[2 * s + 1] = rng.uniform(0, 1);
    }
    return k;
}

// Runs both twins on copies of the case (each a callable over depth, id, bary) and compares
// what they took and left, bit for bit.
template <typename Scalar, typename Simd>
void expect_same_cover(const CoverCase& k, int i, Scalar&& scalar, Simd&& simd) {
    CoverCase a = k, b = k;
    const int took = scalar(a.depth, a.id, a.bary);
    const int took_simd = simd(b.depth, b.id, b.bary);
    ASSERT_EQ(took, took_simd) << "case " << i;
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(bits(a.depth[s]), bits(b.depth[s])) << "case " << i << " sample " << s;
        ASSERT_EQ(a.id[s], b.id[s]) << "case " << i << " sample " << s;
        ASSERT_EQ(bits(a.bary[2 * s]), bits(b.bary[2 * s])) << "case " << i;
        ASSERT_EQ(bits(a.bary[2 * s + 1]), bits(b.bary[2 * s + 1])) << "case " << i;
    }
}

// Random 32-bit edge values for N lanes: all within a few units (so that zeros and both signs
// meet) or spread up to 2^29, a tenth of them exactly 0.
template <int N>
void random_edges(Rng& rng, int32_t (&e)[3][N]) {
    const int spread = rng.chance(0.5) ? 4 : (1 << rng.integer(4, 29));
    for (auto& k : e)
        for (int32_t& v : k)
            v = rng.chance(0.1) ? 0 : rng.integer(-spread / 4, spread);
}

TEST(KernelTwins, CoverFourSamplesMatchesItsScalarTwin) {
    Rng rng;
    for (int i = 0; i < 300000; ++i) {
        int32_t e[3][4];
        random_edges(rng, e);
        const CoverCase k = random_cover_case(rng, static_cast<float>(rng.integer(1, 1 << 30)));
        auto vec = [](const int32_t* v) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        };
        expect_same_cover(
            k, i,
            [&](float* d, int32_t* id, float* b) {
                return cover4_scalar(e[0], e[1], e[2], k.lanes, k.c, d, id, b);
            },
            [&](float* d, int32_t* id, float* b) {
                return cover4_sse2(vec(e[0]), vec(e[1]), vec(e[2]), k.lanes, k.c, d, id, b);
            });
        if (HasFatalFailure()) return;
    }
}

TEST(KernelTwins, WideCoverFourSamplesMatchesItsScalarTwin) {
    Rng rng;
    for (int i = 0; i < 200000; ++i) {
        // Edge values up to 2^49 in size, as 64-bit lanes hold them.
        int64_t e[3][4];
        const int64_t spread = int64_t{1} << rng.integer(2, 49);
        for (auto& k : e) {
            for (int64_t& v : k) {
                const double f = static_cast<double>(rng.uniform(-0.25f, 1.0f));
                v = rng.chance(0.1) ? 0 : static_cast<int64_t>(f * static_cast<double>(spread));
            }
        }
        const CoverCase k = random_cover_case(
            rng, static_cast<float>(std::ldexp(rng.uniform(1, 2), rng.integer(0, 50))));
        __m128i v[3][2];
        for (int j = 0; j < 3; ++j) {
            v[j][0] = _mm_set_epi64x(e[j][1], e[j][0]);
            v[j][1] = _mm_set_epi64x(e[j][3], e[j][2]);
        }
        expect_same_cover(
            k, i,
            [&](float* d, int32_t* id, float* b) {
                return cover4_wide_scalar(e[0], e[1], e[2], k.lanes, k.c, d, id, b);
            },
            [&](float* d, int32_t* id, float* b) {
                return cover4_wide_sse2(v[0], v[1], v[2], k.lanes, k.c, d, id, b);
            });
        if (HasFatalFailure()) return;
    }
}

#if VITRELLE_AVX2
TEST(KernelTwins, EightSampleCoverMatchesItsScalarTwin) {
    if (!avx2_available()) GTEST_SKIP() << "this processor has no AVX2: the engine does not run it";
    Rng rng;
    for (int i = 0; i < 200000; ++i) {
        int32_t e[3][8];
        random_edges(rng, e);
        // Two pixels at four samples a pixel, neighbours in a row or in a column (a tile row of
        // samples apart); or, one sample a pixel, eight neighbouring pixels of a row (step 4),
        // or four pixels of two neighbouring rows (step 64).
        const int step = rng.chance(0.5) ? 4 : 64 * (rng.chance(0.5) ? 1 : 4);
        const int lanes = rng.chance(0.7) ? 8 : rng.integer(1, 7);
        // The first `lanes` of the eight, or as many of each half.
        const bool each = rng.chance(0.3);
        const int lanes_lo = each ? (lanes + 1) / 2 : std::min(lanes, 4);
        const int lanes_hi = each ? (lanes + 1) / 2 : std::max(lanes - 4, 0);
        const CoverCase first = random_cover_case(rng, static_cast<float>(rng.integer(1, 1 << 30)));
        const CoverCase second = random_cover_case(rng, 1.0f);
        std::vector<float> depth(static_cast<size_t>(step) + 4), bary(depth.size() * 2);
        std::vector<int32_t> id(depth.size());
        for (int s = 0; s < 4; ++s) {
            depth[static_cast<size_t>(s)] = first.depth[s];
            depth[static_cast<size_t>(step + s)] = second.depth[s] - second.c.z0 + first.c.z0;
            id[static_cast<size_t>(s)] = first.id[s];
            id[static_cast<size_t>(step + s)] = second.id[s];
            for (int j = 0; j < 2; ++j) {
                bary[static_cast<size_t>(2 * s + j)] = first.bary[2 * s + j];
                bary[static_cast<size_t>(2 * (step + s) + j)] = second.bary[2 * s + j];
            }
        }
        std::vector<float> depth_simd = depth, bary_simd = bary;
        std::vector<int32_t> id_simd = id;
        const int took = cover8_scalar(e[0], e[1], e[2], lanes_lo, lanes_hi, first.c, depth.data(),
                                       id.data(), bary.data(), step);
        const int took_simd =
            cover8_avx2_of(e[0], e[1], e[2], lanes_lo, lanes_hi, first.c, depth_simd.data(),
                           id_simd.data(), bary_simd.data(), step);
        ASSERT_EQ(took, took_simd) << "case " << i;
        for (size_t s = 0; s < depth.size(); ++s) {
            ASSERT_EQ(bits(depth[s]), bits(depth_simd[s])) << "case " << i << " sample " << s;
            ASSERT_EQ(id[s], id_simd[s]) << "case " << i << " sample " << s;
            ASSERT_EQ(bits(bary[2 * s]), bits(bary_simd[2 * s])) << "case " << i;
            ASSERT_EQ(bits(bary[2 * s + 1]), bits(bary_simd[2 * s + 1])) << "case " << i;
        }
    }
}
#endif

// Two neighbouring samples on each of two (four-lane) or four (eight-lane) rows a tile row apart,
// lane 2 y + x holding sample x of row y: each lane must do what the scalar cover does to its
// own sample, and no other sample of the buffers may change.
TEST(KernelTwins, RowsOfTwoSamplesCoverMatchesItsScalarTwin) {
    constexpr int kRow = 64;
    Rng rng;
    for (int i = 0; i < 100000; ++i) {
        int32_t e[3][8];
        random_edges(rng, e);
        const bool both = rng.chance(0.7);  // else only the first sample of each row
        const CoverCase first = random_cover_case(rng, static_cast<float>(rng.integer(1, 1 << 30)));
        const CoverCase second = random_cover_case(rng, 1.0f);
        std::vector<float> depth(4 * kRow + 4), bary(depth.size() * 2);
        std::vector<int32_t> id(depth.size());
        for (size_t s = 0; s < depth.size(); ++s) {  // what no lane may touch
            depth[s] = rng.uniform(-1.0f, 1.0f);
            id[s] = rng.integer(0, 1000);
            bary[2 * s] = bary[2 * s + 1] = rng.uniform(0.0f, 1.0f);
        }
        auto at = [](int lane) { return static_cast<size_t>(lane / 2 * kRow + lane % 2); };
        for (int lane = 0; lane < 8; ++lane) {
            const CoverCase& from = lane < 4 ? first : second;
            const int s = lane % 4;
            depth[at(lane)] = from.depth[s] - from.c.z0 + first.c.z0;
            id[at(lane)] = from.id[s];
            bary[2 * at(lane)] = from.bary[2 * s];
            bary[2 * at(lane) + 1] = from.bary[2 * s + 1];
        }
        auto scalar = [&](int lanes, std::vector<float>& d, std::vector<int32_t>& ids,
                          std::vector<float>& b) {
            int took = 0;
            for (int lane = 0; lane < lanes; ++lane) {
                if (!both && lane % 2 == 1) continue;
                const size_t a = at(lane);
                took += cover4_scalar(&e[0][lane], &e[1][lane], &e[2][lane], 1, first.c, &d[a],
                                      &ids[a], &b[2 * a]);
            }
            return took;
        };
        auto expect_same = [&](int lanes, auto&& simd) {
            std::vector<float> d = depth, b = bary, d_simd = depth, b_simd = bary;
            std::vector<int32_t> ids = id, ids_simd = id;
            ASSERT_EQ(scalar(lanes, d, ids, b), simd(d_simd.data(), ids_simd.data(), b_simd.data()))
                << "case " << i << ", " << lanes << " lanes";
            for (size_t s = 0; s < d.size(); ++s) {
                ASSERT_EQ(bits(d[s]), bits(d_simd[s])) << "case " << i << " sample " << s;
                ASSERT_EQ(ids[s], ids_simd[s]) << "case " << i << " sample " << s;
                ASSERT_EQ(bits(b[2 * s]), bits(b_simd[2 * s])) << "case " << i;
                ASSERT_EQ(bits(b[2 * s + 1]), bits(b_simd[2 * s + 1])) << "case " << i;
            }
        };
        auto vec = [](const int32_t* v) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        };
        expect_same(4, [&](float* d, int32_t* ids, float* b) {
            return cover4_rows2_sse2(vec(e[0]), vec(e[1]), vec(e[2]), both, first.c, d, ids, b,
                                     kRow);
        });
        if (HasFatalFailure()) return;
#if VITRELLE_AVX2
        if (avx2_available()) {
            expect_same(8, [&](float* d, int32_t* ids, float* b) {
                return cover8_quad_of(e[0], e[1], e[2], both, first.c, d, ids, b, kRow);
            });
            if (HasFatalFailure()) return;
        }
#endif
    }
}

template <int S>
void compare_block_depths(Rng& rng, int cases) {
    constexpr int kStride = 64 * S;
    std::vector<float> depth(static_cast<size_t>(kStride) * 16 + 4);
    for (int i = 0; i < cases; ++i) {
        // Full blocks mostly, and the partial ones of a frame's edge; empty samples none, few or
        // many; depths clustered so that equal values and both zeros occur.
        const int w = rng.chance(0.8) ? 16 : rng.integer(1, 16);
        const int h = rng.chance(0.8) ? 16 : rng.integer(1, 16);
        const double empty = rng.chance(0.3) ? 0.0 : rng.chance(0.5) ? 0.01 : 0.5;
        for (float& v : depth) {
            v = rng.chance(empty) ? -std::numeric_limits<float>::infinity()
                : rng.chance(0.1) ? (rng.chance(0.5) ? 0.0f : -0.0f)
                                  : static_cast<float>(rng.integer(-40, 40)) * 0.5f;
        }
        const BlockDepths a = block_depths_scalar<S>(depth.data(), kStride, w, h);
        std::vector<BlockDepths> simd = {block_depths_sse2<S>(depth.data(), kStride, w, h)};
#if VITRELLE_AVX2
        if (avx2_available()) {
            simd.push_back(S == 4 ? block_depths4_avx2(depth.data(), kStride, w, h)
                                  : block_depths1_avx2(depth.data(), kStride, w, h));
        }
#endif
        for (const BlockDepths& b : simd) {
            ASSERT_EQ(bits(a.far), bits(b.far)) << "case " << i;
            ASSERT_EQ(bits(a.written_far), bits(b.written_far)) << "case " << i;
            ASSERT_EQ(a.empty, b.empty) << "case " << i;
            ASSERT_EQ(a.x0, b.x0) << "case " << i;
            ASSERT_EQ(a.y0, b.y0) << "case " << i;
            ASSERT_EQ(a.x1, b.x1) << "case " << i;
            ASSERT_EQ(a.y1, b.y1) << "case " << i;
        }
        // The scalar twin against the plain definition (order aside, which only a zero's sign
        // could show).
        float far = std::numeric_limits<float>::infinity(), written = far;
        int x0 = w, y0 = h, x1 = -1, y1 = -1, empties = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int s = 0; s < S; ++s) {
                    const float v = depth[static_cast<size_t>(y * kStride + x * S + s)];
                    far = std::min(far, v);
                    if (v == -std::numeric_limits<float>::infinity()) {
                        ++empties;
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    } else {
                        written = std::min(written, v);
                    }
                }
            }
        }
        ASSERT_EQ(far, a.far) << "case " << i;
        ASSERT_EQ(written, a.written_far) << "case " << i;
        ASSERT_EQ(empties, a.empty) << "case " << i;
        ASSERT_EQ(x0, a.x0) << "case " << i;
        ASSERT_EQ(y0, a.y0) << "case " << i;
        ASSERT_EQ(x1, a.x1) << "case " << i;
        ASSERT_EQ(y1, a.y1) << "case " << i;
    }
}

TEST(KernelTwins, BlockDepthsMatchItsScalarTwin) {
    Rng rng;
    compare_block_depths<1>(rng, 20000);
    compare_block_depths<4>(rng, 20000);
}

// A coordinate for the corner test: ordinary, on a rounding tie, or at the edges of what a
// corner may be (the guard band, with the centre added, and non-finite values).
float corner_coordinate(Rng& rng, int center) {
    const float band = static_cast<float>(kGuardBandPixels);
    const float inf = std::numeric_limits<float>::infinity();
    switch (rng.integer(0, 9)) {
        case 0:
            return rng.chance(0.5) ? band : -band;
        case 1:
            return std::nextafter(rng.chance(0.5) ? band : -band, rng.chance(0.5) ? inf : 0.0f);
        case 2: {  // the corner at the guard band's edge once the centre is added, or a step past
            const double edge = (rng.chance(0.5) ? 1.0 : -1.0) * static_cast<double>(kGuardFixed);
            return static_cast<float>((edge + rng.integer(-2, 2) * 0.5) / kSubpixel - center);
        }
        case 3: {
            const float special[] = {inf,
                                     -inf,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -0.0f};
            return special[rng.integer(0, 6)];
        }
        case 4:  // halfway between two 1/256 steps
            return (static_cast<float>(rng.integer(-400000, 400000)) + 0.5f) / kSubpixel;
        default:
            return rng.uniform(-5000.0f, 5000.0f);
    }
}

TEST(KernelTwins, ScreenCornersMatchItsScalarTwin) {
    Rng rng;
    int kept = 0, dropped = 0;
    for (int i = 0; i < 200000; ++i) {
        int center[2];
        for (int& c : center) {
            const int edge = 2 * kGuardBandPixels;
            switch (rng.integer(0, 7)) {
                case 0:
                    c = rng.chance(0.5) ? edge : -edge;
                    break;
                case 1:
                    c = rng.chance(0.5) ? edge + 1 : -edge - 1;
                    break;
                case 2:
                    c = rng.chance(0.5) ? std::numeric_limits<int>::max()
                                        : std::numeric_limits<int>::min();
                    break;
                case 3:  // a corner near the centre then lies near the guard band's edge
                    c = (rng.chance(0.5) ? 1 : -1) * kGuardBandPixels + rng.integer(-2, 2);
                    break;
                default:
                    c = rng.integer(-4000, 4000);
            }
        }
        __Point3ds points[3] = {};
        const __Point3ds* p[3];
        for (int k = 0; k < 3; ++k) {
            __Point3ds& q = points[k];
            // Most corners ordinary, so that whole triangles pass too.
            const bool edge = rng.chance(0.15);
            q.x = edge ? corner_coordinate(rng, center[0]) : rng.uniform(-3000.0f, 3000.0f);
            q.y = edge ? corner_coordinate(rng, center[1]) : rng.uniform(-3000.0f, 3000.0f);
            q.z = rng.chance(0.05) ? corner_coordinate(rng, 0) : rng.uniform(-500.0f, 500.0f);
            // The bytes after z, whatever they hold (a NaN's bits here), are not looked at.
            q.active = static_cast<unsigned char>(rng.integer(0, 255));
            for (unsigned char& b : q.reserved_13)
                b = static_cast<unsigned char>(rng.integer(0, 255));
            p[k] = &q;
        }
        ScreenTri scalar{}, simd{};
        const bool a = screen_corners_scalar(p, center[0], center[1], scalar);
        const bool b = screen_corners_sse2(p, center[0], center[1], simd);
        ASSERT_EQ(a, b) << "case " << i;
        if (!a) {
            ++dropped;
            continue;
        }
        ++kept;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(scalar.x[k], simd.x[k]) << "case " << i;
            ASSERT_EQ(scalar.y[k], simd.y[k]) << "case " << i;
            ASSERT_EQ(bits(scalar.z[k]), bits(simd.z[k])) << "case " << i;
        }
    }
    // Both outcomes are met many times over.
    EXPECT_GT(kept, 20000);
    EXPECT_GT(dropped, 20000);
}

#else

TEST(KernelTwins, NoSimdKernelsOnThisTarget) {
    GTEST_SKIP() << "built without SSE2: the engine runs the scalar twins only";
}

#endif

}  // namespace

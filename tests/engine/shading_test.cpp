// The look: refraction, aberration, opacity and alpha, the draw modes, quality, the maps, depth
// of channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Settings;

// One large triangle over the whole frame, every corner with the same normal.
synthetic::Mesh cover(int w, int h, float nx, float ny, float nz) {
    synthetic::Mesh m;
    const float xs[3] = {-2.0f * w, 2.0f * w, 0}, ys[3] = {-2.0f * h, -2.0f * h, 2.0f * h};
    for (int k = 0; k < 3; ++k) {
        __Point3ds p{};
        p.x = xs[k];
        p.y = ys[k];
        p.active = 1;
        p.has_normal = 1;
        p.nx = nx;
        p.ny = ny;
        p.nz = nz;
        p.u = k == 0 ? 0.5f : (k == 1 ? 0.01f : 0.98f);
        p.v = k == 0 ? 0.98f : 0.01f;
        m.points.push_back(p);
    }
    __Triangle3ds t{};
    t.index1 = 1;
    t.index2 = 2;
    m.triangles.push_back(t);
    return m;
}

// A frame whose red, green and blue rise along x by one level per pixel (and differ from each
// other), so that a displacement reads off the value.
std::vector<uint8_t> ramp(int w, int h) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(x + 20);
            p[2] = static_cast<uint8_t>(x + 40);
            p[3] = 255;
        }
    }
    return f;
}

// Glass with full transmission and nothing else: each channel shows the source at
// x + refraction x n.x, scaled per channel by 1 - aberration / 100 (red), 1 (green) and
// 1 + aberration / 100 (blue).
TEST(Glass, SourceSeenThroughIsDisplacedAlongTheNormal) {
    const int w = 200, h = 40;
    const std::vector<uint8_t> src = ramp(w, h);
    struct Case {
        float refraction, aberration, oc, nx, nz;
        bool multi;  // __SetUseMultyRefract: light crosses two faces, twice the shift
    };
    for (const Case& c : {Case{-5, 0, 10, 1, 0, false}, Case{8, 0, 10, 0.6f, 0.8f, false},
                          Case{-5, 20, 10, 1, 0, false}, Case{10, 50, 10, -1, 1, false},
                          Case{6, 0, -10, 1, 0, false}, Case{-4, 10, 10, 1, 0, true}}) {
        SCOPED_TRACE(::testing::Message() << "refraction " << c.refraction << " aberration "
                                          << c.aberration << " oc " << c.oc);
        synthetic::Records r = engine_test::plain_records();
        r.glass.glass_on = 1;
        r.glass.refraction = c.refraction;
        r.glass.aberration = c.aberration;
        r.glass.optical_coefficient = c.oc;
        std::vector<uint8_t> out(src.size(), 0);
        const synthetic::Mesh m = cover(w, h, c.nx, 0, c.nz);
        engine_test::apply(Settings{});
        __SetUseMultyRefract(c.multi ? 1 : 0);
        __RasterScene(out.data(), const_cast<uint8_t*>(src.data()), w, h, w * 4, 3, 1,
                      const_cast<__Triangle3ds*>(m.triangles.data()),
                      const_cast<__Point3ds*>(m.points.data()), w >> 1, h >> 1, 1, &r.material,
                      r.textures, r.light_count, r.lights, &r.glass);
        __SetUseMultyRefract(0);
        const float len = std::sqrt(c.nx * c.nx + c.nz * c.nz);
        const float shift = (c.oc < 0 ? -1 : 1) * (c.multi ? 2 : 1) * c.refraction * c.nx / len;
        const float k[3] = {1 - c.aberration / 100, 1, 1 + c.aberration / 100};
        const int x = 100;
        for (int ch = 0; ch < 3; ++ch) {
            float expected = static_cast<float>(x + 20 * ch) + shift * k[ch];
            EXPECT_NEAR(out[(20 * w + x) * 4 + ch], expected, 0.6f) << "channel " << ch;
        }
    }
}

// The optical coefficient weighs the source seen through against the lit material: at 0 only
// the material shows, at 10 (or -10) only the source, in between a blend.
TEST(Glass, OpticalCoefficientWeighsTheSourceAgainstTheMaterial) {
    const int w = 64, h = 32;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4, 200);
    synthetic::Records r = engine_test::plain_records();
    r.material.self_illum = 1;  // the material shows its diffuse colour unlit
    for (int c = 0; c < 3; ++c)
        r.material.diffuse[c] = 40.0f / 255;
    r.glass.glass_on = 1;
    r.glass.refraction = 0;
    for (float oc : {0.0f, 2.5f, 7.5f, 10.0f, -10.0f}) {
        r.glass.optical_coefficient = oc;
        std::vector<uint8_t> out(src.size(), 0);
        engine_test::render(Settings{}, out, src, w, h, cover(w, h, 0, 0, 1), r);
        const float t = std::min(1.0f, std::fabs(oc) / 10);
        EXPECT_NEAR(out[(10 * w + 10) * 4], 200 * t + 40 * (1 - t), 0.6f) << oc;
    }
}

// Over transparent black the output alpha is the coverage times the opacity, and the colour is
// what the frost put there; over an opaque frame alpha stays opaque.
TEST(Alpha, FrostRaisesAlphaByCoverageTimesOpacity) {
    const int w = 64, h = 32;
    const std::vector<uint8_t> src = ramp(w, h);
    for (bool glass : {false, true}) {
        for (float transparency : {0.0f, -0.25f, -1.0f}) {
            SCOPED_TRACE(::testing::Message()
                         << "glass " << glass << " transparency " << transparency);
            synthetic::Records r =
                synthetic::default_records(glass, nullptr, false, nullptr, 0, 0, false);
            r.material.transparency = transparency;
            std::vector<uint8_t> clear(src.size(), 0);
            engine_test::render(Settings{}, clear, src, w, h, cover(w, h, 0.3f, 0.2f, 1), r);
            const int alpha = static_cast<int>((1 + transparency) * 255 + 0.5f);
            EXPECT_EQ(clear[(10 * w + 10) * 4 + 3], alpha);
            if (alpha == 255) {
                EXPECT_GT(clear[(10 * w + 10) * 4 + 1], 20);
            }
            std::vector<uint8_t> over = src;
            engine_test::render(Settings{}, over, src, w, h, cover(w, h, 0.3f, 0.2f, 1), r);
            EXPECT_EQ(over[(10 * w + 10) * 4 + 3], 255);
        }
    }
    // At quality 1 an edge on a pixel boundary (mesh x = 0 is screen x = 32) leaves pixel 31
    // whole and pixel 32 untouched; an edge through the middle of pixel 32 (mesh x = 0.5)
    // covers two of its four samples, half the opacity.
    synthetic::Records r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
    Settings s;
    s.quality = 1;
    for (float edge : {0.0f, 0.5f}) {
        synthetic::Mesh m;
        synthetic::add_triangle(m, -1000, -1000, 0, edge, -1000, 0, edge, 1000, 0);
        std::vector<uint8_t> clear(static_cast<size_t>(w) * h * 4, 0);
        engine_test::render(s, clear, src, w, h, m, r);
        EXPECT_EQ(clear[(10 * w + 31) * 4 + 3], 255);
        EXPECT_EQ(clear[(10 * w + 32) * 4 + 3], edge == 0 ? 0 : 128);
    }
}

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

struct FrostScene {
    int w = 320, h = 180;
    synthetic::Mesh mesh = synthetic::frost_mesh(320, 180, 20000, 5);
    std::vector<uint8_t> bg = synthetic::background(320, 180);
    std::vector<uint8_t> bump = synthetic::ray_texture();

    std::vector<uint8_t> draw(const Settings& s, synthetic::Records& r) const {
        std::vector<uint8_t> out = bg;
        engine_test::render(s, out, bg, w, h, mesh, r);
        return out;
    }
    synthetic::Records records(bool glass, bool bumped = true, bool reflect = false) const {
        return synthetic::default_records(glass, bumped ? bump.data() : nullptr, false,
                                          reflect ? bg.data() : nullptr, w, h, false);
    }
};

// Each draw mode draws a picture of its own; any other mode value draws as Phong.
TEST(Modes, EveryModeLooksItsOwnAndUnknownModesArePhong) {
    const FrostScene f;
    const unsigned char modes[] = {0, 1, 2, 3, 6, 8, 9};
    for (bool glass : {false, true}) {
        SCOPED_TRACE(glass);
        std::vector<std::vector<uint8_t>> pictures;
        for (unsigned char m : modes) {
            Settings s;
            s.mode = m;
            synthetic::Records r = f.records(glass);
            pictures.push_back(f.draw(s, r));
            EXPECT_GT(mean_difference(pictures.back(), f.bg), 1.0) << "mode " << int(m);
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            for (size_t j = i + 1; j < pictures.size(); ++j) {
                EXPECT_GT(mean_difference(pictures[i], pictures[j]), 0.5)
                    << "modes " << int(modes[i]) << " and " << int(modes[j]);
            }
        }
        for (unsigned char unknown : {4, 5, 7, 10, 255}) {
            Settings s;
            s.mode = unknown;
            synthetic::Records r = f.records(glass);
            EXPECT_EQ(f.draw(s, r), pictures[4]) << "mode " << int(unknown);
        }
    }
}

// Quality 0 takes one sample per pixel: a solid triangle's pixels are all or nothing. Quality
// 1 gives its edges intermediate coverage.
TEST(Quality, HighQualityAntialiasesEdges) {
    const int w = 64, h = 64;
    synthetic::Mesh m;
    synthetic::add_triangle(m, -25.3f, -20.1f, 0, 27.7f, -8.4f, 0, -3.2f, 26.9f, 0);
    for (unsigned char quality : {0, 1}) {
        std::vector<uint8_t> buf(static_cast<size_t>(w) * h * 4, 0);
        engine_test::Settings s;
        s.quality = quality;
        engine_test::apply(s);
        __RasterSolid(buf.data(), w, h, w * 4, 3, 1, m.triangles.data(), m.points.data(), w >> 1,
                      h >> 1, 1, 1, 1, 1);
        int partial = 0;
        for (size_t p = 3; p < buf.size(); p += 4)
            partial += buf[p] != 0 && buf[p] != 255;
        if (quality == 0) {
            EXPECT_EQ(partial, 0);
        } else {
            EXPECT_GT(partial, 60);
        }
    }
}

// The bump and reflection maps change the picture only when both the texture entry is present
// and its map slot is named, and (bump) its percent is not 0.
TEST(Maps, BumpAndReflectionApplyOnlyWhenPresentAndNamed) {
    const FrostScene f;
    Settings s;
    for (bool glass : {false, true}) {
        SCOPED_TRACE(glass);
        synthetic::Records plain = f.records(glass, false, false);
        const std::vector<uint8_t> base = f.draw(s, plain);

        synthetic::Records bumped = f.records(glass, true, false);
        EXPECT_GT(mean_difference(f.draw(s, bumped), base), 0.3);
        synthetic::Records no_percent = bumped;
        no_percent.material.maps[kBumpSlot].percent = 0;
        EXPECT_EQ(f.draw(s, no_percent), base);
        synthetic::Records unnamed = bumped;
        unnamed.material.maps[kBumpSlot].name[0] = '\0';
        EXPECT_EQ(f.draw(s, unnamed), base);
        synthetic::Records absent = bumped;
        absent.textures[kBumpTexture].present = 0;
        EXPECT_EQ(f.draw(s, absent), base);

        synthetic::Records reflect = f.records(glass, false, true);
        EXPECT_GT(mean_difference(f.draw(s, reflect), base), 0.3);
        synthetic::Records unnamed_reflect = reflect;
        unnamed_reflect.material.maps[kReflectSlot].name[0] = '\0';
        EXPECT_EQ(f.draw(s, unnamed_reflect), base);
        synthetic::Records absent_reflect = reflect;
        absent_reflect.textures[kReflectTexture].present = 0;
        EXPECT_EQ(f.draw(s, absent_reflect), base);
    }
}

// Self illumination lifts the side no light reaches; highlights come from the lights.
TEST(Lighting, SelfIlluminationLiftsTheUnlitSide) {
    const int w = 32, h = 32;
    const std::vector<uint8_t> black(static_cast<size_t>(w) * h * 4, 0);
    synthetic::Records r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
    r.light_count = 1;  // light 1 sits at +x; the surface leans to -x, away from it
    const synthetic::Mesh away = cover(w, h, -1, 0, 0.05f);
    auto level = [&](float self_illum) {
        r.material.self_illum = self_illum;
        std::vector<uint8_t> out = black;
        engine_test::render(Settings{}, out, black, w, h, away, r);
        return int(out[(16 * w + 16) * 4 + 1]);
    };
    const int dark = level(0), lifted = level(0.5f), full = level(1);
    EXPECT_LT(dark, 30);
    EXPECT_GT(lifted, dark + 60);
    EXPECT_GE(full, lifted);
    // Double-sided, the light reaches the face turned away from it as well.
    engine_test::apply(Settings{});
    __SetDubleSide(1);
    r.material.self_illum = 0;
    std::vector<uint8_t> both = black;
    __RasterScene(both.data(), const_cast<uint8_t*>(black.data()), w, h, w * 4, 3, 1,
                  const_cast<__Triangle3ds*>(away.triangles.data()),
                  const_cast<__Point3ds*>(away.points.data()), w >> 1, h >> 1, 1, &r.material,
                  r.textures, r.light_count, r.lights, &r.glass);
    __SetDubleSide(0);
    EXPECT_GT(int(both[(16 * w + 16) * 4 + 1]), dark + 60);
    // Facing the light, a shiny white highlight outshines the grey diffuse colour.
    r.material.self_illum = 0.1f;
    std::vector<uint8_t> lit = black;
    const float hx = 0.38f, hz = 0.92f;  // about the half vector of light 1 and the viewer
    engine_test::render(Settings{}, lit, black, w, h, cover(w, h, hx, 0, hz), r);
    EXPECT_GT(lit[(16 * w + 16) * 4 + 1], 245);
}

// 8-bit and 16-bit frames of the same scene agree after scaling.
TEST(Depth, EightAndSixteenBitAgree) {
    const FrostScene f;
    const std::vector<uint16_t> bg16 = synthetic::to_deep(f.bg);
    const std::vector<uint16_t> bump16 = synthetic::to_deep(f.bump);
    for (unsigned char mode : {0, 1, 2, 3, 6, 8, 9}) {
        for (unsigned char quality : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << int(mode) << " quality " << int(quality));
            Settings s;
            s.mode = mode;
            s.quality = quality;
            synthetic::Records r8 = synthetic::default_records(true, f.bump.data(), false,
                                                               f.bg.data(), f.w, f.h, false);
            synthetic::Records r16 =
                synthetic::default_records(true, bump16.data(), true, bg16.data(), f.w, f.h, true);
            std::vector<uint8_t> out8 = f.draw(s, r8);
            std::vector<uint16_t> out16 = bg16;
            engine_test::render(s, out16, bg16, f.w, f.h, f.mesh, r16);
            int worst = 0;
            double sum = 0;
            for (size_t i = 0; i < out8.size(); ++i) {
                int scaled = (out16[i] * 255 + 16384) / 32768;
                int d = std::abs(scaled - int(out8[i]));
                worst = std::max(worst, d);
                sum += d;
            }
            EXPECT_LE(worst, 3);
            EXPECT_LT(sum / static_cast<double>(out8.size()), 0.1);
            EXPECT_GT(mean_difference(out8, f.bg), 1.0);
        }
    }
}

}  // namespace

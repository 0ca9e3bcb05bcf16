// The records of a render turned into the engine's own models: material, bump field,
// reflection map, glass and lights, every field checked once.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/memory_p.h"
#include "engine/shading_p.h"

namespace vitrelle {
// Replaces non-finite fields with fallbacks, limits most ranges, and works out in advance what
// fragments would otherwise recompute: highlight powers, bump slopes and a shrunken reflection
// map. The readers do not depend on each other; default_material alone goes through another one,
// read_material. Both map readers clear `on` first and set it last, so an early return or a failed
// allocation leaves that map off.
void read_material(const material3ds& m, MaterialModel& out) {
    for (int c = 0; c < 3; ++c) {
        out.ambient[c] = clamp01(finite_or(m.ambient[c], 0));
        out.diffuse[c] = clamp01(finite_or(m.diffuse[c], 0));
        out.specular[c] = clamp01(finite_or(m.specular[c], 0));
    }
    const float shininess = std::max(0.0f, finite_or(m.shininess, 0));
    // The exponent stays within 1..4096; a shininess of 1.5 gives 1 + 16 * 1.5 = 25.
    out.exponent = std::min(1.0f + 16.0f * shininess, 4096.0f);
    // Solves x^exponent = 1e-6 for x: about 0.575 at exponent 25 and 0.9966 at 4096. The cap on
    // the exponent keeps this below 1, so the span that power_scale divides by stays positive.
    out.spec_cutoff = static_cast<float>(std::exp(std::log(1e-6) / out.exponent));
    const double span = 1.0 - out.spec_cutoff;
    out.power_scale = static_cast<float>(kPowerSteps / span);
    for (int i = 0; i <= kPowerSteps; ++i) {
        out.power[i] = static_cast<float>(
            std::pow(out.spec_cutoff + span * i / kPowerSteps, static_cast<double>(out.exponent)));
    }
    // A cosine of exactly 1 lands on entry kPowerSteps; the repeated last value gives linear
    // interpolation a right-hand neighbour there.
    out.power[kPowerSteps + 1] = out.power[kPowerSteps];
    out.spec_strength = std::min(std::max(0.0f, finite_or(m.shin_strength, 0)) / 10.0f, 100.0f);
    out.self_illum = clamp01(finite_or(m.self_illum, 0));
    out.opacity = clamp01(1.0f + finite_or(m.transparency, 0));
}

// Fills a zeroed record and converts it like any other, so the same limits apply. The zero
// transparency makes it opaque, and shin_strength 10 becomes a highlight gain of 1.
void default_material(MaterialModel& out) {
    material3ds m{};
    for (int c = 0; c < 3; ++c)
        m.ambient[c] = m.diffuse[c] = 0.75f, m.specular[c] = 1.0f;
    m.shininess = 1.5f;
    m.shin_strength = 10.0f;
    m.self_illum = 0.1f;
    read_material(m, out);
}

// Expects an entry that carries pixels, since t.present is not consulted here. A zero percent or
// more than 2^24 texels (4096 x 4096 still passes) leaves the bump off.
void read_bump(const __Texture& t, const MapSlot3ds& slot, BumpField& f) {
    f.on = false;
    const float percent = finite_or(slot.percent, 0);
    if (percent == 0 || static_cast<int64_t>(t.width) * t.height > (1 << 24)) return;
    f.width = t.width;
    f.height = t.height;
    f.strength = percent;
    f.scale_u = finite_or(slot.scale_u, 1);
    f.scale_v = finite_or(slot.scale_v, 1);
    f.offset_u = finite_or(slot.offset_u, 0);
    f.offset_v = finite_or(slot.offset_v, 0);
    // Height: the first texture channel (blue), which carries the bump image's grey level.
    const size_t texels = static_cast<size_t>(t.width) * t.height;
    // Heights need their own array because each slope reads neighbouring texels.
    std::vector<float> h;
    claimed_resize(h, texels);
    for (size_t i = 0; i < texels; ++i) {
        h[i] = t.deep ? reinterpret_cast<const uint16_t*>(t.pixels)[i * 4] /
                            ChannelDepth<uint16_t>::max
                      : t.pixels[i * 4] / ChannelDepth<uint8_t>::max;
    }
    // Central differences (one-sided at the borders), as slopes per unit of u and v.
    claimed_resize(f.slope, texels * 2);
    const int w = t.width, hh = t.height;
    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < w; ++x) {
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, w - 1);
            const int yu = std::max(y - 1, 0), yd = std::min(y + 1, hh - 1);
            const size_t i = static_cast<size_t>(y) * w + x;
            // Multiplying by the width turns a per-texel difference into one per unit of u. With w
            // = 4, x = 1 gives (h[2] - h[0]) / 2 * 4 and the border x = 0 gives (h[1] - h[0]) / 1
            // * 4; a map one texel wide has no slope.
            float gu =
                xr > xl
                    ? (h[static_cast<size_t>(y) * w + xr] - h[static_cast<size_t>(y) * w + xl]) /
                          static_cast<float>(xr - xl) * static_cast<float>(w)
                    : 0.0f;
            float gv =
                yd > yu
                    ? (h[static_cast<size_t>(yd) * w + x] - h[static_cast<size_t>(yu) * w + x]) /
                          static_cast<float>(yd - yu) * static_cast<float>(hh)
                    : 0.0f;
            f.slope[i * 2] = gu;
            f.slope[i * 2 + 1] = gv;
        }
    }
    f.on = true;
}

void read_reflect(const __Texture& t, const MapSlot3ds& slot, ReflectMap& r) {
    r.on = false;
    const float percent = finite_or(slot.percent, 0);
    if (percent == 0) return;
    r.percent = percent;
    r.scale_u = finite_or(slot.scale_u, 1);
    r.scale_v = finite_or(slot.scale_v, 1);
    r.offset_u = finite_or(slot.offset_u, 0);
    r.offset_v = finite_or(slot.offset_v, 0);
    // Box filter: output texel (i, j) averages the layer's texels whose centres fall in it.
    r.width = std::min(t.width, kReflectSize);
    r.height = std::min(t.height, kReflectSize);
    claimed_assign(r.rgb, static_cast<size_t>(r.width) * r.height * 3, 0.0f);
    std::vector<float> weight;
    claimed_assign(weight, static_cast<size_t>(r.width) * r.height, 0.0f);
    const float max = t.deep ? ChannelDepth<uint16_t>::max : ChannelDepth<uint8_t>::max;
    const uint16_t* deep = reinterpret_cast<const uint16_t*>(t.pixels);
    for (int y = 0; y < t.height; ++y) {
        const int j = static_cast<int>(static_cast<int64_t>(y) * r.height / t.height);
        for (int x = 0; x < t.width; ++x) {
            // With 100 columns reduced to 64, x = 0 and 1 both go to column 0 and x = 2 to column
            // 1. The 64-bit product cannot overflow.
            const int i = static_cast<int>(static_cast<int64_t>(x) * r.width / t.width);
            const size_t src = (static_cast<size_t>(y) * t.width + x) * 4;
            const size_t dst = static_cast<size_t>(j) * r.width + i;
            for (int k = 0; k < 3; ++k) {  // texture channels are blue, green, red
                r.rgb[dst * 3 + k] += t.deep ? deep[src + 2 - k] : t.pixels[src + 2 - k];
            }
            weight[dst] += 1.0f;
        }
    }
    for (size_t i = 0; i < weight.size(); ++i) {
        // One factor both averages the sum and scales the channels by their maximum.
        const float k = weight[i] > 0 ? 1.0f / (weight[i] * max) : 0.0f;
        for (int c = 0; c < 3; ++c)
            r.rgb[i * 3 + c] *= k;
    }
    r.on = true;
}

void read_glass(const GlassProp& g, bool multi_refract, GlassModel& out) {
    out.on = g.glass_on != 0;
    const float oc = finite_or(g.optical_coefficient, 0);
    out.transmission = clamp01(std::fabs(oc) / 10.0f);
    const float refraction = std::min(std::max(finite_or(g.refraction, 0), -4096.0f), 4096.0f);
    // A negative coefficient reverses the displacement while its size alone sets the transmission:
    // -5 with refraction 3 gives 0.5 and -3, or -6 with multi_refract.
    out.shift = (oc < 0 ? -refraction : refraction) * (multi_refract ? 2.0f : 1.0f);
    out.spread = std::min(std::max(0.0f, finite_or(g.aberration, 0)) / 100.0f, 100.0f);
}

void read_lights(int count, const light3ds* lights, Scene& s) {
    s.light_count = 0;
    if (lights == nullptr) return;
    for (int i = 0; i < count && i < kMaxLights; ++i) {
        const light3ds& l = lights[i];
        const float k = std::max(0.0f, finite_or(l.multiplier, 0));
        // A light with a non-finite position does not advance light_count, so the next one
        // overwrites its slot. It still uses up one of the kMaxLights records examined.
        LightModel& m = s.lights[s.light_count];
        bool ok = true;
        for (int c = 0; c < 3; ++c) {
            ok = ok && std::isfinite(l.position[c]);
            m.position[c] = l.position[c];
            m.rgb[c] = std::max(0.0f, finite_or(l.color[c], 0)) * k;
        }
        if (ok) ++s.light_count;
    }
}

}  // namespace vitrelle

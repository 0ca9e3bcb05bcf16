#include "growth/elements.h"

#include "pattern/curls.h"
#include "pattern/fronds.h"
#include "pattern/random.h"

namespace {

// ---- Basement: base triangle + frond ------------------------------------------------------

uint32_t basement_link_seed(const WalkSettings& s, int link, void*) {
    return static_cast<uint32_t>(s.seed + 1212 + link);
}

void place_frond(const WalkSettings& s, const WalkStep& e, TriangleList& list, void*) {
    // The base triangle comes first: both draw from the generator.
    build_frond_base(list, e.px, e.py, e.ex, e.ey, e.dx, e.dy, e.step / 2);
    grow_frond(e.link, static_cast<unsigned char>(s.kind), list, 0, e.px, e.py, 0, e.dx, e.dy,
               e.width, e.length, s.proportion_length, s.proportion_width, s.dispersion, s.lose,
               s.max_triangles, s.max_iterations);
}

// ---- Up: curl chain or fern ----------------------------------------------------------------

uint32_t up_link_seed(const WalkSettings& s, int link, void* state) {
    const auto* up = static_cast<const UpWalkState*>(state);
    return static_cast<uint32_t>(s.seed + link) + up->last_draw;
}

void place_curl_or_fern(const WalkSettings& s, const WalkStep& e, TriangleList& list, void* state) {
    auto* up = static_cast<UpWalkState*>(state);
    // The direction's compass bearing in radians, less a quarter turn.
    float a = static_cast<float>(bearing_degrees(e.dx, e.dy, 0, 0) * 0.017453292519943295 -
                                 1.5707963267948966);
    const int r = random_next();
    up->last_draw = static_cast<uint32_t>(r);
    const float u = static_cast<float>(r % 1000) / 1000.0f;
    a = a + (u - 0.5f) * s.dispersion;
    float t = e.turn * (u * s.dispersion / 3 + 0.5f);
    if (u < 0.5f) t = -t;
    const int iterations = s.max_iterations > 0 ? s.max_iterations : 1;
    const int count = r % iterations + 1;
    const float z = static_cast<float>(r % 50 + 20);
    float q = t + s.dispersion + 2.5f * t * (u - 0.5f);
    if (q < 0.5f && q > -0.5f) q = q >= 0 ? 0.5f : -0.5f;

    bool fern = false;
    float t2 = t;
    if (s.kind == 3) {
        fern = (r % 2) == 0;
        if (!fern) t2 = 1.5f * t;
    } else if (s.kind == 2) {
        fern = true;
    }
    if (fern) {
        const FernStyle style = u > 0.5f ? kFernStemFollowing : kFernParallel;
        build_fern(style, list, e.px, e.py, z, a, t2, e.length, e.width, s.max_triangles, -1, 0.5f,
                   q, 0);
    } else {
        build_curl_chain(count, list, e.px, e.py, z, a, t2, e.length, e.width, u > 0.5f, -1);
    }
}

}  // namespace

WalkRules basement_walk_rules() noexcept {
    return WalkRules{5, 10, 10, basement_link_seed, place_frond, nullptr};
}

WalkRules up_walk_rules(UpWalkState& state) noexcept {
    return WalkRules{2, 40, 10, up_link_seed, place_curl_or_fern, &state};
}

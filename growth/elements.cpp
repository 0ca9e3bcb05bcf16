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

void place_curl_or_fern(const WalkSettings& s, const WalkStep& step, TriangleList& list,
                        void* state) {
    const int r = random_next();
    static_cast<UpWalkState*>(state)->last_draw = static_cast<uint32_t>(r);
    const UpElement e = choose_up_element(s, step, r);
    if (e.fern) {
        build_fern(static_cast<FernStyle>(e.fern_style), list, step.px, step.py, e.z, e.angle,
                   e.turn, step.length, step.width, s.max_triangles, -1, 0.5f, e.frond_sweep, 0);
    } else {
        build_curl_chain(e.count, list, step.px, step.py, e.z, e.angle, e.turn, step.length,
                         step.width, e.fan, -1);
    }
}

}  // namespace

UpElement choose_up_element(const WalkSettings& s, const WalkStep& step, int r) noexcept {
    UpElement e;
    // The direction's compass bearing in radians, less a quarter turn.
    float a = static_cast<float>(bearing_degrees(step.dx, step.dy, 0, 0) * 0.017453292519943295 -
                                 1.5707963267948966);
    const float u = static_cast<float>(r % 1000) / 1000.0f;
    a = a + (u - 0.5f) * s.dispersion;
    float t = step.turn * (u * s.dispersion / 3 + 0.5f);
    if (u < 0.5f) t = -t;
    const int iterations = s.max_iterations > 0 ? s.max_iterations : 1;
    e.count = r % iterations + 1;
    e.z = static_cast<float>(r % 50 + 20);
    float q = t + s.dispersion + 2.5f * t * (u - 0.5f);
    if (q < 0.5f && q > -0.5f) q = q >= 0 ? 0.5f : -0.5f;
    e.frond_sweep = q;
    e.angle = a;

    // "Kind3" chooses by the parity of the draw: odd draws grow chains with half again as much
    // turn, even ones ferns; "Kind2" grows only ferns, any other kind only chains.
    e.fern = s.kind == 2 || (s.kind == 3 && r % 2 == 0);
    e.turn = (s.kind == 3 && !e.fern) ? 1.5f * t : t;
    e.fan = u > 0.5f;
    e.fern_style = u > 0.5f ? kFernStemFollowing : kFernParallel;
    return e;
}

WalkRules basement_walk_rules() noexcept {
    return WalkRules{5, 10, 10, basement_link_seed, place_frond, nullptr};
}

WalkRules up_walk_rules(UpWalkState& state) noexcept {
    return WalkRules{2, 40, 10, up_link_seed, place_curl_or_fern, &state};
}

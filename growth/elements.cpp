/*
 * Turns the steps of a contour walk into triangles, under two sets of rules. One lays a base
 * triangle and grows a frond from it. The other takes a single random draw per step, lets a
 * function without side effects derive the element's form from it, and hands the result to the
 * fern or curl builder. The order of random draws decides the picture, so adding or moving one
 * changes what follows.
 */
#include "growth/elements.h"

#include "pattern/curls.h"
#include "pattern/fronds.h"
#include "pattern/random.h"

// ---- Basement: base triangle + frond ------------------------------------------------------

BasementWalkRules::BasementWalkRules(const FrondSettings& frond) noexcept
    : WalkRules(WalkConstants{5, 10, 10}), frond_(frond) {}

// With seed 5, links 0, 1 and 2 get 1217, 1218 and 1219; seed 6 starts at 1218, so neighbouring
// seeds share most link seeds, shifted by one link.
uint32_t BasementWalkRules::link_seed(int seed, int link) noexcept {
    return static_cast<uint32_t>(seed + 1212 + link);
}

void BasementWalkRules::place(const WalkStep& e, TriangleList& list) noexcept {
    // The base triangle comes first: both draw from the generator.
    build_frond_base(list, e.px, e.py, e.ex, e.ey, e.dx, e.dy, e.step / 2);
    FrondFan fan;
    fan.seed_index = e.link;
    fan.x = e.px, fan.y = e.py;  // depth 0, z 0
    fan.dx = e.dx, fan.dy = e.dy;
    fan.blade_width = e.width;
    fan.blade_length = e.length;
    grow_frond(list, frond_, fan);
}

// ---- Up: curl chain or fern ----------------------------------------------------------------

UpWalkRules::UpWalkRules(const UpElementSettings& elements) noexcept
    : WalkRules(WalkConstants{2, 40, 10}), elements_(elements) {}

// Must be asked after the previous link's elements are placed, since it reads their last draw.
// Seed 5, link 1 and a last draw of 300 give 306; the unsigned addition wraps.
uint32_t UpWalkRules::link_seed(int seed, int link) noexcept {
    return static_cast<uint32_t>(seed + link) + last_draw_;
}

void UpWalkRules::place(const WalkStep& step, TriangleList& list) noexcept {
    const int r = random_next();
    // Only this draw is kept for the next link's seed; numbers drawn later by the builders do not
    // enter it.
    last_draw_ = static_cast<uint32_t>(r);
    const UpElement e = choose_up_element(elements_, step, r);
    if (e.fern) {
        FernShape fern;
        fern.style = static_cast<FernStyle>(e.fern_style);
        fern.rot = e.angle;
        fern.sweep = e.turn;
        fern.radius = step.length;
        fern.width = step.width;
        fern.stem_steps = elements_.max_triangles;
        fern.frond_steps = -1;
        fern.proportion = 0.5f;
        fern.frond_turn = e.frond_sweep;
        fern.proportion_turn = 0;
        build_fern(list, fern, step.px, step.py, e.z);
    } else {
        CurlChainShape chain;
        chain.count = e.count;
        chain.angle = e.angle;
        chain.turn = e.turn;
        chain.length = step.length;
        chain.width = step.width;
        chain.fan = e.fan;
        chain.steps = -1;
        build_curl_chain(list, chain, step.px, step.py, e.z);
    }
}

// All choices come from the same r and so are correlated. For r = 1730 and 5 iterations, u is
// 0.73, the count 1 and z 50; under kind 3 the even draw gives a fern.
UpElement choose_up_element(const UpElementSettings& s, const WalkStep& step, int r) noexcept {
    UpElement e;
    // The direction's compass bearing in radians, less a quarter turn.
    float a = static_cast<float>(bearing_degrees(step.dx, step.dy, 0, 0) * 0.017453292519943295 -
                                 1.5707963267948966);
    const float u = static_cast<float>(r % 1000) / 1000.0f;
    a = a + (u - 0.5f) * s.dispersion;
    // For a step turn of 2 and dispersion 0.6, u = 0.8 gives 1.32 and u = 0.2 gives -1.08.
    float t = step.turn * (u * s.dispersion / 3 + 0.5f);
    if (u < 0.5f) t = -t;
    // Keeps the remainder below from dividing by zero.
    const int iterations = s.max_iterations > 0 ? s.max_iterations : 1;
    e.count = r % iterations + 1;
    e.z = static_cast<float>(r % 50 + 20);
    float q = t + s.dispersion + 2.5f * t * (u - 0.5f);
    // Pushes small sweeps out to half a radian with their sign kept: -0.15 becomes -0.5, and 0
    // becomes 0.5.
    if (q < 0.5f && q > -0.5f) q = q >= 0 ? 0.5f : -0.5f;
    e.frond_sweep = q;
    e.angle = a;

    // "Kind3" chooses by the parity of the draw: odd draws grow chains with half again as much
    // turn, even ones ferns; "Kind2" grows only ferns, any other kind only chains.
    e.fern = s.kind == 2 || (s.kind == 3 && r % 2 == 0);
    e.turn = (s.kind == 3 && !e.fern) ? 1.5f * t : t;
    // The comparison is strict: a draw ending in 500 gives u = 0.5, hence a positive turn but no
    // fan.
    e.fan = u > 0.5f;
    e.fern_style = u > 0.5f ? kFernStemFollowing : kFernParallel;
    return e;
}

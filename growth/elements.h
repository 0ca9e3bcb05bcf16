// The two growth plug-ins' walk rules: their walk constants, reseeding and element placement.
//
// Basement: every step lays a base triangle across the step and grows a branching frond from
// its start; link i is reseeded with seed + 1212 + i, so links never influence each other.
// Up: every step places one curl chain or one fern with random count, depth, angle and turn;
// link i is reseeded with seed + i + R, R being the raw value of the walk's last element draw,
// so a change in one link's elements carries on to every later link.
#pragma once

#include <cstdint>

#include "growth/walk.h"

WalkRules basement_walk_rules() noexcept;

// One element of Up, decided from the step and the element's own draw r.
struct UpElement {
    bool fern;          // a fern, otherwise a curl chain
    int count;          // curls of a chain: r mod "Max Iterations" + 1
    int fern_style;     // 3 (stem-following) when u > 0.5, otherwise 2
    bool fan;           // a chain's fan lead-in, when u > 0.5
    float z;            // r mod 50 + 20
    float angle;        // the direction's bearing less a quarter turn, dispersed by u
    float turn;         // t2: the chain's turn or the fern's stem sweep
    float frond_sweep;  // q, at least 0.5 in size
};
UpElement choose_up_element(const WalkSettings& settings, const WalkStep& step, int r) noexcept;

// Up's rules keep R in `state`, which must outlive the walk; R starts at 0.
struct UpWalkState {
    uint32_t last_draw = 0;  // R
};
WalkRules up_walk_rules(UpWalkState& state) noexcept;

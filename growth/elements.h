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

// Up's rules keep R in `state`, which must outlive the walk; R starts at 0.
struct UpWalkState {
    uint32_t last_draw = 0;  // R
};
WalkRules up_walk_rules(UpWalkState& state) noexcept;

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
#include "pattern/fronds.h"

// Basement's rules: the fronds of every step grow with `frond`.
class BasementWalkRules final : public WalkRules {
  public:
    explicit BasementWalkRules(const FrondSettings& frond) noexcept;
    uint32_t link_seed(int seed, int link) noexcept override;
    void place(const WalkStep& step, TriangleList& list) noexcept override;

  private:
    FrondSettings frond_;
};

// What Up's elements take from the parameters.
struct UpElementSettings {
    int kind = 1;            // "Tessaline Kind": 1 chains, 2 ferns, 3 both by the draw's parity
    int max_iterations = 1;  // "Max Iterations": a chain has r mod this + 1 curls
    int max_triangles = 0;   // "Max Triangles": a fern's stem steps
    float dispersion = 0;    // "Dispersion"
};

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
UpElement choose_up_element(const UpElementSettings& settings, const WalkStep& step,
                            int r) noexcept;

// Up's rules keep R, the raw value of the last element draw; R starts at 0.
class UpWalkRules final : public WalkRules {
  public:
    explicit UpWalkRules(const UpElementSettings& elements) noexcept;
    uint32_t link_seed(int seed, int link) noexcept override;
    void place(const WalkStep& step, TriangleList& list) noexcept override;

  private:
    UpElementSettings elements_;
    uint32_t last_draw_ = 0;  // R
};

// Point values at a reduced resolution, as a host hands them out: stored in full-resolution
// layer pixels, given to the module multiplied by 1/factor (rounded to the nearest 16.16
// value) for the length of one command.
#pragma once

#include <cstdint>
#include <vector>

#include "host/param_store.h"

class ScaledPoints {
  public:
    // Scales every point value of `store` by 1/factor (nothing when factor <= 1) ...
    ScaledPoints(ParamStore& store, int32_t factor);
    // ... and puts the stored values back.
    ~ScaledPoints();
    ScaledPoints(const ScaledPoints&) = delete;
    ScaledPoints& operator=(const ScaledPoints&) = delete;

  private:
    struct Saved {
        StoredParam* param;
        PF_Fixed x, y;
    };
    std::vector<Saved> saved_;
};

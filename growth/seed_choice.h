// The seed contour of each "Mask Kind": the edge frames of the layer in centred pixels.
#pragma once

#include "pattern/seed_contours.h"

enum MaskKind : int {
    kMaskBottom = 1,
    kMaskTop = 2,
    kMaskTopAndBottom = 3,
    kMaskPerimeter = 4,
    kMaskULike = 5,
    kMaskWindow = 6,
    kMaskCustom = 7,  // the custom contour of a mask path; no edge frame
};

struct SeedContour {
    int point_count = 0;
    int link_count = 0;
    SkeletonPoint* points = nullptr;  // page memory, owned
    SkeletonLink* links = nullptr;    // page memory, owned
};

// Builds the frame of `mask_kind` (1..6) for an output of width x height, after
// g_point_interval has been set. Any other kind gives an empty contour. Returns false when the
// contour could not be allocated (then it is empty).
bool build_seed_contour(int mask_kind, int width, int height, SeedContour& contour) noexcept;

void free_seed_contour(SeedContour& contour) noexcept;

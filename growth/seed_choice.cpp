#include "growth/seed_choice.h"

bool build_seed_contour(int mask_kind, int width, int height, SeedContour& c) noexcept {
    c = SeedContour{};
    // hW, hH: half the output size truncated toward zero, used as reals. For an odd height the
    // "Bottom" row (H - hH) lies one pixel below the bottom row of "Top and Bottom" (hH).
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float hW = static_cast<float>(width / 2);
    const float hH = static_cast<float>(height / 2);
    switch (mask_kind) {
        case kMaskBottom:
            return build_edge_frame(c.point_count, c.link_count, c.points, c.links, -hW, W, H - hH,
                                    -1);
        case kMaskTop:
            return build_edge_frame(c.point_count, c.link_count, c.points, c.links, -hW, W, -hH, 1);
        case kMaskTopAndBottom:
            return build_two_edge_frame(c.point_count, c.link_count, c.points, c.links, -hW, W, -hH,
                                        hH);
        case kMaskPerimeter:
            return build_perimeter_frame(c.point_count, c.link_count, c.points, c.links, -hW, -hH,
                                         W, H);
        case kMaskULike:
            return build_u_frame(c.point_count, c.link_count, c.points, c.links, -hW, -hH, W, H);
        case kMaskWindow:
            return build_window_frame(c.point_count, c.link_count, c.points, c.links, -hW, -hH, W,
                                      H);
        default:
            return true;  // the custom contour or an unknown kind: no edge frame
    }
}

void free_seed_contour(SeedContour& c) noexcept {
    free_skeleton_arrays(c.points, c.links);
    c = SeedContour{};
}

// The custom contour: a mask path of the layer read through the host's path suites, one entry
// per vertex, with each segment's share of the whole arc length.
#pragma once

#include "sdk/pf_effect.h"

// One vertex: position and the two tangent points, absolute layer pixels (origin top-left).
struct CustomContourEntry {
    double x, y;
    double in_x, in_y;
    double out_x, out_y;
};
static_assert(sizeof(CustomContourEntry) == 48, "custom contour entry layout");

struct CustomContour {
    int count = 0;  // entries; 0 when nothing grows
    CustomContourEntry* entries = nullptr;
    // fractions[g]: arc length of segment g (entry g to entry (g + 1) mod count) over the sum of
    // all segments; the last entry of an open path has none and holds 0.
    double* fractions = nullptr;
    PF_PathOutlinePtr path = nullptr;  // checked out until release
    PF_PathID path_id = 0;
    const PF_PathQuerySuite1* query_suite = nullptr;
    const PF_PathDataSuite1* data_suite = nullptr;
};

// Reads mask path `path_id` at this render's time into `contour` (which must be empty).
// A missing suite or path leaves count 0 and is not an error. Returns PF_Err_OUT_OF_MEMORY when
// the arrays cannot be allocated; what was obtained is still released by
// release_custom_contour.
PF_Err read_custom_contour(PF_InData* in_data, PF_PathID path_id, CustomContour& contour) noexcept;

// Checks the path in, releases the data suite and then the query suite (each only if held) and
// frees the arrays. Leaves the record empty.
void release_custom_contour(PF_InData* in_data, CustomContour& contour) noexcept;

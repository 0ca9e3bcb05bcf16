/*
 * Reads a mask path from the host into an array of vertices and measures each segment's share of
 * the total length. The read stores each thing it obtains in the record at once, so the release
 * can undo a read that stopped at any point. Callers therefore pair each read with a release, even
 * after an error. An inverted path is stored in reverse, so later code can walk the entries in one
 * direction.
 */
#include "growth/custom_contour.h"

#include "pattern/bezier.h"
#include "platform/page_memory.h"
#include "shell/suites.h"

namespace {

// The four Bezier control values on one axis: start, start's outgoing tangent, end's incoming
// tangent, end. Tangents are absolute positions, so no vertex is added to them.
BezierAxis segment_axis_x(const CustomContourEntry& a, const CustomContourEntry& b) {
    return BezierAxis{a.x, a.out_x, b.in_x, b.x};
}
BezierAxis segment_axis_y(const CustomContourEntry& a, const CustomContourEntry& b) {
    return BezierAxis{a.y, a.out_y, b.in_y, b.y};
}

}  // namespace

PF_Err read_custom_contour(PF_InData* in_data, PF_PathID path_id, CustomContour& c) noexcept {
    // Overwrites the record without freeing anything, hence the need for an empty one on entry.
    c = CustomContour{};
    c.path_id = path_id;
    const void* query = nullptr;
    const void* data = nullptr;
    acquire_suite(in_data, kPFPathQuerySuite, kPFPathQuerySuiteVersion1, &query);
    acquire_suite(in_data, kPFPathDataSuite, kPFPathDataSuiteVersion1, &data);
    c.query_suite = static_cast<const PF_PathQuerySuite1*>(query);
    c.data_suite = static_cast<const PF_PathDataSuite1*>(data);
    if (!c.query_suite || !c.data_suite) return PF_Err_NONE;

    c.query_suite->PF_CheckoutPath(in_data->effect_ref, path_id, in_data->current_time,
                                   in_data->time_step, in_data->time_scale, &c.path);
    if (!c.path) return PF_Err_NONE;

    int32_t segments = 0;
    bool inverted = false, open = false;
    c.data_suite->PF_PathNumSegments(in_data->effect_ref, c.path, &segments);
    c.data_suite->PF_PathIsInverted(in_data->effect_ref, path_id, &inverted);
    c.data_suite->PF_PathIsOpen(in_data->effect_ref, c.path, &open);

    // A closed path of one segment runs from its only vertex back to itself: treat it as an
    // open path with no segment.
    if (!open && segments == 1) {
        open = true;
        segments = 0;
    }
    // An open path has one more vertex than segments: 3 segments give 4 entries if open, 3 if
    // closed. The 64-bit sum cannot overflow at the largest segment count.
    const int64_t n = open ? int64_t(segments) + 1 : int64_t(segments);
    if (n <= 0) return PF_Err_NONE;
    if (n > (int64_t(1) << 24)) return PF_Err_OUT_OF_MEMORY;

    c.entries =
        static_cast<CustomContourEntry*>(page_alloc(size_t(n) * sizeof(CustomContourEntry)));
    c.fractions = static_cast<double*>(page_alloc(size_t(n) * sizeof(double)));
    // The count is still 0 here, so a failed allocation never leaves a count without its arrays.
    if (!c.entries || !c.fractions) return PF_Err_OUT_OF_MEMORY;
    c.count = static_cast<int>(n);

    const int o = open ? 1 : 0;
    for (int k = 0; k < c.count; ++k) {
        PF_PathVertex v{};
        c.data_suite->PF_PathVertexInfo(in_data->effect_ref, c.path, k, &v);
        if (!inverted) {
            c.entries[k] =
                CustomContourEntry{v.x, v.y, v.tan_in_x, v.tan_in_y, v.tan_out_x, v.tan_out_y};
        } else {
            // Reversed order with swapped handles turns the growth side to the other side.
            const int r = (c.count - k - o) % c.count;
            // With 4 entries, a closed path sends k = 0, 1, 2, 3 to 0, 3, 2, 1 and keeps its
            // starting vertex; an open one sends them to 3, 2, 1, 0.
            c.entries[r] =
                CustomContourEntry{v.x, v.y, v.tan_out_x, v.tan_out_y, v.tan_in_x, v.tan_in_y};
        }
    }

    double sum = 0;
    // The loop skips the last entry of an open path, so it is set here.
    c.fractions[c.count - 1] = 0;
    for (int g = 0; g < c.count; ++g) {
        if (!open || g < c.count - 1) {
            const CustomContourEntry& a = c.entries[g];
            const CustomContourEntry& b = c.entries[(g + 1) % c.count];
            c.fractions[g] = bezier_length(segment_axis_x(a, b), segment_axis_y(a, b));
            sum += c.fractions[g];
        }
    }
    // Coinciding vertices or a lone vertex would mean dividing by zero. The first entry gets the
    // whole share instead: 0.01 / 0.01 = 1.
    if (sum < 0.00001) {
        sum = 0.01;
        c.fractions[0] = 0.01;
    }
    for (int g = 0; g < c.count; ++g)
        c.fractions[g] /= sum;
    return PF_Err_NONE;
}

void release_custom_contour(PF_InData* in_data, CustomContour& c) noexcept {
    // Check-in goes through the query suite, so it comes before that suite is released.
    if (c.path && c.query_suite) {
        c.query_suite->PF_CheckinPath(in_data->effect_ref, c.path_id, false, c.path);
    }
    if (c.data_suite)
        release_suite(in_data, kPFPathDataSuite, kPFPathDataSuiteVersion1, c.data_suite);
    if (c.query_suite) {
        release_suite(in_data, kPFPathQuerySuite, kPFPathQuerySuiteVersion1, c.query_suite);
    }
    page_free(c.entries);
    page_free(c.fractions);
    c = CustomContour{};
}

/*
 * Builds a growth mesh in one pass: the walk fills the triangle list from a contour, and
 * flattening turns that list into the mesh's arrays.
 */
#include "drivers/growth_mesh.h"

#include "growth/seed_choice.h"
#include "pattern/seed_contours.h"

PF_Err build_growth_mesh(const GrowthSettings& settings, WalkRules& rules,
                         const CustomContour* custom, int width, int height, TriangleList& list,
                         SceneMesh& mesh) noexcept {
    // Computed once: the fraction as a float, then times W as a float (the walk's interval).
    g_point_interval = settings.minimal_interval;
    // A fraction of 0.005 at width 1920 gives 9.6. The global keeps this scaled value after the
    // call.
    g_point_interval = g_point_interval * static_cast<float>(width);
    WalkSettings walk = settings.walk;
    walk.interval = g_point_interval;

    SeedContour seed;
    if (!build_seed_contour(settings.mask_kind, width, height, seed)) return PF_Err_OUT_OF_MEMORY;
    WalkContour contour;
    CustomContour none;
    if (settings.mask_kind == kMaskCustom) {
        // A null `custom` becomes an empty contour, so the walk gets a valid pointer.
        contour.custom = custom ? custom : &none;
    } else {
        // These pointers are borrowed from `seed`, so it may be freed only after the walk.
        contour.points = seed.points;
        contour.links = seed.links;
        contour.link_count = seed.link_count;
    }
    walk_contour(walk, rules, contour, width, height, list);

    // The exhaustion test comes first, so an incomplete list is never flattened.
    const bool flattened = !triangle_list_exhausted(list) &&
                           flatten_triangles(list, &mesh.point_count, &mesh.triangle_count,
                                             &mesh.points, &mesh.triangles);
    free_seed_contour(seed);
    return flattened ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

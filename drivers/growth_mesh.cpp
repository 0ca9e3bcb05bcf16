#include "drivers/growth_mesh.h"

#include "growth/seed_choice.h"
#include "pattern/seed_contours.h"
#include "params/fixed_point.h"
#include "params/param_indices.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The growth parameters both plug-ins share, at the indices of P.
template <typename P>
GrowthSettings read_common(PF_ParamDef* params[]) {
    GrowthSettings g;
    WalkSettings& s = g.walk;
    s.seed = params[P::kRandomSeed]->u.sd.value;
    s.direction_mode = params[P::kGrownDirection]->u.pd.value;
    s.kind = params[P::kTessalineKind]->u.pd.value;
    s.max_iterations = params[P::kMaxIterations]->u.sd.value;
    s.max_triangles = params[P::kMaxTriangles]->u.sd.value;
    s.width = fixed_param(params, P::kWidth);
    s.completance = fixed_param(params, P::kCompletance);
    s.completance_distance = fixed_param(params, P::kCompletanceDistance);
    s.dispersion = fixed_param(params, P::kDispersion);
    s.depend = fixed_param(params, P::kDependOnInterval) / 100;
    g.minimal_interval = fixed_param(params, P::kMinimalInterval) / 1000;
    g.mask_kind = params[P::kMaskKind]->u.pd.value;
    return g;
}

}  // namespace

GrowthSettings read_growth_settings(GrowthPlugin plugin, PF_ParamDef* params[],
                                    int width) noexcept {
    const float W = static_cast<float>(width);
    if (plugin == GrowthPlugin::kBasement) {
        using P = BasementParam;
        GrowthSettings g = read_common<P>(params);
        g.walk.length = fixed_param(params, P::kLength) * W / 400;
        g.walk.lose = fixed_param(params, P::kLoseInitialDirection) / 100;
        g.walk.proportion_length = fixed_param(params, P::kProportionLength) / 200;
        g.walk.proportion_width = fixed_param(params, P::kProportionWidth) / 200;
        return g;
    }
    using P = UpParam;
    GrowthSettings g = read_common<P>(params);
    g.walk.length = W * fixed_param(params, P::kLength) / 100;
    g.walk.turn = static_cast<float>(fixed_param(params, P::kTurn) * kPi / 180);
    return g;
}

PF_Err build_growth_mesh(const GrowthSettings& settings, const WalkRules& rules,
                         const CustomContour* custom, int width, int height, TriangleList& list,
                         SceneMesh& mesh) noexcept {
    // Computed once: the fraction as a float, then times W as a float (the walk's interval).
    g_point_interval = settings.minimal_interval;
    g_point_interval = g_point_interval * static_cast<float>(width);
    WalkSettings walk = settings.walk;
    walk.interval = g_point_interval;

    SeedContour seed;
    if (!build_seed_contour(settings.mask_kind, width, height, seed)) return PF_Err_OUT_OF_MEMORY;
    WalkContour contour;
    CustomContour none;
    if (settings.mask_kind == kMaskCustom) {
        contour.custom = custom ? custom : &none;
    } else {
        contour.points = seed.points;
        contour.links = seed.links;
        contour.link_count = seed.link_count;
    }
    walk_contour(walk, rules, contour, width, height, list);

    const bool flattened = !triangle_list_exhausted(list) &&
                           flatten_triangles(list, &mesh.point_count, &mesh.triangle_count,
                                             &mesh.points, &mesh.triangles);
    free_seed_contour(seed);
    return flattened ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

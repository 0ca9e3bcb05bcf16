/*
 * Renders one frame of either growth plug-in, from its parameters to the finished scene. A shared
 * template reads the settings, obtains a contour, walks it to fill a triangle list, flattens that
 * list into a mesh and passes the mesh to the scene steps. The plug-ins differ in their parameter
 * indices, a few unit conversions and the walk rules given to the template. Lengths are scaled by
 * the output width, so growth keeps its proportions at other frame sizes. Contours and triangles
 * sit in one resource record that is released by hand on each way out.
 */
#include "growth/render_growth.h"

#include "growth/custom_contour.h"
#include "growth/elements.h"
#include "growth/seed_choice.h"
#include "growth/walk.h"
#include "render/scene_pipeline.h"
#include "render/triangle_store.h"
#include "shell/fixed_point.h"
#include "shell/param_indices.h"

namespace {

constexpr double kPi = 3.141592653589793;

float fixed_param(PF_ParamDef* params[], PF_ParamIndex i) {
    return fixed_to_float(params[i]->u.fd.value);
}

// The growth parameters both plug-ins share, at the indices of P.
template <typename P>
WalkSettings read_common_walk_settings(PF_ParamDef* params[]) {
    // Leaves the interval, length and plug-in specific fields at their defaults; the overloads
    // below and the render fill in what applies.
    WalkSettings s;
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
    return s;
}

// The unnamed last argument only selects the overload for the plug-in's index type.
WalkSettings read_walk_settings(PF_ParamDef* params[], float W, BasementParam) {
    using P = BasementParam;
    WalkSettings s = read_common_walk_settings<P>(params);
    // A length of 100 is a quarter of the width: 50 at 800 pixels wide gives 100 pixels.
    s.length = fixed_param(params, P::kLength) * W / 400;
    s.lose = fixed_param(params, P::kLoseInitialDirection) / 100;
    // Divided by 200, not 100, so a setting of 100 becomes 0.5.
    s.proportion_length = fixed_param(params, P::kProportionLength) / 200;
    s.proportion_width = fixed_param(params, P::kProportionWidth) / 200;
    return s;
}

WalkSettings read_walk_settings(PF_ParamDef* params[], float W, UpParam) {
    using P = UpParam;
    WalkSettings s = read_common_walk_settings<P>(params);
    // Here length is a plain percentage of the width, four times the other plug-in's result for
    // the same setting: 50 at 800 pixels wide gives 400.
    s.length = W * fixed_param(params, P::kLength) / 100;
    // Degrees to radians: 90 becomes about 1.571.
    s.turn = static_cast<float>(fixed_param(params, P::kTurn) * kPi / 180);
    return s;
}

// Everything a growth render holds besides what the scene steps hold.
struct GrowthResources {
    // No destructor does the cleanup, so a new early return after construction has to call
    // release() itself.
    explicit GrowthResources(PF_InData* in) : in_data(in) {}
    PF_InData* in_data;
    CustomContour custom;
    SeedContour seed;
    TriangleList list;

    // Also runs before the seed contour and triangle list are set up, so their default state must
    // be releasable.
    void release() {
        free_seed_contour(seed);
        release_custom_contour(in_data, custom);
        destroy_triangle_list(list);
    }
};

template <typename P>
PF_Err render_growth(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output, const WalkRules& rules) noexcept {
    static constexpr SceneParamIndices kScene = scene_param_indices<P>();
    const int width = output->width;
    const int height = output->height;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);

    // Growth parameters, "Position" and "Scale".
    WalkSettings walk = read_walk_settings(params, W, P{});
    // First a fraction of the width, turned into pixels further down: a setting of 5 gives 0.005,
    // then 4 pixels at 800 wide.
    g_point_interval = fixed_param(params, P::kMinimalInterval) / 1000;
    const int mask_kind = params[P::kMaskKind]->u.pd.value;
    MeshTransform transform;
    transform.scale = fixed_param(params, P::kScale) / 100;
    // The offset is measured from the frame's centre: x = 500 in an 800 pixel frame gives dx =
    // 100, and a centred position gives 0.
    transform.dx = fixed_to_float(params[P::kPosition]->u.td.x_value) - W / 2;
    transform.dy = fixed_to_float(params[P::kPosition]->u.td.y_value) - H / 2;

    GrowthResources res(in_data);
    // The mask path is read before the material parameters and held until the end.
    const PF_PathID path_id = params[P::kCustomContourPath]->u.path_d.path_id;
    // With no path chosen the custom contour stays empty, its count 0, and the render goes on
    // without an error.
    if (mask_kind == kMaskCustom && path_id != 0) {
        // Running out of memory is the read's only error, so the returned code loses nothing.
        if (read_custom_contour(in_data, path_id, res.custom) != PF_Err_NONE) {
            res.release();
            return PF_Err_OUT_OF_MEMORY;
        }
    }

    SceneSettings scene;
    read_scene_settings(in_data, params, kScene, width, scene);
    create_triangle_list(res.list);

    g_point_interval = g_point_interval * W;
    walk.interval = g_point_interval;
    if (!build_seed_contour(mask_kind, width, height, res.seed)) {
        res.release();
        return PF_Err_OUT_OF_MEMORY;
    }
    // Borrows its arrays from the resource record, which must keep them until the walk ends.
    WalkContour contour;
    if (mask_kind == kMaskCustom) {
        contour.custom = &res.custom;
    } else {
        contour.points = res.seed.points;
        contour.links = res.seed.links;
        contour.link_count = res.seed.link_count;
    }
    walk_contour(walk, rules, contour, width, height, res.list);

    SceneMesh mesh;
    // The walk returns no status, so running out of room shows only in the list. Testing that
    // first stops a partial growth from being flattened and drawn.
    if (triangle_list_exhausted(res.list) ||
        !flatten_triangles(res.list, &mesh.point_count, &mesh.triangle_count, &mesh.points,
                           &mesh.triangles)) {
        res.release();
        return PF_Err_OUT_OF_MEMORY;
    }
    // Nothing reads the seed contour after the walk, so its memory goes back before the scene is
    // rendered. The custom path and the list stay until the scene is done.
    free_seed_contour(res.seed);

    const PF_Err err =
        run_scene(in_data, out_data, params, output, kScene, scene, mesh, &transform);
    res.release();
    return err;
}

}  // namespace

PF_Err render_basement(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output) noexcept {
    // The index type and the rules must belong to the same plug-in; the template does not check
    // that they match.
    return render_growth<BasementParam>(in_data, out_data, params, output, basement_walk_rules());
}

PF_Err render_up(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output) noexcept {
    // Created anew for each call, so nothing kept in it passes from one render to the next.
    UpWalkState state;
    return render_growth<UpParam>(in_data, out_data, params, output, up_walk_rules(state));
}

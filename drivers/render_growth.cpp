/*
 * Converts the parameters of two growth effects into settings records and renders both through one
 * shared routine, which is told apart only by the settings and walk rules it receives. The walk
 * fills a triangle list, the list is flattened into a mesh, and run_scene draws that mesh. The
 * flattened arrays come from the module's mesh buffers where possible; they stay for the next
 * render after a success and are released after a failed build or scene, or at sequence setdown.
 */
#include "drivers/render_growth.h"

#include "drivers/mesh_buffers.h"
#include "drivers/scene_pipeline.h"
#include "growth/custom_contour.h"
#include "growth/seed_choice.h"
#include "mesh/triangle_store.h"
#include "params/fixed_point.h"
#include "params/param_indices.h"
#include "shell/sequence_data.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The parameters both growth plug-ins keep under the same names, at the indices of P. Sizes
// that differ between the plug-ins ("Length", "Turn") are read by their own readers.
template <typename P>
GrowthSettings read_growth_settings(PF_ParamDef* params[], int width, int height) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    GrowthSettings g;
    WalkSettings& w = g.walk;
    w.seed = params[P::kRandomSeed]->u.sd.value;
    w.direction_mode = params[P::kGrownDirection]->u.pd.value;
    w.width = fixed_param(params, P::kWidth);
    w.completance = fixed_param(params, P::kCompletance);
    w.completance_distance = fixed_param(params, P::kCompletanceDistance);
    // Percent to fraction: 50 becomes 0.5.
    w.depend = fixed_param(params, P::kDependOnInterval) / 100;
    g.minimal_interval = fixed_param(params, P::kMinimalInterval) / 1000;
    g.mask_kind = params[P::kMaskKind]->u.pd.value;
    g.custom_contour_path = params[P::kCustomContourPath]->u.path_d.path_id;
    g.transform.scale = fixed_to_float(params[P::kScale]->u.fd.value) / 100;
    // Moves the origin to the layer centre: in a layer 400 wide, x 300 gives dx 100 and x 200
    // gives no shift.
    g.transform.dx = fixed_to_float(params[P::kPosition]->u.td.x_value) - W / 2;
    g.transform.dy = fixed_to_float(params[P::kPosition]->u.td.y_value) - H / 2;
    return g;
}

// Everything a growth render holds besides what the scene steps hold.
struct GrowthResources {
    explicit GrowthResources(PF_InData* in) : in_data(in) {}
    PF_InData* in_data;
    CustomContour custom;
    TriangleList list;

    // No destructor does this, so each return of render_growth has to call it. After a failed
    // contour read it runs before create_triangle_list, so both calls must accept members that
    // were never filled.
    void release() {
        release_custom_contour(in_data, custom);
        destroy_triangle_list(list);
    }
};

PF_Err render_growth(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output, const GrowthSettings& growth, const SceneSettings& scene,
                     WalkRules& rules) noexcept {
    GrowthResources res(in_data);
    // The mask path is held until the end.
    if (growth.mask_kind == kMaskCustom && growth.custom_contour_path != 0) {
        if (read_custom_contour(in_data, growth.custom_contour_path, res.custom) != PF_Err_NONE) {
            res.release();
            return PF_Err_OUT_OF_MEMORY;
        }
    }
    create_triangle_list(res.list, triangle_charge_for(scene.rendering_mode));

    // g_point_interval, the seed contour, the walk, the flattened arrays.
    SceneMesh mesh;
    MeshBuildOptions options;
    options.buffers = &growth_mesh_buffers();
    if (build_growth_mesh(growth, rules, &res.custom, output->width, output->height, res.list, mesh,
                          options) != PF_Err_NONE) {
        res.release();
        // If another render holds the arrays at this moment, this only marks them, and they are
        // freed when that render gives them back.
        growth_mesh_buffers().release();
        return PF_Err_OUT_OF_MEMORY;
    }

    // run_scene gives the mesh back on every return path, so this render's loan has ended before
    // the release below, which can then free the arrays at once unless another render has borrowed
    // them.
    const PF_Err err = run_scene(in_data, out_data, params, output, scene, mesh, &growth.transform);
    res.release();
    if (err != PF_Err_NONE) growth_mesh_buffers().release();  // short of memory: keep none
    return err;
}

}  // namespace

BasementSettings read_basement_settings(const PF_InData* in_data, PF_ParamDef* params[], int width,
                                        int height) noexcept {
    using P = BasementParam;
    const float W = static_cast<float>(width);
    BasementSettings s;
    s.growth = read_growth_settings<P>(params, width, height);
    // Follows the output width: 50 at a width of 800 gives 50 * 800 / 400 = 100 pixels.
    s.growth.walk.length = fixed_param(params, P::kLength) * W / 400;
    FrondSettings& f = s.frond;
    f.kind = static_cast<unsigned char>(params[P::kTessalineKind]->u.pd.value);
    f.max_triangles = params[P::kMaxTriangles]->u.sd.value;
    f.max_iterations = params[P::kMaxIterations]->u.sd.value;
    f.dispersion = fixed_param(params, P::kDispersion);
    f.blend = fixed_param(params, P::kLoseInitialDirection) / 100;
    // Divided by 200, not 100, so a setting of 100 gives a decay of 0.5.
    f.length_decay = fixed_param(params, P::kProportionLength) / 200;
    f.width_decay = fixed_param(params, P::kProportionWidth) / 200;
    s.scene = read_scene_settings(in_data, params, P::kSharedBase, width);
    return s;
}

UpSettings read_up_settings(const PF_InData* in_data, PF_ParamDef* params[], int width,
                            int height) noexcept {
    using P = UpParam;
    const float W = static_cast<float>(width);
    UpSettings s;
    s.growth = read_growth_settings<P>(params, width, height);
    // Here the length is a plain percentage of the width: 50 at a width of 800 gives 400 pixels,
    // four times what read_basement_settings makes of the same number.
    s.growth.walk.length = W * fixed_param(params, P::kLength) / 100;
    s.growth.walk.turn = static_cast<float>(fixed_param(params, P::kTurn) * kPi / 180);
    UpElementSettings& e = s.elements;
    e.kind = params[P::kTessalineKind]->u.pd.value;
    e.max_iterations = params[P::kMaxIterations]->u.sd.value;
    e.max_triangles = params[P::kMaxTriangles]->u.sd.value;
    e.dispersion = fixed_param(params, P::kDispersion);
    s.scene = read_scene_settings(in_data, params, P::kSharedBase, width);
    return s;
}

PF_Err render_basement(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output) noexcept {
    const BasementSettings s =
        read_basement_settings(in_data, params, output->width, output->height);
    BasementWalkRules rules(s.frond);
    // Must be alive during the whole render, since its destructor removes the abort and progress
    // callbacks. result replaces whatever render_growth returned with a cancel when the host asked
    // to stop, so a build cut short is not reported as out of memory.
    HostAbortScope abort(in_data);
    return abort.result(render_growth(in_data, out_data, params, output, s.growth, s.scene, rules));
}

PF_Err render_up(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output) noexcept {
    const UpSettings s = read_up_settings(in_data, params, output->width, output->height);
    UpWalkRules rules(s.elements);
    HostAbortScope abort(in_data);
    return abort.result(render_growth(in_data, out_data, params, output, s.growth, s.scene, rules));
}

PF_Err growth_sequence_setdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                               PF_LayerDef* output) noexcept {
    // Comes before the shared setdown, which knows nothing of these arrays from its arguments.
    growth_mesh_buffers().release();
    return sequence_setdown(in_data, out_data, params, output);
}

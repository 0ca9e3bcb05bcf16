#include "drivers/render_growth.h"

#include "growth/custom_contour.h"
#include "growth/elements.h"
#include "drivers/growth_mesh.h"
#include "growth/seed_choice.h"
#include "drivers/scene_pipeline.h"
#include "mesh/triangle_store.h"
#include "params/fixed_point.h"
#include "params/param_indices.h"

namespace {

// Everything a growth render holds besides what the scene steps hold.
struct GrowthResources {
    explicit GrowthResources(PF_InData* in) : in_data(in) {}
    PF_InData* in_data;
    CustomContour custom;
    TriangleList list;

    void release() {
        release_custom_contour(in_data, custom);
        destroy_triangle_list(list);
    }
};

template <typename P>
PF_Err render_growth(GrowthPlugin plugin, PF_InData* in_data, PF_OutData* out_data,
                     PF_ParamDef* params[], PF_LayerDef* output, const WalkRules& rules) noexcept {
    static constexpr SceneParamIndices kScene = scene_param_indices<P>();
    const int width = output->width;
    const int height = output->height;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);

    // Growth parameters, "Position" and "Scale".
    const GrowthSettings growth = read_growth_settings(plugin, params, width);
    MeshTransform transform;
    transform.scale = fixed_to_float(params[P::kScale]->u.fd.value) / 100;
    transform.dx = fixed_to_float(params[P::kPosition]->u.td.x_value) - W / 2;
    transform.dy = fixed_to_float(params[P::kPosition]->u.td.y_value) - H / 2;

    GrowthResources res(in_data);
    // The mask path is read before the material parameters and held until the end.
    const PF_PathID path_id = params[P::kCustomContourPath]->u.path_d.path_id;
    if (growth.mask_kind == kMaskCustom && path_id != 0) {
        if (read_custom_contour(in_data, path_id, res.custom) != PF_Err_NONE) {
            res.release();
            return PF_Err_OUT_OF_MEMORY;
        }
    }

    SceneSettings scene;
    read_scene_settings(in_data, params, kScene, width, scene);
    create_triangle_list(res.list);

    // g_point_interval, the seed contour, the walk, the flattened arrays.
    SceneMesh mesh;
    if (build_growth_mesh(growth, rules, &res.custom, width, height, res.list, mesh) !=
        PF_Err_NONE) {
        res.release();
        return PF_Err_OUT_OF_MEMORY;
    }

    const PF_Err err =
        run_scene(in_data, out_data, params, output, kScene, scene, mesh, &transform);
    res.release();
    return err;
}

}  // namespace

PF_Err render_basement(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                       PF_LayerDef* output) noexcept {
    return render_growth<BasementParam>(GrowthPlugin::kBasement, in_data, out_data, params, output,
                                        basement_walk_rules());
}

PF_Err render_up(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output) noexcept {
    UpWalkState state;
    return render_growth<UpParam>(GrowthPlugin::kUp, in_data, out_data, params, output,
                                  up_walk_rules(state));
}

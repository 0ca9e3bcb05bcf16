#include "drivers/render_single.h"

#include "pattern/curls.h"
#include "pattern/random.h"
#include "drivers/scene_pipeline.h"
#include "mesh/triangle_store.h"
#include "params/fixed_point.h"
#include "params/param_indices.h"

namespace {

using P = SingleParam;

constexpr double kPi = 3.141592653589793;

// The ornament's inputs, read from Single's own block.
struct SingleSettings {
    int pattern_kind;
    int iterations, triangles, triangles1;
    float proportion, turn1, proportion_turn;  // each / 100
    float width, length;
    float turn;                    // radians
    float angle;                   // radians, plus a quarter turn
    float position_x, position_y;  // layer pixels
};

SingleSettings read_single_settings(PF_ParamDef* params[]) {
    SingleSettings s;
    s.pattern_kind = params[P::kPatternKind]->u.pd.value;
    s.iterations = params[P::kIterations]->u.sd.value;
    s.triangles = params[P::kTriangles]->u.sd.value;
    s.triangles1 = params[P::kTriangles1]->u.sd.value;
    s.proportion = fixed_param(params, P::kProportion) / 100;
    s.turn1 = fixed_param(params, P::kTurn1) / 100;
    s.proportion_turn = fixed_param(params, P::kProportionTurn) / 100;
    s.width = fixed_param(params, P::kWidth);
    s.length = fixed_param(params, P::kLength);
    s.turn = static_cast<float>(fixed_param(params, P::kTurn) * kPi / 180);
    s.angle =
        static_cast<float>(fixed_to_float(params[P::kAngle]->u.ad.value) * kPi / 180 + kPi / 2);
    s.position_x = fixed_to_float(params[P::kPosition]->u.td.x_value);
    s.position_y = fixed_to_float(params[P::kPosition]->u.td.y_value);
    return s;
}

// Builds the ornament of "Pattern Kind" starting at (x0, y0); any other kind builds nothing.
// W is the output width, which lengths follow. The sliver width is a factor on the chord and
// tangent lengths, so it follows the full-resolution width instead (`full_width`): a preview at
// reduced resolution then shows the same ornament at the smaller size, slivers included. At full
// resolution the two widths are equal.
void build_ornament(const SingleSettings& s, float W, float full_width, float x0, float y0,
                    TriangleList& list) {
    const float width = full_width * s.width / 50000;
    switch (s.pattern_kind) {
        case 1:  // "Zavitok 01"
        case 2:  // "Zavitok 02": with the fan lead-in
            build_curl_chain(s.iterations, list, x0, y0, 0, s.angle, s.turn, W * s.length / 200,
                             width, s.pattern_kind == 2, s.triangles);
            break;
        case 3:  // "Filices 01": parallel fronds
        case 4:  // "Felices 02": stem-following fronds
            build_fern(s.pattern_kind == 3 ? kFernParallel : kFernStemFollowing, list, x0, y0, 0,
                       s.angle, s.turn / 2, W * s.length / 100, width, s.triangles / 2,
                       s.triangles1, s.proportion, s.turn1, s.proportion_turn);
            break;
        default:
            break;
    }
}

}  // namespace

PF_Err render_single(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output) noexcept {
    static constexpr SceneParamIndices kScene = scene_param_indices<P>();
    const SingleSettings single = read_single_settings(params);
    SceneSettings scene;
    read_scene_settings(in_data, params, kScene, output->width, scene);

    const float W = static_cast<float>(output->width);
    const float H = static_cast<float>(output->height);
    g_triangle_count = 0;
    TriangleList list;
    create_triangle_list(list);

    // The ornament starts at "Position", relative to the layer centre; every render starts the
    // generator from the same state.
    const float x0 = single.position_x - W / 2;
    const float y0 = single.position_y - H / 2;
    random_seed(0);
    const float full_width = in_data->width > 0 ? static_cast<float>(in_data->width) : W;
    build_ornament(single, W, full_width, x0, y0, list);

    SceneMesh mesh;
    if (triangle_list_exhausted(list) ||
        !flatten_triangles(list, &mesh.point_count, &mesh.triangle_count, &mesh.points,
                           &mesh.triangles)) {
        destroy_triangle_list(list);
        return PF_Err_OUT_OF_MEMORY;
    }
    const PF_Err err = run_scene(in_data, out_data, params, output, kScene, scene, mesh, nullptr);
    destroy_triangle_list(list);
    return err;
}

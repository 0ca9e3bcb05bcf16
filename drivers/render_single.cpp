/*
 * Draws a single ornament: the parameters become a settings record, a curl chain or fern is built
 * from it into a triangle list, and the flattened list goes to run_scene. The triangle count and
 * the random generator are reset before building, so equal settings start from equal state. The
 * list is destroyed on both the failing and the normal way out.
 */
#include "drivers/render_single.h"

#include "mesh/triangle_store.h"
#include "params/fixed_point.h"
#include "params/param_indices.h"
#include "pattern/random.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Builds the ornament of "Pattern Kind"; any other kind builds nothing.
void build_ornament(const SingleSettings& s, TriangleList& list) {
    switch (s.pattern_kind) {
        // Kinds 1 and 2 share a builder and differ only in chain.fan; 3 and 4 differ only in
        // fern.style.
        case 1:
        case 2:
            build_curl_chain(list, s.chain, s.x0, s.y0, 0);
            break;
        case 3:
        case 4:
            build_fern(list, s.fern, s.x0, s.y0, 0);
            break;
        default:
            break;
    }
}

}  // namespace

SingleSettings read_single_settings(const PF_InData* in_data, PF_ParamDef* params[], int width,
                                    int height) noexcept {
    using P = SingleParam;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float full_width = in_data->width > 0 ? static_cast<float>(in_data->width) : W;
    SingleSettings s;
    s.pattern_kind = params[P::kPatternKind]->u.pd.value;
    const int iterations = params[P::kIterations]->u.sd.value;
    const int triangles = params[P::kTriangles]->u.sd.value;
    const float length = fixed_param(params, P::kLength);
    const float turn = static_cast<float>(fixed_param(params, P::kTurn) * kPi / 180);
    // Adds a quarter turn after converting to radians: 0 degrees becomes pi / 2, 90 becomes pi.
    const float angle =
        static_cast<float>(fixed_to_float(params[P::kAngle]->u.ad.value) * kPi / 180 + kPi / 2);
    const float sliver_width = full_width * fixed_param(params, P::kWidth) / 50000;

    CurlChainShape& c = s.chain;
    c.count = iterations;
    c.angle = angle;
    c.turn = turn;
    // At a width of 1000, a length of 50 gives 250 here and 500 for the fern's radius below.
    c.length = W * length / 200;
    c.width = sliver_width;
    c.fan = s.pattern_kind == 2;
    c.steps = triangles;

    FernShape& f = s.fern;
    f.style = s.pattern_kind == 3 ? kFernParallel : kFernStemFollowing;
    f.rot = angle;
    f.sweep = turn / 2;
    f.radius = W * length / 100;
    f.width = sliver_width;
    // Integer division: 7 gives 3 stem steps, and 1 gives none.
    f.stem_steps = triangles / 2;
    f.frond_steps = params[P::kTriangles1]->u.sd.value;
    f.proportion = fixed_param(params, P::kProportion) / 100;
    f.frond_turn = fixed_param(params, P::kTurn1) / 100;
    f.proportion_turn = fixed_param(params, P::kProportionTurn) / 100;

    s.x0 = fixed_to_float(params[P::kPosition]->u.td.x_value) - W / 2;
    s.y0 = fixed_to_float(params[P::kPosition]->u.td.y_value) - H / 2;
    s.scene = read_scene_settings(in_data, params, P::kSharedBase, width);
    return s;
}

namespace {

PF_Err render_single_frame(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                           PF_LayerDef* output) noexcept {
    const SingleSettings s = read_single_settings(in_data, params, output->width, output->height);
    g_triangle_count = 0;
    TriangleList list;
    create_triangle_list(list, triangle_charge_for(s.scene.rendering_mode));

    // Every render starts the generator from the same state.
    random_seed(0);
    build_ornament(s, list);

    SceneMesh mesh;
    // The exhausted test comes first, so an ornament cut short by a full list is never flattened
    // or drawn.
    if (triangle_list_exhausted(list) ||
        !flatten_triangles(list, &mesh.point_count, &mesh.triangle_count, &mesh.points,
                           &mesh.triangles)) {
        destroy_triangle_list(list);
        return PF_Err_OUT_OF_MEMORY;
    }
    // No transform is passed because the position already went into x0 and y0 when the ornament
    // was built. run_scene releases the mesh on every return, which leaves only the list to
    // destroy.
    const PF_Err err = run_scene(in_data, out_data, params, output, s.scene, mesh, nullptr);
    destroy_triangle_list(list);
    return err;
}

}  // namespace

PF_Err render_single(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output) noexcept {
    HostAbortScope abort(in_data);
    return abort.result(render_single_frame(in_data, out_data, params, output));
}

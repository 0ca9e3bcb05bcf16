// The scene steps every render driver shares: reading the material, glass and light
// parameters, then, around a finished mesh, the sequence-data lock, the reflection layer, the
// engine settings, the output preparation, the engine frames and textures, the scene records,
// the engine call, the copy back and the releases.
//
//   driver: read its own parameters and read_scene_settings -> build + flatten the mesh
//           -> run_scene (which releases the mesh arrays) -> destroy the store
//
// Memory: the drivers create the store with their draw mode's charge (triangle_charge_for), and
// the engine's working memory is limited to the memory budget (mesh/triangle_store.h,
// memory_budget()) less the flattened arrays (all the slots of arrays lent from a MeshBuffers);
// a scene that needs more fails as an exhausted store does.
//
// Errors: run_scene returns the result of checking the reflection layer back in, or
// PF_Err_OUT_OF_MEMORY when a frame or texture could not be allocated or the engine ran out of
// its memory; on every path it has released everything it obtained and unlocked the sequence
// data.
#pragma once

#include "engine/scene_records.h"
#include "mesh/triangle_store.h"
#include "sdk/pf_effect.h"

// The head's "Rendering Mode" and the shared block as the scene uses them, every conversion
// done: fixed values read as value / 65536 in single precision, then scaled as noted.
struct SceneSettings {
    int rendering_mode = 5;  // popup value
    PF_Pixel diffuse{}, speculare{};
    float shininess = 0;      // "Shininess" / 10
    float shin_strength = 0;  // "Shinstrength" / 10
    float self_illumination = 0;
    float transparency = 0;  // "Transparancy", percent
    bool glass = false;
    float refraction = 0;           // "Refraction" / 10, times the resolution scale
    float optical_coefficient = 0;  // "Optical Coefficient" / 10
    float aberration = 0;
    float bump_percent = 0;                // "Bump Percent" x 20
    PF_ParamIndex texture_reflection = 0;  // the index of "Texture Reflection", checked out
    float reflection_percent = 0;
    bool cut_alpha = false;
    light3ds lights[2]{};
    int light_count = 1;         // 1 + "Oppositing Light"
    float resolution_scale = 1;  // output width / full-resolution layer width
};

// Reads "Rendering Mode" and the shared block that starts at index `shared_base` (a plug-in's
// kSharedBase), builds the lights and computes the resolution scale for an output
// `output_width` pixels wide.
SceneSettings read_scene_settings(const PF_InData* in_data, PF_ParamDef* params[],
                                  PF_ParamIndex shared_base, int output_width) noexcept;

class MeshBuffers;

// The flattened mesh, in page memory; run_scene releases both arrays: freed, or given back to
// the set they were lent from (drivers/mesh_buffers.h).
struct SceneMesh {
    int point_count = 0;
    int triangle_count = 0;
    __Point3ds* points = nullptr;
    __Triangle3ds* triangles = nullptr;
    MeshBuffers* lender = nullptr;  // null: the arrays are the mesh's own
};
void release_scene_mesh(SceneMesh& mesh) noexcept;
// The bytes the mesh's arrays hold: all the slots of arrays lent from a MeshBuffers (written
// by an earlier, larger mesh, they are resident), else its own triangles' and points'.
int64_t flattened_bytes(const SceneMesh& mesh) noexcept;

// Moves the mesh before the engine call: scaled about the layer centre, then moved.
struct MeshTransform {
    float scale = 1;
    float dx = 0, dy = 0;
};

// The engine's draw mode for a "Rendering Mode" popup value.
unsigned char draw_mode_for(int rendering_mode) noexcept;
// What the store charges a triangle of that mode: the line modes ("Line", "Wire") draw six
// line quads a triangle besides its face.
TriangleCharge triangle_charge_for(int rendering_mode) noexcept;

// Draws the mesh over the layer into the output world (see the header comment). `transform`
// may be null: the mesh is drawn as built.
// The modules' global setdown: ends the engine's parked worker threads (vitrelle_stop_threads)
// before the host unloads the module. PF_Err_NONE.
PF_Err engine_setdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef* output) noexcept;

PF_Err run_scene(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output, const SceneSettings& settings, SceneMesh& mesh,
                 const MeshTransform* transform) noexcept;

// The host's stop request and the progress report for one render call: while it lives, the
// mesh builders, the walk and the engine ask in_data->inter.abort now and then
// (mesh/render_abort.h, vitrelle_set_abort_callback), and the engine tells
// in_data->inter.progress each tile it draws (count: tiles drawn, total: tiles holding
// triangles; vitrelle_set_progress_callback; nothing is reported while the mesh is built);
// when it ends neither is called any more. A host without a callback is not called through it.
class HostAbortScope {
  public:
    explicit HostAbortScope(PF_InData* in_data) noexcept;
    ~HostAbortScope();
    HostAbortScope(const HostAbortScope&) = delete;
    HostAbortScope& operator=(const HostAbortScope&) = delete;
    // `err` as the render returns it, or PF_Interrupt_CANCEL once the host asked to stop (the
    // store refuses every triangle then, the walk ends, the engine stops), whatever the steps
    // after the stop returned: a frame built after a stop is not the frame asked for.
    PF_Err result(PF_Err err) const noexcept;
};

#include "drivers/scene_pipeline.h"

#include <cmath>
#include <cstring>

#include "drivers/layer_conversion.h"
#include "drivers/mesh_buffers.h"
#include "engine/engine_api.h"
#include "mesh/mesh_transforms.h"
#include "mesh/render_abort.h"
#include "mesh/triangle_store.h"
#include "params/fixed_point.h"
#include "params/param_indices.h"
#include "platform/maths.h"
#include "platform/page_memory.h"

namespace {

// Light directions use this approximation of pi; the second light's azimuth uses the full one.
constexpr float kLightPi = 3.141592f;
constexpr double kPi = 3.141592653589793;
// Elevation of the opposite light: -25 degrees.
constexpr double kOppositeElevation = -0.4363323129985824;
constexpr float kLightRadius = 2000;

// The bump source: 40 x 40 pixels of 3 bytes (the grey level first), rows of 120 bytes.
constexpr int kBumpSize = 40;
constexpr int kBumpRowBytes = 120;

void copy_name(char* dst, size_t size, const char* name) {
    std::memset(dst, 0, size);
    std::strncpy(dst, name, size - 1);
}

void set_rgb(float out[3], const PF_Pixel& p) {
    out[0] = static_cast<float>(p.red) / 255.0f;
    out[1] = static_cast<float>(p.green) / 255.0f;
    out[2] = static_cast<float>(p.blue) / 255.0f;
}

// A map slot carrying a map: its name, strength and the unit scale without offset.
void set_map_slot(MapSlot3ds& slot, const char* name, float percent) {
    copy_name(slot.name, sizeof slot.name, name);
    slot.percent = percent;
    slot.scale_u = slot.scale_v = 1.0f;
    slot.offset_u = slot.offset_v = 0.0f;
}

void clear_map_slot(MapSlot3ds& slot) {
    slot.name[0] = '\0';
}

// The bump source as a 40 x 40 engine texture (blue, green, red, alpha): the grey level in the
// three colour channels, opaque alpha. Reads exactly the 4800 bytes of the block.
template <typename Channel>
unsigned char* bump_texture(const unsigned char* block, Channel full) {
    auto* texture = static_cast<Channel*>(page_alloc(kBumpSize * kBumpSize * 4 * sizeof(Channel)));
    if (!texture) return nullptr;
    for (int y = 0; y < kBumpSize; ++y) {
        for (int x = 0; x < kBumpSize; ++x) {
            const unsigned grey = block[y * kBumpRowBytes + 3 * x];
            const auto level = static_cast<Channel>((grey * full + 127) / 255);
            Channel* px = texture + 4 * (y * kBumpSize + x);
            px[0] = px[1] = px[2] = level;
            px[3] = full;
        }
    }
    return reinterpret_cast<unsigned char*>(texture);
}

// Everything run_scene obtains, released in one place in the order of the steps.
struct SceneResources {
    explicit SceneResources(PF_InData* in) : in_data(in) {}
    PF_InData* in_data;
    PF_Handle sequence = nullptr;
    const unsigned char* bump_source = nullptr;
    PF_ParamDef reflection{};
    bool reflection_checked_out = false;
    unsigned char* dst_frame = nullptr;
    unsigned char* src_frame = nullptr;
    unsigned char* bump = nullptr;
    unsigned char* reflect = nullptr;
    void* input_copy = nullptr;  // the input padded to the output's size, when it is smaller

    void release_frames(SceneMesh& mesh) {
        page_free(dst_frame);
        page_free(src_frame);
        page_free(input_copy);
        dst_frame = src_frame = nullptr;
        input_copy = nullptr;
        release_scene_mesh(mesh);
    }
    PF_Err check_in() {
        if (!reflection_checked_out) return PF_Err_NONE;
        reflection_checked_out = false;
        return in_data->inter.checkin_param(in_data->effect_ref, &reflection);
    }
    void release_textures() {
        page_free(bump);
        page_free(reflect);
        bump = reflect = nullptr;
    }
    void unlock() {
        if (sequence) in_data->utils->host_unlock_handle(sequence);
        sequence = nullptr;
    }
    // The release steps after the engine call: frames and arrays, check-in, textures, lock.
    PF_Err release_all(SceneMesh& mesh) {
        release_frames(mesh);
        const PF_Err err = check_in();
        release_textures();
        unlock();
        return err;
    }
};

}  // namespace

unsigned char draw_mode_for(int rendering_mode) noexcept {
    switch (rendering_mode) {
        case 1:
            return 0;  // "Rough"
        case 2:
            return 1;  // "Line"
        case 3:
            return 2;  // "Wire"
        case 4:
            return 3;  // "Flat"
        case 5:
            return 6;  // "Phong"
        case 6:
            return 8;  // "Patches"
        case 7:
            return 9;  // "Bezier"
        default:
            return 6;
    }
}

TriangleCharge triangle_charge_for(int rendering_mode) noexcept {
    const unsigned char mode = draw_mode_for(rendering_mode);
    return mode == 1 || mode == 2 ? TriangleCharge::lines : TriangleCharge::fill;
}

void release_scene_mesh(SceneMesh& mesh) noexcept {
    if (mesh.lender) {
        mesh.lender->give_back();
    } else {
        page_free(mesh.triangles);
        page_free(mesh.points);
    }
    mesh = SceneMesh{};
}

int64_t flattened_bytes(const SceneMesh& mesh) noexcept {
    int64_t triangles = mesh.triangle_count;
    if (mesh.lender && mesh.lender->capacity() > triangles) triangles = mesh.lender->capacity();
    return triangles * static_cast<int64_t>(3 * sizeof(__Point3ds) + sizeof(__Triangle3ds));
}

SceneSettings read_scene_settings(const PF_InData* in_data, PF_ParamDef* params[],
                                  PF_ParamIndex shared_base, int output_width) noexcept {
    using S = SharedParam;
    PF_ParamDef** shared = params + shared_base;  // shared[S::kX] is the block's parameter kX
    SceneSettings s;
    // Resolution scale: output width over the full-resolution layer width.
    s.resolution_scale = 1;
    if (in_data->width > 0) {
        s.resolution_scale = static_cast<float>(output_width) / static_cast<float>(in_data->width);
        if (s.resolution_scale == 0) s.resolution_scale = 1;
    }

    s.rendering_mode = params[HeadParam::kRenderingMode]->u.pd.value;
    s.diffuse = shared[S::kDiffuse]->u.cd.value;
    s.speculare = shared[S::kSpeculare]->u.cd.value;
    s.shininess = fixed_param(shared, S::kShininess) / 10;
    s.shin_strength = fixed_param(shared, S::kShinstrength) / 10;
    s.self_illumination = fixed_param(shared, S::kSelfIllumination);
    s.transparency = fixed_param(shared, S::kTransparency);
    s.glass = shared[S::kGlass]->u.bd.value != 0;
    const float refraction = fixed_param(shared, S::kRefraction) / 10;
    s.refraction = refraction * s.resolution_scale;
    s.optical_coefficient = fixed_param(shared, S::kOpticalCoefficient) / 10;
    s.aberration = fixed_param(shared, S::kAberration);
    s.bump_percent = fixed_param(shared, S::kBumpPercent) * 20;
    s.texture_reflection = shared_base + S::kTextureReflection;
    s.reflection_percent = fixed_param(shared, S::kReflectionPercent);
    s.cut_alpha = shared[S::kCutAlpha]->u.bd.value != 0;

    // Lights: the first at azimuth "Rotate UV" and elevation "Rotate WV" on a sphere of radius
    // 2000 around the mesh origin; the second, when "Oppositing Light" is on, at the opposite
    // azimuth and -25 degrees (below, negative z).
    const float multiply = fixed_param(shared, S::kMultiply);
    const PF_Pixel light_color = shared[S::kLightColor]->u.cd.value;
    const float u = fixed_to_float(shared[S::kRotateUV]->u.ad.value) * kLightPi / 180;
    const float w = fixed_param(shared, S::kRotateWV) * kLightPi / 180;
    light3ds& one = s.lights[0];
    copy_name(one.name, sizeof one.name, "LightOne");
    const float a = cos_f(w) * kLightRadius;
    one.position[0] = cos_f(u) * a;
    one.position[1] = sin_f(u) * a;
    one.position[2] = sin_f(w) * kLightRadius;
    set_rgb(one.color, light_color);
    one.multiplier = multiply / 100;
    s.light_count = 1;
    if (shared[S::kOppositingLight]->u.bd.value != 0) {
        light3ds& two = s.lights[1];
        copy_name(two.name, sizeof two.name, "Light#2");
        const double b = platform_maths::cosine(kOppositeElevation) * kLightRadius;
        two.position[0] = static_cast<float>(platform_maths::cosine(double(u) + kPi) * b);
        two.position[1] = static_cast<float>(platform_maths::sine(double(u) + kPi) * b);
        two.position[2] =
            static_cast<float>(platform_maths::sine(kOppositeElevation) * kLightRadius);
        std::memcpy(two.color, one.color, sizeof two.color);
        two.multiplier = one.multiplier;
        s.light_count = 2;
    }
    return s;
}

PF_Err run_scene(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_LayerDef* output, const SceneSettings& s, SceneMesh& mesh,
                 const MeshTransform* transform) noexcept {
    SceneResources res(in_data);
    const PF_LayerDef& input = params[0]->u.ld;
    const int W = output->width;
    const int H = output->height;

    // Lock the sequence data: its block is the bump source.
    if (out_data->sequence_data) {
        void* block = in_data->utils->host_lock_handle(out_data->sequence_data);
        res.sequence = out_data->sequence_data;
        res.bump_source = static_cast<const unsigned char*>(block);
    }

    // The reflection layer, when one is chosen and the host hands out its pixels.
    const PF_Err checkout = in_data->inter.checkout_param(
        in_data->effect_ref, s.texture_reflection, in_data->current_time, in_data->local_time_step,
        in_data->time_scale, &res.reflection);
    res.reflection_checked_out = true;
    const PF_LayerDef* reflection = nullptr;
    if (checkout == PF_Err_NONE && res.reflection.u.ld.data) reflection = &res.reflection.u.ld;

    __SetDrawMode(draw_mode_for(s.rendering_mode));
    __SetQuality(in_data->quality == PF_Quality_HI ? 1 : 0);

    // Depth: strides become channel counts (halved rowbytes) in a deep world.
    const bool deep = (output->world_flags & PF_WorldFlag_DEEP) != 0;
    const int out_stride = deep ? output->rowbytes / 2 : output->rowbytes;
    int in_stride = deep ? input.rowbytes / 2 : input.rowbytes;
    __SetDeep(deep ? 1 : 0);

    // The input as the engine sees it: the layer itself, or, when it is smaller than the
    // output, a copy padded with transparent black, so that nothing reads past its pixels.
    const void* input_pixels = input.data;
    const size_t pixel_bytes = deep ? 8 : 4;
    const bool input_short = input.width < W || input.height < H || !input.data;
    if (input_short) {
        res.input_copy = page_alloc(size_t(W) * size_t(H) * pixel_bytes);
        if (!res.input_copy && W > 0 && H > 0) {
            res.release_all(mesh);
            return PF_Err_OUT_OF_MEMORY;
        }
        if (input.data) {
            copy_layer_pixels(res.input_copy, input.data, input.width < W ? input.width : W,
                              input.height < H ? input.height : H, W * 4, in_stride, deep);
        }
        input_pixels = res.input_copy;
        in_stride = W * 4;
    }

    // Prepare the output: transparent black with "Cut Alpha", otherwise a copy of the input.
    if (s.cut_alpha) {
        std::memset(output->data, 0, size_t(H) * size_t(output->rowbytes));
    } else {
        copy_layer_pixels(output->data, input_pixels, W, H, out_stride, in_stride, deep);
    }

    // Engine frames: the background to draw over and the layer seen through the glass.
    if (!layer_to_frame(&res.dst_frame, output->data, W, H, out_stride) ||
        !layer_to_frame(&res.src_frame, input_pixels, W, H, in_stride)) {
        res.release_all(mesh);
        return PF_Err_OUT_OF_MEMORY;
    }

    // The scene records are local; their unwritten bytes are left zero so that two renders of
    // the same settings hand the engine the same bytes.
    __Texture textures[kTextureCount] = {};

    GlassProp glass{};
    glass.glass_on = s.glass ? 1 : 0;
    glass.optical_coefficient = s.optical_coefficient;
    glass.refraction = s.refraction;
    glass.aberration = s.aberration;

    material3ds material{};
    copy_name(material.name, sizeof material.name, "Material#0");
    set_rgb(material.ambient, s.diffuse);
    set_rgb(material.diffuse, s.diffuse);
    set_rgb(material.specular, s.speculare);
    material.self_illum = s.self_illumination / 100;
    material.shininess = s.shininess;
    material.shin_strength = s.shin_strength;
    material.transparency = -s.transparency / 100;
    clear_map_slot(material.maps[0]);
    clear_map_slot(material.maps[2]);

    // Reflection map: slot 7 and texture entry 3.
    clear_map_slot(material.maps[kReflectSlot]);
    if (reflection && reflection->width > 0 && reflection->height > 0) {
        set_map_slot(material.maps[kReflectSlot], "Reflect", s.reflection_percent / 100);
        const int stride = deep ? reflection->rowbytes / 2 : reflection->rowbytes;
        if (!layer_to_texture(&res.reflect, reflection->data, reflection->width, reflection->height,
                              stride)) {
            res.release_all(mesh);
            return PF_Err_OUT_OF_MEMORY;
        }
        textures[kReflectTexture].present = 1;
        textures[kReflectTexture].width = reflection->width;
        textures[kReflectTexture].height = reflection->height;
        textures[kReflectTexture].pixels = res.reflect;
        textures[kReflectTexture].deep = deep ? 1 : 0;
    }

    // Bump map: slot 3 and texture entry 2, from the sequence data.
    clear_map_slot(material.maps[kBumpSlot]);
    if (res.bump_source) {
        set_map_slot(material.maps[kBumpSlot], "Bump", s.bump_percent / 1000);
        res.bump = deep ? bump_texture<uint16_t>(res.bump_source, PF_MAX_CHAN16)
                        : bump_texture<uint8_t>(res.bump_source, 255);
        if (!res.bump) {
            res.release_all(mesh);
            return PF_Err_OUT_OF_MEMORY;
        }
        textures[kBumpTexture].present = 1;
        textures[kBumpTexture].width = kBumpSize;
        textures[kBumpTexture].height = kBumpSize;
        textures[kBumpTexture].pixels = res.bump;
        textures[kBumpTexture].deep = deep ? 1 : 0;
    }

    // Scale about the layer centre, then move.
    if (transform) {
        if (transform->scale != 1.0f) scale_points(transform->scale, mesh.point_count, mesh.points);
        if (transform->dx != 0 || transform->dy != 0) {
            translate_points(transform->dx, transform->dy, 0, mesh.point_count, mesh.points);
        }
    }

    light3ds lights[2];
    std::memcpy(lights, s.lights, sizeof lights);
    __SetUseMultyRefract(0);
    __SetDubleSide(0);
    // The engine's working memory grows with how many tiles each triangle covers, which the
    // store's count cannot bound: it may take the memory budget less the flattened arrays.
    const int64_t engine_bytes = memory_budget() - flattened_bytes(mesh);
    vitrelle_set_memory_limit(static_cast<unsigned long long>(engine_bytes > 1 ? engine_bytes : 1));
    __RasterScene(res.dst_frame, res.src_frame, W, H, W * 4, mesh.point_count, mesh.triangle_count,
                  mesh.triangles, mesh.points, W >> 1, H >> 1, 1, &material, textures,
                  s.light_count, lights, &glass);
    vitrelle_set_memory_limit(0);
    // A scene the engine could not draw (its memory ran out) is a failed render, not a
    // frame without frost.
    const int drawn = vitrelle_last_status();
    if (drawn != VITRELLE_DRAWN) {
        res.release_all(mesh);
        return drawn == VITRELLE_OUT_OF_MEMORY ? PF_Err_OUT_OF_MEMORY
               : drawn == VITRELLE_ABORTED     ? PF_Interrupt_CANCEL
                                               : PF_Err_INTERNAL_STRUCT_DAMAGED;
    }

    void* out_pixels = output->data;
    frame_to_layer(&out_pixels, res.dst_frame, W, H, out_stride);
    return res.release_all(mesh);
}

namespace {

int ask_host_to_stop(void* context) {
    PF_InData* in_data = static_cast<PF_InData*>(context);
    return in_data->inter.abort(in_data->effect_ref) != PF_Err_NONE ? 1 : 0;
}

// The engine's tiles drawn of those to draw, as the render's progress; the host's answer is
// as abort's.
int tell_host_progress(void* context, int done, int total) {
    PF_InData* in_data = static_cast<PF_InData*>(context);
    return in_data->inter.progress(in_data->effect_ref, done, total) != PF_Err_NONE ? 1 : 0;
}

}  // namespace

HostAbortScope::HostAbortScope(PF_InData* in_data) noexcept {
    if (in_data && in_data->inter.abort) {
        set_render_abort(ask_host_to_stop, in_data);
        vitrelle_set_abort_callback(ask_host_to_stop, in_data);
    } else {
        set_render_abort(nullptr, nullptr);
        vitrelle_set_abort_callback(nullptr, nullptr);
    }
    // The progress callback's stop answer reaches the engine only: the builders ask abort.
    if (in_data && in_data->inter.progress) {
        vitrelle_set_progress_callback(tell_host_progress, in_data);
    } else {
        vitrelle_set_progress_callback(nullptr, nullptr);
    }
}

HostAbortScope::~HostAbortScope() {
    set_render_abort(nullptr, nullptr);
    vitrelle_set_abort_callback(nullptr, nullptr);
    vitrelle_set_progress_callback(nullptr, nullptr);
}

PF_Err HostAbortScope::result(PF_Err err) const noexcept {
    // A walk told to stop ends early whatever it was doing (the counting walk of a build by
    // links then counts nothing): whatever the steps after it made of that is no frame.
    return render_aborted() ? PF_Interrupt_CANCEL : err;
}

PF_Err engine_setdown(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) noexcept {
    vitrelle_stop_threads();
    return PF_Err_NONE;
}

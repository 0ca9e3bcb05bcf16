// The engine's entry points: __RasterScene, __RasterSolid and the host extras. Everything the
// records say is checked and turned into a Scene here, once; the kernels trust the Scene.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/abort_p.h"
#include "engine/capture_p.h"
#include "engine/memory_p.h"
#include "engine/raster_p.h"
#include "engine/settings_p.h"
#include "engine/shading_p.h"
#include "engine/thread_pool_p.h"
#include "engine/engine_api.h"

namespace vitrelle {
namespace {

std::mutex g_render_mutex;  // renders run one at a time
// What the last render on this thread came to (vitrelle_last_status).
thread_local int t_last_status = VITRELLE_DRAWN;
Geometry g_geometry;        // kept between renders to reuse its memory

bool frame_ok(const void* dst, int width, int height, int stride) {
    return dst != nullptr && width > 0 && height > 0 && width <= kMaxFrameSide &&
           height <= kMaxFrameSide && stride >= width * 4;
}

bool texture_ok(const __Texture& t) {
    return t.present != 0 && t.pixels != nullptr && t.width > 0 && t.height > 0 &&
           t.width <= kMaxFrameSide && t.height <= kMaxFrameSide;
}

// The status of a call before anything is drawn: a frame the engine cannot draw into, or
// arrays missing for the counts given, are refused; no triangles or no points is an empty
// scene, drawn as nothing.
int check_call(const void* dst, int width, int height, int stride, int point_count,
               int triangle_count, const void* triangles, const void* points) {
    if (!frame_ok(dst, width, height, stride)) return VITRELLE_REFUSED;
    if (triangle_count <= 0 || point_count <= 0) return VITRELLE_DRAWN;
    if (triangles == nullptr || points == nullptr) return VITRELLE_REFUSED;
    return VITRELLE_DRAWN;
}

bool slot_named(const MapSlot3ds& slot) {
    return slot.name[0] != '\0';
}

void base_scene(Scene& s, unsigned char* dst, int width, int height, int stride, int point_count,
                int triangle_count, __Triangle3ds* triangles, __Point3ds* points, int center_x,
                int center_y) {
    s.dst = dst;
    s.width = width;
    s.height = height;
    s.stride = stride;
    s.deep = g_settings.deep;
    s.samples = g_settings.quality != 0 ? 4 : 1;
    s.center_x = center_x;
    s.center_y = center_y;
    s.points = points;
    s.point_count = point_count;
    s.triangles = triangles;
    s.triangle_count = triangle_count;
    s.double_side = g_settings.double_side != 0;
    s.multi_refract = g_settings.multi_refract != 0;
}

}  // namespace

bool draw_scene(const Scene& scene) noexcept {
    // This render's thread count; its workers stay parked when it returns.
    WorkSession session;
    try {
        Geometry& g = g_geometry;
        // A stop while the faces are built or binned leaves them partial: nothing more is done,
        // and dst stays untouched.
        build_faces(scene, g);
        const bool line_prims = scene.shading == Shading::lines || scene.shading == Shading::wire;
        if (line_prims && !render_aborted()) {
            build_lines(scene, g);
            if (!render_aborted())
                bin_primitives(scene, g.lines, g.line_ranges, nullptr, g.line_bins);
        }
        if ((!line_prims || scene.shading == Shading::wire) && !render_aborted()) {
            bin_primitives(scene, g.faces, g.face_ranges, &g.kept_faces, g.face_bins);
        }
        if (!render_aborted()) render_tiles(scene, g);
        // Very large renders give their memory back; ordinary ones keep it for the next frame.
        if (g.faces.capacity() > (size_t{1} << 23)) g = Geometry{};
        return true;
    } catch (...) {
        g_geometry = Geometry{};
        return false;
    }
}

}  // namespace vitrelle

using namespace vitrelle;

extern "C" {

void __RasterScene(unsigned char* dst, unsigned char* src, int width, int height, int stride,
                   int point_count, int triangle_count, __Triangle3ds* triangles,
                   __Point3ds* points, int center_x, int center_y, int material_count,
                   material3ds* materials, __Texture* textures, int light_count, light3ds* lights,
                   GlassProp* glass) {
    std::lock_guard<std::mutex> lock(g_render_mutex);
    capture_if_on(CaptureArgs{width, height, stride, point_count, triangle_count, triangles, points,
                              center_x, center_y, material_count, materials, textures, light_count,
                              lights, glass});
    t_last_status = check_call(dst, width, height, stride, point_count, triangle_count,
                               triangles, points);
    if (t_last_status != VITRELLE_DRAWN || triangle_count <= 0 || point_count <= 0) return;
    begin_render_memory();
    Scene s;
    base_scene(s, dst, width, height, stride, point_count, triangle_count, triangles, points,
               center_x, center_y);
    s.src = src;
    s.shading = shading_for_mode(g_settings.draw_mode);
    const material3ds* m = materials != nullptr && material_count > 0 ? &materials[0] : nullptr;
    if (m != nullptr) {
        read_material(*m, s.material);
    } else {
        default_material(s.material);
    }
    read_lights(light_count, lights, s);
    if (glass != nullptr) read_glass(*glass, s.multi_refract, s.glass);
    if (m != nullptr && textures != nullptr) {
        // A map that cannot be prepared fails the render: a frame without its bump or
        // reflection is not what was asked for.
        try {
            if (texture_ok(textures[kBumpTexture]) && slot_named(m->maps[kBumpSlot])) {
                read_bump(textures[kBumpTexture], m->maps[kBumpSlot], s.bump);
            }
            if (texture_ok(textures[kReflectTexture]) && slot_named(m->maps[kReflectSlot])) {
                read_reflect(textures[kReflectTexture], m->maps[kReflectSlot], s.reflect);
            }
        } catch (...) {
            t_last_status = VITRELLE_OUT_OF_MEMORY;
            return;
        }
    }
    begin_render_abort();
    t_last_status = !draw_scene(s)     ? VITRELLE_OUT_OF_MEMORY
                    : render_aborted() ? VITRELLE_ABORTED
                                       : VITRELLE_DRAWN;
}

void __RasterSolid(unsigned char* buf, int width, int height, int stride, int point_count,
                   int triangle_count, __Triangle3ds* triangles, __Point3ds* points, int center_x,
                   int center_y, float r, float g, float b, float a) {
    std::lock_guard<std::mutex> lock(g_render_mutex);
    t_last_status = check_call(buf, width, height, stride, point_count, triangle_count,
                               triangles, points);
    if (t_last_status != VITRELLE_DRAWN || triangle_count <= 0 || point_count <= 0) return;
    begin_render_memory();
    Scene s;
    base_scene(s, buf, width, height, stride, point_count, triangle_count, triangles, points,
               center_x, center_y);
    s.shading = Shading::solid;
    s.solid_rgba[0] = clamp01(finite_or(r, 0));
    s.solid_rgba[1] = clamp01(finite_or(g, 0));
    s.solid_rgba[2] = clamp01(finite_or(b, 0));
    s.solid_rgba[3] = clamp01(finite_or(a, 0));
    default_material(s.material);
    begin_render_abort();
    t_last_status = !draw_scene(s)     ? VITRELLE_OUT_OF_MEMORY
                    : render_aborted() ? VITRELLE_ABORTED
                                       : VITRELLE_DRAWN;
}

void vitrelle_set_threads(int threads) {
    set_thread_count(threads);
}

void vitrelle_stop_threads(void) {
    stop_workers();
}

int vitrelle_last_status(void) {
    return t_last_status;
}

void vitrelle_capture(const char* dir) {
    set_capture_dir(dir);
}

}  // extern "C"

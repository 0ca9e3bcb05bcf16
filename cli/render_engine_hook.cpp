// The tessaline program's wrapper of the engine's __RasterScene, for --stats (see
// host/render_stats.h). It is linked into the program itself and exported from it
// (-Wl,--export-dynamic-symbol=__RasterScene), so that a module's call into the engine, resolved
// through the global scope where the program comes first, lands here; the engine's own function
// is the next definition in load order (RTLD_NEXT). The wrapper passes every argument on
// unchanged and touches nothing it is given.
#include <dlfcn.h>

#include "host/render_stats.h"
#include "engine/engine_api.h"

namespace {

using RasterScene = void (*)(unsigned char*, unsigned char*, int, int, int, int, int,
                             __Triangle3ds*, __Point3ds*, int, int, int, material3ds*, __Texture*,
                             int, light3ds*, GlassProp*);

RasterScene engine_raster_scene() {
    static const auto real = reinterpret_cast<RasterScene>(dlsym(RTLD_NEXT, "__RasterScene"));
    return real;
}

[[maybe_unused]] const bool g_marked = [] {
    engine_hook_mark_installed();
    return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) void __RasterScene(
    unsigned char* dst, unsigned char* src, int width, int height, int stride, int point_count,
    int triangle_count, __Triangle3ds* triangles, __Point3ds* points, int center_x, int center_y,
    int material_count, material3ds* materials, __Texture* textures, int light_count,
    light3ds* lights, GlassProp* glass) {
    const RasterScene real = engine_raster_scene();
    if (!real) return;  // cannot happen: the program links the engine
    engine_hook_enter(point_count, triangle_count);
    real(dst, src, width, height, stride, point_count, triangle_count, triangles, points, center_x,
         center_y, material_count, materials, textures, light_count, lights, glass);
    engine_hook_leave();
}

// The raster engine's interface (libVitrelle): eight functions with C linkage, plus extras for
// the host and the drivers (threads, the last render's status, the abort callback, scene
// capture).
//
// Engine settings are process-wide and persist between calls; a render sets all of them anew.
// __RasterScene is synchronous: dst holds the background on entry and the finished image on
// return (pixels no triangle covers keep their value); the engine keeps no pointer to anything
// it was given. What the engine draws, mode by mode, and its shading formulas: engine/vitrelle.h.
#pragma once

#include "engine/scene_records.h"

#if defined(_WIN32) && defined(VITRELLE_BUILDING)
#define VITRELLE_API __declspec(dllexport)
#elif defined(_WIN32)
#define VITRELLE_API __declspec(dllimport)
#elif defined(VITRELLE_BUILDING)
#define VITRELLE_API __attribute__((visibility("default")))
#else
#define VITRELLE_API
#endif

extern "C" {

// 1 when frames and textures have 16-bit channels (0..32768), 0 for 8-bit (0..255).
VITRELLE_API void __SetDeep(unsigned char deep);
VITRELLE_API unsigned char __GetDeep();
// Draw modes: 0 unlit fill, 1 lines, 2 depth-tested wire, 3 flat-lit faces, 6 per-pixel Phong,
// 8 smooth "Patches", 9 smooth "Bezier"; any other value draws as Phong.
VITRELLE_API void __SetDrawMode(unsigned char mode);
// 1 antialiases triangle edges, 0 takes one sample per pixel.
VITRELLE_API void __SetQuality(unsigned char quality);
VITRELLE_API void __SetUseMultyRefract(unsigned char on);
VITRELLE_API void __SetDubleSide(unsigned char on);

// Draws the triangle scene into dst (an engine frame: red, green, blue, alpha; stride in
// channels). src is the layer seen through the glass and is only read. Mesh x, y are pixel
// offsets from (center_x, center_y).
VITRELLE_API void __RasterScene(unsigned char* dst, unsigned char* src, int width, int height,
                                int stride, int point_count, int triangle_count,
                                __Triangle3ds* triangles, __Point3ds* points, int center_x,
                                int center_y, int material_count, material3ds* materials,
                                __Texture* textures, int light_count, light3ds* lights,
                                GlassProp* glass);

// Draws the mesh as a solid of colour (r, g, b, a), each 0..1.
VITRELLE_API void __RasterSolid(unsigned char* buf, int width, int height, int stride,
                                int point_count, int triangle_count, __Triangle3ds* triangles,
                                __Point3ds* points, int center_x, int center_y, float r, float g,
                                float b, float a);

// Host extras. Thread count of the engine's pool (0 or less: the machine's cores); the image
// is the same for every count.
VITRELLE_API void vitrelle_set_threads(int threads);
// The engine's worker threads stay parked between renders and end on their own after two
// seconds without one. This ends them now and waits for them: call it before unloading the
// library (the modules do at global setdown). Called during a render on another thread, the
// workers end when that render returns. A library unloaded without it stays loaded while its
// workers exist (they hold a reference to it), so nothing waits and nothing crashes.
VITRELLE_API void vitrelle_stop_threads(void);
// What the last __RasterScene or __RasterSolid called on this thread came to:
//   VITRELLE_DRAWN         the scene is drawn (an empty scene, no triangles or points, too);
//   VITRELLE_OUT_OF_MEMORY memory ran out: dst is as it was, nothing is drawn;
//   VITRELLE_REFUSED       the frame or the arrays cannot be drawn with (null dst, a size
//                          outside 1..32768, stride under width * 4, a null array): dst untouched;
//   VITRELLE_ABORTED       the abort callback stopped it (vitrelle_set_abort_callback).
// VITRELLE_DRAWN before any render.
enum { VITRELLE_DRAWN = 0, VITRELLE_OUT_OF_MEMORY = 1, VITRELLE_REFUSED = 2, VITRELLE_ABORTED = 3 };
VITRELLE_API int vitrelle_last_status(void);
// The stop request of the renders called from this thread: the engine asks ask(context) (from
// its workers, one call at a time) once per 16384 triangles while it builds faces and bins
// them, and once per tile that holds primitives before drawing it; nonzero stops the render,
// which then returns with status VITRELLE_ABORTED, everything it allocated released and dst
// untouched (a stop before the first tile) or partly drawn (to be thrown away). Null: renders
// are never stopped (the state before any call).
VITRELLE_API void vitrelle_set_abort_callback(int (*ask)(void*), void* context);
// The progress of the renders called from this thread: after each tile it draws the engine
// calls report(context, done, total) (from its workers, one call at a time), `done` tiles of
// the `total` that hold primitives, `done` rising by one from call to call; nonzero stops the
// render as the abort callback's answer does. Null: no reports (the state before any call).
VITRELLE_API void vitrelle_set_progress_callback(int (*report)(void*, int, int), void* context);
// The working memory the renders called from this thread may take (screen triangles, line
// quads, tile lists, worker scratch, prepared maps), in bytes; 0: no limit (the state before
// any call). A render that would take more ends with VITRELLE_OUT_OF_MEMORY, dst untouched.
// Memory kept from earlier renders for reuse counts again against each render.
VITRELLE_API void vitrelle_set_memory_limit(unsigned long long bytes);
// When dir is not null (and not empty), every later __RasterScene writes what it was given
// into dir, made if missing: points.bin, triangles.bin (the arrays as passed) and scene.json;
// null turns capture off.
VITRELLE_API void vitrelle_capture(const char* dir);
}

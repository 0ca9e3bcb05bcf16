// Scene capture (private to the engine): at each __RasterScene, while a capture folder is set,
// the engine writes what it was given — points.bin and triangles.bin (the raw records) and
// scene.json (sizes, settings, material, textures, lights, glass; keys are the records' own
// field names). Failures to write are silent: a capture never changes what is drawn.
#pragma once

#include "engine/scene_records.h"

namespace vitrelle {

struct CaptureArgs {
    int width, height, stride;
    int point_count, triangle_count;
    const __Triangle3ds* triangles;
    const __Point3ds* points;
    int center_x, center_y;
    int material_count;
    const material3ds* materials;
    const __Texture* textures;
    int light_count;
    const light3ds* lights;
    const GlassProp* glass;
};

// dir null or empty turns capture off.
void set_capture_dir(const char* dir) noexcept;
void capture_if_on(const CaptureArgs& args) noexcept;

}  // namespace vitrelle

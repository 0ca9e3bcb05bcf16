// Placeholder: the drawing itself is not written yet; __RasterScene leaves dst as it is.
#include "engine/settings_p.h"
#include "render/engine_api.h"

extern "C" {

void __RasterScene(unsigned char*, unsigned char*, int, int, int, int, int, __Triangle3ds*,
                   __Point3ds*, int, int, int, material3ds*, __Texture*, int, light3ds*,
                   GlassProp*) {}

void __RasterSolid(unsigned char*, int, int, int, int, int, __Triangle3ds*, __Point3ds*, int, int,
                   float, float, float, float) {}

void vitrelle_set_threads(int) {}
void vitrelle_capture(const char*) {}
}

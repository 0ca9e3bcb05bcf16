// Compiled for a 32-bit target by CTest (g++ -m32): the engine records must have the reference
// layout there, __Texture's 20 bytes included. The header's own static_asserts do the checking;
// the lines below make sure the target really has 32-bit pointers and restate the sizes of the
// whole table once more, so a change of the header that drops an assert is still caught.
#include "engine/scene_records.h"

#ifndef EXPECTED_TEXTURE_BYTES
#define EXPECTED_TEXTURE_BYTES 20
#endif

static_assert(sizeof(void*) == 4, "this check must be compiled for a 32-bit target");
static_assert(sizeof(int) == 4 && sizeof(float) == 4, "32-bit int and IEEE single float");

static_assert(sizeof(__Point3ds) == 40, "__Point3ds");
static_assert(sizeof(__Triangle3ds) == 16, "__Triangle3ds");
static_assert(sizeof(material3ds) == 2212 && sizeof(MapSlot3ds) == 264, "material3ds");
static_assert(offsetof(material3ds, maps) + 7 * sizeof(MapSlot3ds) == 100 + 264 * 7, "map slot 7");
static_assert(sizeof(__Texture) == EXPECTED_TEXTURE_BYTES, "__Texture");
static_assert(offsetof(__Texture, pixels) == 12 && offsetof(__Texture, deep) == 16, "__Texture");
static_assert(sizeof(__Texture[4]) == 80, "four texture entries");
static_assert(sizeof(light3ds) == 64 && sizeof(light3ds[2]) == 128, "light3ds");
static_assert(sizeof(GlassProp) == 16, "GlassProp");
static_assert(offsetof(__Point3ds, nz) == 36 && offsetof(__Triangle3ds, attr) == 14, "tails");
static_assert(offsetof(light3ds, multiplier) == 36 && offsetof(GlassProp, aberration) == 12,
              "tails");

int scene_records_32bit_check() {
    return 0;
}

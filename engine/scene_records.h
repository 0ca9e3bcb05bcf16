// The records handed to the raster engine. Their byte layout is the engine's interface: little
// endian, `float` IEEE single, `int` 32-bit, and pointers 32-bit in the reference layout. On a
// 64-bit build every offset before the texture pointer is the same; only __Texture grows.
//
// Fields named reserved_* are never written by the plug-ins and never read by the engine.
#pragma once

#include <cstddef>
#include <cstdint>

// One mesh vertex. Triangle i always uses points 3i, 3i+1, 3i+2; no point is shared.
struct __Point3ds {
    float x;               // pixels right of the engine centre
    float y;               // pixels below the engine centre
    float z;               // depth in the same units; larger z is nearer the viewer
    unsigned char active;  // always 1
    unsigned char reserved_13[3];
    float u;  // texture coordinate, by corner: (0.5, 0.98), (0.01, 0.01), (0.98, 0.01)
    float v;
    unsigned char has_normal;  // 1 when nx, ny, nz are set
    unsigned char reserved_25[3];
    float nx, ny, nz;  // vertex normal, not unit length
};
static_assert(sizeof(__Point3ds) == 40, "__Point3ds layout");
static_assert(offsetof(__Point3ds, x) == 0 && offsetof(__Point3ds, y) == 4 &&
                  offsetof(__Point3ds, z) == 8,
              "__Point3ds layout");
static_assert(offsetof(__Point3ds, active) == 12 && offsetof(__Point3ds, u) == 16 &&
                  offsetof(__Point3ds, v) == 20,
              "__Point3ds layout");
static_assert(offsetof(__Point3ds, has_normal) == 24 && offsetof(__Point3ds, nx) == 28 &&
                  offsetof(__Point3ds, ny) == 32 && offsetof(__Point3ds, nz) == 36,
              "__Point3ds layout");

// One triangle: indices into the point array.
struct __Triangle3ds {
    int index0, index1, index2;
    int16_t reserved_12;
    int16_t attr;  // always 0
};
static_assert(sizeof(__Triangle3ds) == 16, "__Triangle3ds layout");
static_assert(offsetof(__Triangle3ds, index0) == 0 && offsetof(__Triangle3ds, index1) == 4 &&
                  offsetof(__Triangle3ds, index2) == 8 && offsetof(__Triangle3ds, attr) == 14,
              "__Triangle3ds layout");

// One map slot of a material. Slot 3 is the bump map, slot 7 the reflection map.
struct MapSlot3ds {
    char name[16];  // "Bump", "Reflect" or empty
    float percent;  // strength of the map
    unsigned char reserved_20[20];
    float scale_u, scale_v;    // 1.0
    float offset_u, offset_v;  // 0.0
    unsigned char reserved_56[208];
};
static_assert(sizeof(MapSlot3ds) == 264, "map slot layout");
static_assert(offsetof(MapSlot3ds, percent) == 16 && offsetof(MapSlot3ds, scale_u) == 40 &&
                  offsetof(MapSlot3ds, scale_v) == 44 && offsetof(MapSlot3ds, offset_u) == 48 &&
                  offsetof(MapSlot3ds, offset_v) == 52,
              "map slot layout");

constexpr int kMapSlotCount = 8;
constexpr int kBumpSlot = 3;
constexpr int kReflectSlot = 7;

struct material3ds {
    char name[20];        // "Material#0"
    float ambient[3];     // r, g, b in 0..1
    float diffuse[3];     // r, g, b in 0..1
    float specular[3];    // r, g, b in 0..1
    float shininess;      // "Shininess" / 10
    float shin_strength;  // "Shinstrength" / 10
    unsigned char reserved_64[4];
    float transparency;  // 0 (opaque) down to -1 (fully transparent)
    unsigned char reserved_72[4];
    float self_illum;  // "Self Illumination" / 100
    unsigned char reserved_80[20];
    MapSlot3ds maps[kMapSlotCount];
};
static_assert(sizeof(material3ds) == 2212, "material3ds layout");
static_assert(offsetof(material3ds, ambient) == 20 && offsetof(material3ds, diffuse) == 32 &&
                  offsetof(material3ds, specular) == 44 && offsetof(material3ds, shininess) == 56 &&
                  offsetof(material3ds, shin_strength) == 60,
              "material3ds layout");
static_assert(offsetof(material3ds, transparency) == 68 &&
                  offsetof(material3ds, self_illum) == 76 && offsetof(material3ds, maps) == 100,
              "material3ds layout");

// One texture entry; the render passes four, going with map slots 0, 2, 3 and 7.
struct __Texture {
    unsigned char present;  // 1 when the entry carries pixels
    unsigned char reserved_1[3];
    int width;              // pixels
    int height;             // pixels
    unsigned char* pixels;  // blue, green, red, alpha; rows of width * 4 channels
    unsigned char deep;     // 1 when channels are 16-bit (0..32768)
    unsigned char reserved_17[3];
};
static_assert(offsetof(__Texture, present) == 0 && offsetof(__Texture, width) == 4 &&
                  offsetof(__Texture, height) == 8,
              "__Texture layout");
static_assert(sizeof(void*) != 4 || (sizeof(__Texture) == 20 && offsetof(__Texture, pixels) == 12 &&
                                     offsetof(__Texture, deep) == 16),
              "__Texture layout with 32-bit pointers");
// On a 64-bit build the pointer moves to its natural alignment; the engine built beside the
// modules sees the same layout.
static_assert(sizeof(void*) != 8 || (sizeof(__Texture) == 32 && offsetof(__Texture, pixels) == 16 &&
                                     offsetof(__Texture, deep) == 24),
              "__Texture layout with 64-bit pointers");

constexpr int kTextureCount = 4;
constexpr int kBumpTexture = 2;
constexpr int kReflectTexture = 3;

struct light3ds {
    char name[12];      // "LightOne", "Light#2"
    float position[3];  // x, y, z; positive z is the viewer's side
    float color[3];     // r, g, b in 0..1
    float multiplier;   // "Multiply" / 100
    unsigned char reserved_40[24];
};
static_assert(sizeof(light3ds) == 64, "light3ds layout");
static_assert(offsetof(light3ds, position) == 12 && offsetof(light3ds, color) == 24 &&
                  offsetof(light3ds, multiplier) == 36,
              "light3ds layout");

struct GlassProp {
    unsigned char glass_on;  // 0 or 1
    unsigned char reserved_1[3];
    float optical_coefficient;  // "Optical Coefficient" / 10
    float refraction;           // displacement in pixels, already scaled to the resolution
    float aberration;           // per-channel split of the displacement
};
static_assert(sizeof(GlassProp) == 16, "GlassProp layout");
static_assert(offsetof(GlassProp, optical_coefficient) == 4 &&
                  offsetof(GlassProp, refraction) == 8 && offsetof(GlassProp, aberration) == 12,
              "GlassProp layout");

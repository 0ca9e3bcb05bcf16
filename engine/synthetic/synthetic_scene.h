// Synthetic scenes for the engine's tests, benchmark and preview: frost-like meshes built the
// way the plug-ins build theirs (thin fanned slivers, depth from cos of a running counter,
// vertex normals by the triangle store's rule), a colourful background frame, the 40 x 40 ray
// bump texture, and the scene records filled with the plug-ins' default values.
// Everything is deterministic for a given seed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene_records.h"

namespace synthetic {

struct Mesh {
    std::vector<__Point3ds> points;
    std::vector<__Triangle3ds> triangles;
    int triangle_count() const { return static_cast<int>(triangles.size()); }
};

// Appends one triangle (mesh coordinates, pixels from the engine centre) with the store's
// normals: corner k gets the unit edge perpendicular of edge (k, k+1) as x, y and -f.z as z,
// f the unit face normal (p0 - p1) x (p2 - p1); u, v by corner (0.5, 0.98), (0.01, 0.01),
// (0.98, 0.01).
void add_triangle(Mesh& mesh, float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                  float y2, float z2);

// Appends one triangle of the three corners as they are.
void add_triangle(Mesh& mesh, const __Point3ds& a, const __Point3ds& b, const __Point3ds& c);

// Small deterministic generator (the plug-ins' linear congruential one).
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed) {}
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    float unit() { return static_cast<float>(next() % 1000) / 1000.0f; }  // 0 .. 0.999
};

// Frost for a width x height frame: branching fronds grown from seeds along the bottom and top
// edges and from a few free points, plus spiral curls, until about `target` triangles.
Mesh frost_mesh(int width, int height, int target, uint32_t seed);

// `target` slivers spread over the whole frame (fronds seeded everywhere), for timing.
Mesh sliver_field(int width, int height, int target, uint32_t seed);

// Engine frame (red, green, blue, alpha; alpha opaque) with hue gradients, discs, stripes and
// a checker board; 8-bit.
std::vector<uint8_t> background(int width, int height);

// 16-bit copy (0..32768) of 8-bit channels: v * 32768 / 255 rounded.
std::vector<uint16_t> to_deep(const std::vector<uint8_t>& channels);

// The 40 x 40 bump texture in texture channel order (blue, green, red, alpha): bright rays
// fanning upwards from the middle of the bottom edge on black; 8-bit.
std::vector<uint8_t> ray_texture();

struct Records {
    material3ds material;
    __Texture textures[kTextureCount];
    light3ds lights[2];
    int light_count;
    GlassProp glass;
};

// The records a render fills with the plug-ins' default parameters: diffuse 192 grey, white
// specular, shininess 1.5, shin_strength 10, self_illum 0.1, transparency 0, bump percent
// 0.04, glass (optical coefficient 7.5, refraction -5 px, aberration 20), light 1 at azimuth
// 0 elevation 45 degrees and light 2 at the opposite azimuth, elevation -25 degrees, on a
// sphere of radius 2000. Textures are given as pixels (null: entry not present).
Records default_records(bool glass_on, const void* bump_pixels, bool bump_deep,
                        const void* reflect_pixels, int reflect_width, int reflect_height,
                        bool reflect_deep);

}  // namespace synthetic

// The per-render context of the engine (private to the engine): every value a render needs,
// validated once at the entry point and read by the inner kernels as it stands.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene_records.h"

namespace vitrelle {

// Screen tiles are kTileSize pixels square; each tile is rendered whole by one worker.
constexpr int kTileSize = 64;
// Vertex positions are snapped to 1/256 pixel; edge functions are exact 64-bit integers.
constexpr int kSubpixelBits = 8;
constexpr int kSubpixel = 1 << kSubpixelBits;
// Vertices farther than this from the frame's origin (in pixels) make a triangle unusable.
constexpr int kGuardBandPixels = 1 << 20;
// Frames wider or taller than this are refused.
constexpr int kMaxFrameSide = 1 << 15;
// Lights beyond this count are ignored (the plug-ins pass one or two).
constexpr int kMaxLights = 4;

enum class Shading : uint8_t {
    unlit,    // 0 "Rough"
    lines,    // 1 "Line"
    wire,     // 2 "Wire"
    flat,     // 3 "Flat"
    phong,    // 6 "Phong" and any unknown mode
    patches,  // 8 "Patches"
    bezier,   // 9 "Bezier"
    solid,    // __RasterSolid
};

Shading shading_for_mode(unsigned char draw_mode) noexcept;

struct LightModel {
    float position[3];  // mesh coordinates: x right, y down, z towards the viewer
    float rgb[3];       // colour x multiplier
};

constexpr int kPowerSteps = 1024;

struct MaterialModel {
    float ambient[3], diffuse[3], specular[3];  // 0..1
    float exponent;                             // specular exponent from shininess
    float spec_cutoff;  // below this cosine a highlight is under 1e-6 and is left out
    // x^exponent on [spec_cutoff, 1] at kPowerSteps + 1 even steps, read linearly between
    // them (relative error about 1e-5).
    float power_scale;  // kPowerSteps / (1 - spec_cutoff)
    float power[kPowerSteps + 2];
    float spec_strength;  // highlight gain from shin_strength
    float self_illum;     // 0..1
    float opacity;        // 1 + transparency, 0..1
};

struct GlassModel {
    bool on = false;
    float transmission = 0;  // share of the refracted frame in the glass colour, 0..1
    float shift = 0;         // displacement in pixels per unit of normal tilt (signed)
    float spread = 0;        // per-channel split of the shift: red 1 - spread, blue 1 + spread
};

// The bump map prepared for one render: the height slope (dh/du, dh/dv, per unit of u and v)
// at every texel, so that a fragment reads four texels.
struct BumpField {
    bool on = false;
    int width = 0, height = 0;
    std::vector<float> slope;  // 2 per texel, row-major, top row first
    float strength = 0;        // slot 3 percent
    float scale_u = 1, scale_v = 1, offset_u = 0, offset_v = 0;
};

// The reflection map prepared for one render: the layer box-filtered down to at most
// kReflectSize texels a side (red, green, blue floats), a soft environment, so that the
// normals of neighbouring pixels of a sliver see neighbouring colours.
constexpr int kReflectSize = 64;
struct ReflectMap {
    bool on = false;
    int width = 0, height = 0;
    std::vector<float> rgb;  // 3 per texel, row-major, top row first
    float percent = 0;
    float scale_u = 1, scale_v = 1, offset_u = 0, offset_v = 0;
};

struct Scene {
    // Frames: red, green, blue, alpha; channel type by `deep`; stride counted in channels.
    void* dst = nullptr;
    const void* src = nullptr;  // may be null: the glass then sees nothing through itself
    int width = 0, height = 0, stride = 0;
    bool deep = false;
    int samples = 1;  // coverage samples per pixel: 1 or 4
    int center_x = 0, center_y = 0;

    const __Point3ds* points = nullptr;
    int point_count = 0;
    const __Triangle3ds* triangles = nullptr;
    int triangle_count = 0;

    Shading shading = Shading::phong;
    bool double_side = false;
    bool multi_refract = false;

    MaterialModel material{};
    LightModel lights[kMaxLights]{};
    int light_count = 0;
    GlassModel glass;
    BumpField bump;
    ReflectMap reflect;
    float solid_rgba[4]{};  // __RasterSolid's colour
};

// The records turned into the models above (engine/scene_setup.cpp). read_bump and
// read_reflect throw std::bad_alloc when memory runs out.
void read_material(const material3ds& m, MaterialModel& out);
void default_material(MaterialModel& out);
void read_bump(const __Texture& t, const MapSlot3ds& slot, BumpField& f);
void read_reflect(const __Texture& t, const MapSlot3ds& slot, ReflectMap& r);
void read_glass(const GlassProp& g, bool multi_refract, GlassModel& out);
void read_lights(int count, const light3ds* lights, Scene& s);

// Draws the scene into scene.dst. Returns false (dst untouched) when memory runs out.
bool draw_scene(const Scene& scene) noexcept;

}  // namespace vitrelle

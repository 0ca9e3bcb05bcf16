// Synthetic scenes: see synthetic_scene.h.
#include "engine/synthetic/synthetic_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace synthetic {
namespace {

// Builds repeatable test input for a renderer: triangle meshes, 8-bit and 16-bit pixel buffers,
// and a filled set of scene records. The two mesh builders seed a Random and hand it by reference
// to the fan and curl growers, which emit each triangle through add_triangle; that computes
// normals and appends three new points. The random stream is shared by every step of a mesh, so
// one extra or missing draw shifts all the geometry after it. The pixel functions and
// default_records keep no state between calls, and the records point at pixel buffers that the
// caller supplies.
constexpr float kPi = 3.14159265358979f;

// Turns the edge (dx, dy) into (dy, -dx) and scales it to length 1. The edge (0,0) to (3,4) gives
// (4, -3), then (0.8, -0.6). Two equal points leave (0, 0) instead of dividing by zero.
void perpendicular(float ax, float ay, float bx, float by, float& nx, float& ny) {
    nx = by - ay;
    ny = ax - bx;
    float len =
        static_cast<float>(std::sqrt(static_cast<double>(nx) * nx + static_cast<double>(ny) * ny));
    if (len != 0) {
        nx /= len;
        ny /= len;
    }
}

// State for growing fans into one mesh. The references must outlive the grower, and `counter` runs
// on through all fronds grown with it, so depths vary from one frond to the next.
struct FrondGrower {
    Mesh& mesh;
    Random& rnd;
    int counter = 0;
    int target;

    // One fan of k blades around (x, y, z) heading `angle`, then two child fans per blade.
    void grow(float x, float y, float z, float angle, float blade, float length, float scatter,
              int k, int depth, int max_depth) {
        // Checked here and again in the loop before each blade, so growth stops exactly at
        // `target`. With k = 3 and max_depth = 4 an uncut call makes 1 + 6 + 36 + 216 = 259 fans,
        // or 777 triangles.
        if (depth >= max_depth || mesh.triangle_count() >= target) return;
        float theta = angle + (rnd.unit() - 0.5f) * scatter;
        float rad = 0;
        for (int i = 0; i < k && mesh.triangle_count() < target; ++i) {
            ++counter;
            float e = rnd.unit();
            // Blade 0 and odd blades draw a new radius. Even blades from 2 on keep the radius and
            // angle the previous blade ended with, so the two share an edge in x and y.
            if (i == 0 || (i & 1)) rad = length * (e + 0.5f);
            float x1 = x + rad * std::cos(theta), y1 = y + rad * std::sin(theta);
            // Child fans advance `counter` between two blades, so blades that share an edge in x
            // and y can still differ in depth there.
            float z1 = z + rad * std::cos(static_cast<float>(counter - 1));
            theta += blade * (e + 0.25f);
            rad += length * e * e;
            float x2 = x + rad * std::cos(theta), y2 = y + rad * std::sin(theta);
            float z2 = z + rad * std::cos(static_cast<float>(counter));
            add_triangle(mesh, x, y, z, x1, y1, z1, x2, y2, z2);
            float c1 = std::atan2(y1 - y, x1 - x), c2 = std::atan2(y2 - y, x2 - x);
            // Children start from the parent's z, not z1 or z2, so depth offsets do not add up
            // along a frond. This child's heading is pulled 40% back to the fan's own; the second
            // follows its blade edge directly. Lengths shrink by level, for example 90, 55.8,
            // 34.6, 21.4.
            grow(x1, y1, z, c1 * 0.6f + angle * 0.4f, blade * 0.85f, length * 0.62f, scatter * 1.2f,
                 k, depth + 1, max_depth);
            grow(x2, y2, z, c2, blade * 0.85f, length * 0.62f, scatter * 1.2f, k, depth + 1,
                 max_depth);
        }
    }
};

// A spiral curl in the manner of the curl builder: thin triangles along a spiral winding into
// its eye, tilted in depth by the running radius.
void curl(Mesh& mesh, float cx, float cy, float z, float rot, float sweep, float radius, int n,
          float width) {
    // Puts the spiral's eye where its outer end (angle `sweep`, radius `radius`) falls on the
    // local origin. `place` then moves that origin to (cx, cy), so (cx, cy) is the outer end of
    // the curl and not its middle.
    float ox = -radius * std::cos(sweep), oy = -radius * std::sin(sweep);
    float c = std::cos(rot - sweep), s = std::sin(rot - sweep);
    auto place = [&](float u, float v, float& X, float& Y) {
        X = u * c - v * s + cx;
        Y = u * s + v * c + cy;
    };
    // `n` must be positive, as it divides here. dA carries the sign of `sweep`, so stepping a and
    // r down together reaches angle 0 and radius 0 for either direction of turn.
    float dA = sweep / n, dR = radius / n, a = sweep, r = radius;
    // The bound is inclusive, so n = 120 adds 121 triangles, the last at a radius of about zero.
    for (int j = 0; j <= n; ++j) {
        float p1x = ox + r * std::cos(a), p1y = oy + r * std::sin(a);
        float p2x = ox + (r + dR) * std::cos(a + dA), p2y = oy + (r + dR) * std::sin(a + dA);
        float p3x = p1x - 5 * width * (p2x - p1x), p3y = p1y - 5 * width * (p2y - p1y);
        // The half turn for a positive sweep makes the tangent below point the way the spiral is
        // walked, towards the eye, in both directions of turn.
        float th = sweep < 0 ? a + dA : a + dA - kPi;
        float tx = -r * std::sin(th) + 2 * dR * std::cos(th),
              ty = r * std::cos(th) + 2 * dR * std::sin(th);
        float p4x = p1x + width * tx, p4y = p1y + width * ty;
        float X1, Y1, X3, Y3, X4, Y4;
        place(p1x, p1y, X1, Y1);
        place(p3x, p3y, X3, Y3);
        place(p4x, p4y, X4, Y4);
        // Only x and y are exchanged; the depths stay with the second and third corner. This
        // reverses the corner order, and with it the sign of the face normal's z in add_triangle.
        if (sweep < 0) {
            std::swap(X3, X4);
            std::swap(Y3, Y4);
        }
        // With z = 0 and r = 120 the three depths are 0, 80 and 180; the tilt fades as r shrinks
        // towards the eye.
        add_triangle(mesh, X1, Y1, z, X3, Y3, (z + r) / 1.5f, X4, Y4, (z + r) * 1.5f);
        a -= dA;
        r -= dR;
    }
}

}  // namespace

void add_triangle(Mesh& mesh, float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                  float y2, float z2) {
    const float px[3] = {x0, x1, x2}, py[3] = {y0, y1, y2}, pz[3] = {z0, z1, z2};
    float fx = (y0 - y1) * (z2 - z1) - (y2 - y1) * (z0 - z1);
    float fy = (x2 - x1) * (z0 - z1) - (x0 - x1) * (z2 - z1);
    float fz = (x0 - x1) * (y2 - y1) - (y0 - y1) * (x2 - x1);
    float len =
        static_cast<float>(std::sqrt(static_cast<double>(fx) * fx + static_cast<double>(fy) * fy +
                                     static_cast<double>(fz) * fz));
    // Only the z part is scaled because x and y of the face normal are not used further. A
    // triangle without area keeps fz at 0.
    if (len != 0) fz /= len;
    static const float kU[3] = {0.5f, 0.01f, 0.98f}, kV[3] = {0.98f, 0.01f, 0.01f};
    __Point3ds corners[3];
    for (int k = 0; k < 3; ++k) {
        __Point3ds& p = corners[k];
        p = __Point3ds{};
        p.x = px[k];
        p.y = py[k];
        p.z = pz[k];
        p.active = 1;
        p.u = kU[k];
        p.v = kV[k];
        p.has_normal = 1;
        // The modulo closes the loop: corner 2 uses the edge back to corner 0. As x and y already
        // form a unit vector, adding nz makes the whole normal longer than 1 unless the face is
        // edge-on.
        perpendicular(px[k], py[k], px[(k + 1) % 3], py[(k + 1) % 3], p.nx, p.ny);
        p.nz = -fz;
    }
    add_triangle(mesh, corners[0], corners[1], corners[2]);
}

void add_triangle(Mesh& mesh, const __Point3ds& a, const __Point3ds& b, const __Point3ds& c) {
    // Must be read before the points are appended. Corners are not shared between triangles, so
    // with 6 points stored the new indices are 6, 7 and 8.
    const int base = static_cast<int>(mesh.points.size());
    mesh.points.push_back(a);
    mesh.points.push_back(b);
    mesh.points.push_back(c);
    __Triangle3ds t{};
    t.index0 = base;
    t.index1 = base + 1;
    t.index2 = base + 2;
    mesh.triangles.push_back(t);
}

Mesh frost_mesh(int width, int height, int target, uint32_t seed) {
    Mesh mesh;
    mesh.points.reserve(static_cast<size_t>(target) * 3 + 64);
    mesh.triangles.reserve(static_cast<size_t>(target) + 16);
    Random rnd(seed);
    FrondGrower g{mesh, rnd, 0, target};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Lengths are given for a frame 1920 wide and scale with the width alone; at 960 they halve.
    const float unit = w / 1920.0f;
    // A few curls first (at most a tenth of the triangles).
    const int curls = std::min(5, target / 1200);
    for (int i = 0; i < curls && mesh.triangle_count() < target; ++i) {
        float cx = (rnd.unit() - 0.5f) * w * 0.6f, cy = (rnd.unit() - 0.5f) * h * 0.5f;
        curl(mesh, cx, cy, 0, rnd.unit() * 2 * kPi,
             (i & 1 ? -1.0f : 1.0f) * (4.0f + 3.0f * rnd.unit()),
             (90.0f + 80.0f * rnd.unit()) * unit, 120, 0.02f * unit);
    }
    // Fronds along the bottom edge (growing up), the top edge (growing down), and free seeds.
    for (int pass = 0; mesh.triangle_count() < target && pass < 100000; ++pass) {
        float x, y, angle;
        int side = pass % 5;
        if (side < 3) {
            x = (rnd.unit() - 0.5f) * w;
            y = h * 0.5f - 2;
            // y grows downwards, so -kPi / 2 points up the frame; the random part leans it by at
            // most 0.6 radians either way.
            angle = -kPi / 2 + (rnd.unit() - 0.5f) * 1.2f;
        } else if (side == 3) {
            x = (rnd.unit() - 0.5f) * w;
            y = -h * 0.5f + 2;
            angle = kPi / 2 + (rnd.unit() - 0.5f) * 1.2f;
        } else {
            x = (rnd.unit() - 0.5f) * w * 0.8f;
            y = (rnd.unit() - 0.5f) * h * 0.6f;
            angle = rnd.unit() * 2 * kPi;
        }
        g.grow(x, y, 0, angle, 0.055f, (40.0f + 50.0f * rnd.unit()) * unit, 0.8f, 3, 0, 4);
    }
    return mesh;
}

Mesh sliver_field(int width, int height, int target, uint32_t seed) {
    Mesh mesh;
    mesh.points.reserve(static_cast<size_t>(target) * 3 + 64);
    mesh.triangles.reserve(static_cast<size_t>(target) + 16);
    Random rnd(seed);
    FrondGrower g{mesh, rnd, 0, target};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float unit = w / 1920.0f;
    // Needs no pass limit: while the count is below `target`, each call to grow adds at least one
    // triangle.
    for (int pass = 0; mesh.triangle_count() < target; ++pass) {
        float x = (rnd.unit() - 0.5f) * w, y = (rnd.unit() - 0.5f) * h;
        g.grow(x, y, 0, rnd.unit() * 2 * kPi, 0.05f, (25.0f + 30.0f * rnd.unit()) * unit, 0.8f, 3,
               0, 4);
    }
    return mesh;
}

std::vector<uint8_t> background(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    // Maps t to a fully saturated colour, with whole turns dropped: 1.15 acts as 0.15. For t =
    // 0.58, k is 3.48, so case 3 gives (0, 0.52, 1).
    auto hue = [](float t, float& r, float& g, float& b) {
        t = t - std::floor(t);
        float k = t * 6;
        int i = static_cast<int>(k);
        float f = k - static_cast<float>(i);
        float q = 1 - f;
        // Rounding can bring t up to exactly 1 and i to 6; the modulo sends that back to red.
        switch (i % 6) {
            case 0:
                r = 1, g = f, b = 0;
                break;
            case 1:
                r = q, g = 1, b = 0;
                break;
            case 2:
                r = 0, g = 1, b = f;
                break;
            case 3:
                r = 0, g = q, b = 1;
                break;
            case 4:
                r = f, g = 0, b = 1;
                break;
            default:
                r = 1, g = 0, b = q;
                break;
        }
    };
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    struct Disc {
        float x, y, r, hue;
    };
    const Disc discs[] = {{0.22f, 0.35f, 0.16f, 0.58f},
                          {0.72f, 0.30f, 0.13f, 0.08f},
                          {0.50f, 0.72f, 0.18f, 0.33f},
                          {0.88f, 0.78f, 0.09f, 0.83f}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float fx = (static_cast<float>(x) + 0.5f) / w, fy = (static_cast<float>(y) + 0.5f) / h;
            float r, g, b;
            hue(fx * 0.9f + fy * 0.25f, r, g, b);
            float shade = 0.35f + 0.55f * (1 - fy);
            r = r * shade + 0.08f, g = g * shade + 0.08f, b = b * shade + 0.12f;
            for (const Disc& d : discs) {
                // Scaling dx by the aspect ratio measures both axes in frame heights, which keeps
                // the discs round. A radius of 0.16 is about 173 pixels at height 1080.
                float dx = (fx - d.x) * w / h, dy = fy - d.y;
                float dist = std::sqrt(dx * dx + dy * dy);
                if (dist < d.r) {
                    float dr, dg, db;
                    hue(d.hue, dr, dg, db);
                    float ring = dist > d.r * 0.85f ? 1.0f : 0.8f;
                    r = dr * ring, g = dg * ring, b = db * ring;
                }
            }
            // Stripes on the left quarter, a checker board on the right.
            if (fx < 0.12f && (static_cast<int>(y / (h / 40)) & 1)) r = g = b = 0.95f;
            if (fx > 0.93f && fy < 0.5f && ((x / 24 + y / 24) & 1)) r = g = b = 0.05f;
            uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(std::min(1.0f, r) * 255 + 0.5f);
            p[1] = static_cast<uint8_t>(std::min(1.0f, g) * 255 + 0.5f);
            // The clamp matters for blue, which can reach about 0.9 + 0.12 = 1.02 near the top;
            // unclamped, that would not fit in a byte.
            p[2] = static_cast<uint8_t>(std::min(1.0f, b) * 255 + 0.5f);
            p[3] = 255;
        }
    }
    return px;
}

std::vector<uint16_t> to_deep(const std::vector<uint8_t>& channels) {
    std::vector<uint16_t> out(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        // Adding 127, half the divisor rounded down, rounds to nearest: 1 becomes 32895 / 255 =
        // 129 and 255 becomes 32768. The largest product, about 8.4 million, fits in an int.
        out[i] = static_cast<uint16_t>((channels[i] * 32768 + 127) / 255);
    }
    return out;
}

std::vector<uint8_t> ray_texture() {
    std::vector<uint8_t> px(40 * 40 * 4);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            float dx = static_cast<float>(x) + 0.5f - 20.0f,
                  dy = 40.0f - (static_cast<float>(y) + 0.5f);
            // The origin is the middle of the bottom edge. dy runs from 39.5 down to 0.5 and never
            // reaches 0, so angles stay within 90 degrees of up.
            float angle = std::atan2(dx, dy);  // 0 straight up
            // A factor of 18 puts a ray every 20 degrees. The cube below narrows them (0.5 drops
            // to 0.125), and the distance term fades them out within 6 pixels of the origin.
            float rays = 0.5f + 0.5f * std::cos(angle * 18.0f);
            float level =
                std::pow(rays, 3.0f) * std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 6.0f);
            uint8_t grey = static_cast<uint8_t>(std::min(246.0f, level * 246.0f + 0.5f));
            uint8_t* p = &px[(static_cast<size_t>(y) * 40 + x) * 4];
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    }
    return px;
}

Records default_records(bool glass_on, const void* bump_pixels, bool bump_deep,
                        const void* reflect_pixels, int reflect_width, int reflect_height,
                        bool reflect_deep) {
    Records r;
    // Zeroing first leaves the slots and textures of a null pixel argument empty, along with every
    // field not set below.
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.material.name, "Material#0");
    for (int c = 0; c < 3; ++c) {
        r.material.ambient[c] = r.material.diffuse[c] = 192.0f / 255.0f;
        r.material.specular[c] = 1.0f;
    }
    r.material.shininess = 1.5f;
    r.material.shin_strength = 10.0f;
    r.material.transparency = -0.0f;
    r.material.self_illum = 0.1f;
    auto fill_slot = [](MapSlot3ds& s, const char* name, float percent) {
        std::strcpy(s.name, name);
        s.percent = percent;
        s.scale_u = s.scale_v = 1.0f;
        s.offset_u = s.offset_v = 0.0f;
    };
    if (bump_pixels != nullptr) {
        fill_slot(r.material.maps[kBumpSlot], "Bump", 0.04f);
        // The pixel pointer is stored without copying, so the caller's buffer must outlive the
        // records. The size is fixed at 40 x 40, so the buffer must hold that many pixels in the
        // depth `bump_deep` states.
        r.textures[kBumpTexture] =
            __Texture{1,
                      {},
                      40,
                      40,
                      static_cast<unsigned char*>(const_cast<void*>(bump_pixels)),
                      static_cast<unsigned char>(bump_deep ? 1 : 0),
                      {}};
    }
    if (reflect_pixels != nullptr) {
        fill_slot(r.material.maps[kReflectSlot], "Reflect", 1.0f);
        r.textures[kReflectTexture] =
            __Texture{1,
                      {},
                      reflect_width,
                      reflect_height,
                      static_cast<unsigned char*>(const_cast<void*>(reflect_pixels)),
                      static_cast<unsigned char>(reflect_deep ? 1 : 0),
                      {}};
    }
    const double deg = 3.141592 / 180.0;
    std::strcpy(r.lights[0].name, "LightOne");
    // Distance from the vertical axis, about 1414.2, which places the light near (1414.2, 0,
    // 1414.2).
    float a = static_cast<float>(std::cos(45.0 * deg)) * 2000.0f;
    r.lights[0].position[0] = static_cast<float>(std::cos(0.0)) * a;
    r.lights[0].position[1] = static_cast<float>(std::sin(0.0)) * a;
    r.lights[0].position[2] = static_cast<float>(std::sin(45.0 * deg)) * 2000.0f;
    std::strcpy(r.lights[1].name, "Light#2");
    const double el = -0.4363323129985824, pi = 3.141592653589793;
    // About 1812.6, placing the second light near (-1812.6, 0, -845.2). These products stay in
    // double until the final cast, while the first light narrows earlier, so sharing one formula
    // could change low bits.
    double b = std::cos(el) * 2000.0;
    r.lights[1].position[0] = static_cast<float>(std::cos(pi) * b);
    r.lights[1].position[1] = static_cast<float>(std::sin(pi) * b);
    r.lights[1].position[2] = static_cast<float>(std::sin(el) * 2000.0);
    for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < 3; ++c)
            r.lights[k].color[c] = 1.0f;
        r.lights[k].multiplier = 1.0f;
    }
    r.light_count = 2;
    // The values below are filled in even when the glass is off, so switching this flag later
    // needs no other change here.
    r.glass.glass_on = glass_on ? 1 : 0;
    r.glass.optical_coefficient = 7.5f;
    r.glass.refraction = -5.0f;
    r.glass.aberration = 20.0f;
    return r;
}

}  // namespace synthetic

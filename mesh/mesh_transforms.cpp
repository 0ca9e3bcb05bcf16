/*
 * Scales and moves mesh points in place, and gives sine and cosine in single precision; nothing is
 * shared between calls. Order matters: x = 1 scaled by 2 then moved by 3 gives 5, the reverse 8.
 */
#include "mesh/mesh_transforms.h"

#include <cmath>

#include "platform/maths.h"

void scale_points(float s, int count, __Point3ds* points) noexcept {
    if (!points) return;
    for (int i = 0; i < count; ++i) {
        points[i].x *= s;
        points[i].y *= s;
        points[i].z *= s;
    }
}

void translate_points(float dx, float dy, float dz, int count, __Point3ds* points) noexcept {
    if (!points) return;
    // Adding +0 would turn a -0 coordinate into +0; a zero offset leaves its axis alone.
    const bool move_x = dx != 0.0f, move_y = dy != 0.0f, move_z = dz != 0.0f;
    for (int i = 0; i < count; ++i) {
        // An offset of -0 also compares equal to zero and is skipped.
        if (move_x) points[i].x += dx;
        if (move_y) points[i].y += dy;
        if (move_z) points[i].z += dz;
    }
}

float cos_f(float angle) noexcept {
    // Widening to double is exact, so the argument loses nothing.
    return static_cast<float>(platform_maths::cosine(static_cast<double>(angle)));
}
float sin_f(float angle) noexcept {
    return static_cast<float>(platform_maths::sine(static_cast<double>(angle)));
}

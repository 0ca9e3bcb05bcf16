// In-place transforms of a flattened mesh, and the single-precision trigonometry every builder
// uses. Only positions change; normals, has_normal, texture coordinates and triangles stay.
#pragma once

#include "engine/scene_records.h"

// x, y, z of each of the `count` points multiplied by s in single precision. Scaling is about
// the mesh origin (the layer centre). count <= 0 or null points: nothing.
void scale_points(float s, int count, __Point3ds* points) noexcept;

// x += dx, y += dy, z += dz on each point in single precision. An axis whose offset is 0 is
// left untouched, so a (0, 0, 0) move keeps every coordinate bit for bit (-0.0 included).
void translate_points(float dx, float dy, float dz, int count, __Point3ds* points) noexcept;

// Cosine and sine of an angle in radians, computed in double precision and rounded to float.
float cos_f(float angle) noexcept;
float sin_f(float angle) noexcept;

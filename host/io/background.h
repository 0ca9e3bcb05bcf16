// The built-in background: what `tessaline render` draws frost over when no input is given.
#pragma once

#include <cstdint>

#include "host/io/image.h"
#include "host/io/status.h"

namespace host_io {

// An opaque picture made to show refraction through glass: a diagonal multi-hue gradient
// under a fine pixel grid, a checker band, a band of stripes that narrow to single pixels,
// concentric rings, discs, dots and a few bold shapes with crisp (antialiased) edges.
// Layout and sizes follow the image size; the same size and depth always give the same bytes.
Result<Image> make_background(int32_t width, int32_t height, bool deep);

}  // namespace host_io

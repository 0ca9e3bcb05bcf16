// The background's shading itself, without the per-process keeping (for tests).
#pragma once

#include <cstdint>

#include "host/io/image.h"
#include "host/io/status.h"

namespace host_io {

// A new background shaded on `threads` threads (0: one per core, fewer for small images).
Result<Image> shade_background(int32_t width, int32_t height, bool deep, int threads);

}  // namespace host_io

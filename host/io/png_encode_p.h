// The encoder with its one-shot limit as a parameter (for tests of the streamed path).
#pragma once

#include <cstddef>

#include "host/io/png_encode.h"

namespace host_io {

// encode_png with `one_shot_bytes` in place of kMostOneShotBytes.
PngEncodeResult encode_png_within(const Image& image, PngCompression compression,
                                  const PngSink& sink, size_t one_shot_bytes);

}  // namespace host_io

// The images of the render path as the host prepares them for a module: rows padded past the
// pixels (so that every module copes with rowbytes larger than width × pixel size), and layers
// at a reduced resolution.
#pragma once

#include <cstdint>

#include "host/io/image.h"
#include "host/io/status.h"

// Bytes added at the end of every row of the worlds the render path hands out. Even, so that a
// deep row stays a whole number of 16-bit channels.
constexpr int32_t kRowPaddingBytes = 16;

// A copy of `image` with rows of width × pixel size + kRowPaddingBytes (padding bytes zero).
host_io::Result<host_io::Image> padded_image(const host_io::Image& image);

// Side of a layer of `full` pixels at 1/`factor` resolution: rounded up, so that the reduced
// layer still covers the whole of the full one (1920 / 2 = 960, 1081 / 2 = 541).
int32_t downsampled_side(int32_t full, int32_t factor);

// `image` at 1/`factor` resolution (factor >= 1): each pixel the rounded mean of the block of
// factor × factor pixels it covers (fewer at the right and bottom edges when the size is not a
// multiple), channel by channel, at the image's depth. Factor 1 gives a copy.
host_io::Result<host_io::Image> downsample_image(const host_io::Image& image, int32_t factor);

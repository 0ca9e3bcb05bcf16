// Writing 24-bit BMP files: the format of the modules' bitmap resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image of width × height pixels, 3 bytes each in red, green, blue order, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

RgbImage make_rgb_image(int width, int height);
// Writes a bottom-up, uncompressed 24-bit BMP (rows padded to 4 bytes); false on failure.
bool write_bmp(const std::string& path, const RgbImage& image);

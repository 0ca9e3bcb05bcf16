// Images of the host: the pixels behind its layer worlds, PNG files and the built-in background.
//
// Pixels are alpha, red, green, blue in host order: PF_Pixel (0..255 per channel) or, in a deep
// image, PF_Pixel16 (0..32768 per channel). Values are straight (not premultiplied) and carry no
// gamma conversion: what a PNG file holds is what the layer holds, rescaled to the depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/io/status.h"
#include "sdk/pf_params.h"
#include "sdk/pf_types.h"

namespace host_io {

// Largest width or height the host accepts, as a compositing host limits its layers.
constexpr int32_t kMaxImageSide = 30000;
// Largest width * height the host accepts for an input image, a texture layer or the built-in
// background (--size): 2^25 pixels, so an 8K UHD frame (7680x4320) fits and a deep frame of
// that size with its output world stays near 1 GB.
constexpr int64_t kMaxImagePixels = int64_t{1} << 25;

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    bool deep = false;           // false: PF_Pixel 0..255; true: PF_Pixel16 0..32768
    int32_t rowbytes = 0;        // bytes from the start of one row to the next (>= width * pixel)
    std::vector<uint8_t> bytes;  // rowbytes * height bytes; padding bytes are zero

    PF_Pixel* row8(int32_t y) { return reinterpret_cast<PF_Pixel*>(bytes.data() + offset(y)); }
    const PF_Pixel* row8(int32_t y) const {
        return reinterpret_cast<const PF_Pixel*>(bytes.data() + offset(y));
    }
    PF_Pixel16* row16(int32_t y) { return reinterpret_cast<PF_Pixel16*>(bytes.data() + offset(y)); }
    const PF_Pixel16* row16(int32_t y) const {
        return reinterpret_cast<const PF_Pixel16*>(bytes.data() + offset(y));
    }

  private:
    size_t offset(int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(rowbytes);
    }
};

// Bytes of one pixel: 4, or 8 when deep.
inline int32_t pixel_bytes(bool deep) {
    return deep ? 8 : 4;
}

// A zero-filled (transparent black) image. `rowbytes` 0 means width * pixel bytes; a larger
// value pads every row (it must be even when deep). Refuses sizes outside 1..kMaxImageSide.
Result<Image> make_image(int32_t width, int32_t height, bool deep, int32_t rowbytes = 0);

// Checks that an image's fields describe its buffer (sizes, rowbytes, buffer length).
Status check_image(const Image& image);

// A layer world that views the image's pixels (no copy; valid while the image lives unchanged).
PF_LayerDef layer_view(Image& image);

// A copy of a layer world's pixels (rows as wide as the layer, no padding).
Result<Image> image_from_layer(const PF_LayerDef& layer);

// The image at the given depth (a copy when it already has it), channel by channel.
Result<Image> convert_depth(const Image& image, bool deep);

// Channel conversions between the depths, each rounded to nearest (the 16-bit PNG ones are
// in png_io.h). Deep values above 32768 count as 32768.
inline uint16_t deep_from_8(uint8_t v) {
    return static_cast<uint16_t>((v * 32768u + 127u) / 255u);
}
inline uint8_t eight_from_deep(uint16_t v) {
    uint32_t c = v > PF_MAX_CHAN16 ? PF_MAX_CHAN16 : v;
    return static_cast<uint8_t>((c * 255u + 16384u) / 32768u);  // exact halves round up
}

}  // namespace host_io

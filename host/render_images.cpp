/*
 * Prepares the images a render hands to a module. padded_image copies an image into rows with
 * extra bytes at the end, and downsample_image shrinks one by averaging blocks, sizing its result
 * with downsampled_side. Both check the source first and pass on a failure as a Result, so the
 * pixel loops run only over images that passed the check. The functions keep no state and leave
 * the source unchanged.
 */
#include "host/render_images.h"

#include <cstring>
#include <string>

namespace {

using host_io::Image;
using host_io::Result;

// The mean of each channel over the block, rounded to nearest. Pixel is PF_Pixel or PF_Pixel16.
template <typename Pixel>
void downsample_rows(const Image& source, int32_t factor, Image& out) {
    // The output sides are rounded up, so the last block still starts inside the source and is cut
    // at its edge. With a width of 5 and factor 2 the output has 3 columns, and x = 2 covers
    // source column 4 alone. A block therefore holds at least one pixel and n below is never zero.
    for (int32_t y = 0; y < out.height; ++y) {
        const int32_t y0 = y * factor;
        const int32_t y1 = y0 + factor < source.height ? y0 + factor : source.height;
        auto* out_row = reinterpret_cast<Pixel*>(out.bytes.data() + size_t(y) * out.rowbytes);
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t x0 = x * factor;
            const int32_t x1 = x0 + factor < source.width ? x0 + factor : source.width;
            // 64-bit sums, because large deep blocks pass 32 bits: 400 × 400 pixels at 32768 add
            // up to 5,242,880,000.
            uint64_t a = 0, r = 0, g = 0, b = 0;
            for (int32_t sy = y0; sy < y1; ++sy) {
                const auto* row = reinterpret_cast<const Pixel*>(source.bytes.data() +
                                                                 size_t(sy) * source.rowbytes);
                for (int32_t sx = x0; sx < x1; ++sx) {
                    a += row[sx].alpha;
                    r += row[sx].red;
                    g += row[sx].green;
                    b += row[sx].blue;
                }
            }
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            using Channel = decltype(Pixel::alpha);
            // Adding half the divisor rounds to nearest, halves upwards: a sum of 10 over 4 pixels
            // gives (10 + 2) / 4 = 3.
            out_row[x].alpha = static_cast<Channel>((a + n / 2) / n);
            out_row[x].red = static_cast<Channel>((r + n / 2) / n);
            out_row[x].green = static_cast<Channel>((g + n / 2) / n);
            out_row[x].blue = static_cast<Channel>((b + n / 2) / n);
        }
    }
}

}  // namespace

Result<Image> padded_image(const Image& image) {
    if (host_io::Status checked = host_io::check_image(image); !checked.ok())
        return Result<Image>::failure(checked.error);
    const int32_t tight = image.width * host_io::pixel_bytes(image.deep);
    Result<Image> out =
        host_io::make_image(image.width, image.height, image.deep, tight + kRowPaddingBytes);
    if (!out.ok()) return out;
    // Copied row by row because source and copy may have different rowbytes; only the pixel bytes
    // are taken, not any padding of the source.
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(out.value.bytes.data() + size_t(y) * out.value.rowbytes,
                    image.bytes.data() + size_t(y) * image.rowbytes, size_t(tight));
    }
    return out;
}

int32_t downsampled_side(int32_t full, int32_t factor) {
    if (factor <= 1) return full;
    // Integer division rounded up: 7 pixels at factor 3 give (7 + 2) / 3 = 3.
    return (full + factor - 1) / factor;
}

Result<Image> downsample_image(const Image& image, int32_t factor) {
    if (host_io::Status checked = host_io::check_image(image); !checked.ok())
        return Result<Image>::failure(checked.error);
    if (factor < 1)
        return Result<Image>::failure("downsample factor " + std::to_string(factor) +
                                      " is not allowed; it must be 1 or more");
    Result<Image> out = host_io::make_image(downsampled_side(image.width, factor),
                                            downsampled_side(image.height, factor), image.deep);
    if (!out.ok()) return out;
    // The template argument must match the image's depth, since the rows are reinterpreted as that
    // pixel type.
    if (image.deep)
        downsample_rows<PF_Pixel16>(image, factor, out.value);
    else
        downsample_rows<PF_Pixel>(image, factor, out.value);
    return out;
}

// The images the render path hands a module: rows padded past the pixels, and layers at 1/N
// resolution as block means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/render_images.h"

namespace {

using host_io::Image;

Image numbered(int32_t width, int32_t height, bool deep) {
    Image image = host_io::make_image(width, height, deep).value;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The remainder stays below 251, so it fits 8 bits, and times 100 it stays at or below
            // 25000 in 16 bits. Red and green hold the pixel's own x and y, so a shifted or
            // swapped pixel is noticed. Pixel (4, 2) gives 28 + 26 = 54, or 5400 when deep.
            const int v = (x * 7 + y * 13) % 251;
            if (deep)
                image.row16(y)[x] = PF_Pixel16{uint16_t(v * 100), uint16_t(x), uint16_t(y), 32768};
            else
                image.row8(y)[x] = PF_Pixel{uint8_t(v), uint8_t(x), uint8_t(y), 255};
        }
    }
    return image;
}

TEST(RenderImages, PaddedRowsKeepThePixelsAndZeroThePadding) {
    for (bool deep : {false, true}) {
        const Image source = numbered(5, 3, deep);
        host_io::Result<Image> padded = padded_image(source);
        ASSERT_TRUE(padded.ok()) << padded.error;
        const Image& p = padded.value;
        const int32_t tight = 5 * host_io::pixel_bytes(deep);
        EXPECT_EQ(p.rowbytes, tight + kRowPaddingBytes);
        for (int32_t y = 0; y < 3; ++y) {
            // Each image is stepped by its own rowbytes, since the padded rows are longer than the
            // source rows. Only the tight part is compared.
            EXPECT_EQ(0, std::memcmp(p.bytes.data() + y * p.rowbytes,
                                     source.bytes.data() + y * source.rowbytes, size_t(tight)));
            for (int32_t b = tight; b < p.rowbytes; ++b)
                EXPECT_EQ(p.bytes[size_t(y * p.rowbytes + b)], 0);
        }
    }
}

TEST(RenderImages, DownsampleTakesRoundedBlockMeansAndCoversPartialBlocks) {
    // The side is rounded up, so leftover pixels still get a block: 1081 / 2 gives 541 and 5 / 3
    // gives 2.
    EXPECT_EQ(downsampled_side(1920, 2), 960);
    EXPECT_EQ(downsampled_side(1081, 2), 541);
    EXPECT_EQ(downsampled_side(5, 3), 2);
    EXPECT_EQ(downsampled_side(7, 1), 7);

    // 5 x 3 at 1/2: blocks of 2 x 2, the last column and row partial.
    const Image source = numbered(5, 3, false);
    host_io::Result<Image> half = downsample_image(source, 2);
    ASSERT_TRUE(half.ok()) << half.error;
    ASSERT_EQ(half.value.width, 3);
    ASSERT_EQ(half.value.height, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            // n counts the pixels really inside the image: 4 in a full block, 2 on the right or
            // bottom edge, 1 in the corner.
            int sum = 0, n = 0;
            for (int32_t sy = 2 * y; sy < std::min(2 * y + 2, 3); ++sy)
                for (int32_t sx = 2 * x; sx < std::min(2 * x + 2, 5); ++sx, ++n)
                    sum += source.row8(sy)[sx].alpha;
            // Adding n / 2 rounds halves up. The top right block holds 28 and 41, so (69 + 1) / 2
            // gives 35.
            EXPECT_EQ(half.value.row8(y)[x].alpha, (sum + n / 2) / n) << x << "," << y;
            // Dividing a partial block by 4 instead of n would darken this constant channel.
            EXPECT_EQ(half.value.row8(y)[x].blue, 255);
        }
    }
    // Deep channels stay deep: full opacity stays 32768.
    host_io::Result<Image> deep = downsample_image(numbered(4, 4, true), 2);
    ASSERT_TRUE(deep.ok());
    EXPECT_TRUE(deep.value.deep);
    // Four values of 32768 add up to 131072, so a 16-bit sum would overflow here.
    EXPECT_EQ(deep.value.row16(1)[1].blue, 32768);
    EXPECT_EQ(deep.value.row16(0)[0].red, 1);  // mean of x = 0, 1, 0, 1 rounded: 0.5 -> 1

    // Factor 1 is a copy; a factor below 1 is refused.
    host_io::Result<Image> same = downsample_image(source, 1);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same.value.bytes, source.bytes);
    EXPECT_FALSE(downsample_image(source, 0).ok());
}

}  // namespace

// The host's PNG encoder: every compression choice, in one call or streamed row by row, gives a
// standard file (read here by libpng) holding exactly the image's pixels; a failing sink stops it.
#include "host/io/png_encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/io/background.h"
#include "host/io/png_encode_p.h"
#include "host/io/png_io.h"

namespace {

using host_io::Image;
using host_io::PngCompression;

// Smooth ramps, a hard edge, noise and fully transparent pixels, so that every filter wins
// somewhere; rows padded when `padding`.
Image test_image(int32_t w, int32_t h, bool deep, int32_t padding) {
    // Padding is in bytes, not pixels: a deep image 41 wide with padding 8 gets rows of 41 * 8 + 8
    // = 336 bytes.
    const int32_t rowbytes = w * host_io::pixel_bytes(deep) + padding;
    host_io::Result<Image> made = host_io::make_image(w, h, deep, rowbytes);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so only compiles
    // in a void function.
    EXPECT_TRUE(made.ok()) << made.error;
    Image image = made.value;
    // Seeded from the size alone, so an image of a given size has the same noise on each run and a
    // failure can be repeated.
    std::mt19937 noise(static_cast<uint32_t>(w * 131 + h));
    const int top = deep ? 32768 : 255;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            int c[4];
            // Channels are built in the order red, green, blue, alpha. Where (x + y) % 5 is 0 the
            // alpha is 0 but the colours keep their values, so an encoder that cleared or
            // premultiplied hidden colours would fail the byte comparison.
            c[0] = (x * 7 + y) % (top + 1);
            c[1] = x < w / 2 ? top / 3 : top;
            c[2] = static_cast<int>(noise() % static_cast<uint32_t>(top + 1));
            c[3] = (x + y) % 5 == 0 ? 0 : top;
            if (deep) {
                // The pixel structs hold alpha first, hence c[3] ahead of c[0].
                image.row16(y)[x] =
                    PF_Pixel16{static_cast<uint16_t>(c[3]), static_cast<uint16_t>(c[0]),
                               static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2])};
            } else {
                image.row8(y)[x] = PF_Pixel{static_cast<uint8_t>(c[3]), static_cast<uint8_t>(c[0]),
                                            static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
            }
        }
    }
    return image;
}

// Decodes the file at the image's own depth, so that both sides have the same pixel layout and
// rows can be compared as raw bytes. A failed ASSERT leaves only this helper; the calling test
// goes on with its next choice.
void expect_round_trip(const Image& image, const std::vector<uint8_t>& file,
                       const std::string& what) {
    host_io::PngReadOptions o;
    o.depth = image.deep ? host_io::PngDepth::deep : host_io::PngDepth::eight;
    host_io::Result<Image> back = host_io::decode_png(file.data(), file.size(), what, o);
    ASSERT_TRUE(back.ok()) << what << ": " << back.error;
    ASSERT_EQ(back.value.width, image.width) << what;
    ASSERT_EQ(back.value.height, image.height) << what;
    // Pixel bytes only. Padding is not part of the file, and the two images may have different row
    // strides, so each is stepped by its own rowbytes below.
    const size_t row = static_cast<size_t>(image.width) * host_io::pixel_bytes(image.deep);
    int differing_rows = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* a = image.bytes.data() + static_cast<size_t>(y) * image.rowbytes;
        const uint8_t* b = back.value.bytes.data() + static_cast<size_t>(y) * back.value.rowbytes;
        // Differing rows are counted so that a broken encode gives one message, not one for each
        // row.
        differing_rows += std::memcmp(a, b, row) != 0;
    }
    EXPECT_EQ(differing_rows, 0) << what;
    // A standard file: 8 or 16 bits, RGBA (colour type 6), at IHDR's fixed place.
    ASSERT_GT(file.size(), 33u);
    // 8 signature bytes, 4 of chunk length, 4 of chunk type, 4 of width and 4 of height put the
    // bit depth at offset 24 and the colour type at 25. The whole IHDR chunk ends at 33.
    EXPECT_EQ(file[24], image.deep ? 16 : 8) << what;
    EXPECT_EQ(file[25], 6) << what;
}

struct Case {
    const char* name;
    int32_t w, h;
    bool deep;
    int32_t padding;
};

TEST(PngEncode, EveryChoiceInOneCallOrStreamedReadsBackExactly) {
    // One row leaves the filters nothing above, one column leaves them nothing to the left, and
    // 1x1 has neither. The padded cases would show padding bytes leaking into the file.
    const Case cases[] = {{"1x1", 1, 1, false, 0},
                          {"odd, padded", 37, 23, false, 12},
                          {"deep, padded", 41, 17, true, 8},
                          {"one row", 300, 1, true, 0},
                          {"one column", 1, 90, false, 4}};
    for (const Case& c : cases) {
        const Image image = test_image(c.w, c.h, c.deep, c.padding);
        for (PngCompression choice :
             {PngCompression::fast, PngCompression::small, PngCompression::smallest}) {
            for (bool streamed : {false, true}) {
                const std::string what = std::string(c.name) + ", " +
                                         host_io::png_compression_name(choice) +
                                         (streamed ? ", streamed" : "");
                std::vector<uint8_t> file;
                // Collects the pieces in the order they arrive; returning true tells the encoder
                // to go on.
                const host_io::PngSink append = [&file](const uint8_t* d, size_t n) {
                    file.insert(file.end(), d, d + n);
                    return true;
                };
                // Streamed: a limit below the image; zlib gets the rows one at a time.
                ASSERT_EQ(
                    host_io::encode_png_within(image, choice, append, streamed ? 16 : SIZE_MAX),
                    host_io::PngEncodeResult::written)
                    << what;
                expect_round_trip(image, file, what);
            }
        }
    }
}

// The default frame's background: the smaller choices give smaller files.
TEST(PngEncode, SmallerChoicesGiveSmallerFiles) {
    host_io::Result<Image> bg = host_io::make_background(480, 270, false);
    ASSERT_TRUE(bg.ok());
    // Filled in the order of the loop: fast, small, smallest. The comparisons at the end rely on
    // that order.
    size_t sizes[3] = {};
    int i = 0;
    for (PngCompression choice :
         {PngCompression::fast, PngCompression::small, PngCompression::smallest}) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(host_io::encode_png(bg.value, choice, file));
        expect_round_trip(bg.value, file, host_io::png_compression_name(choice));
        sizes[i++] = file.size();
    }
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_LT(sizes[2], sizes[1]);
}

// A sink that refuses stops the encode, in one call and streamed, and nothing more reaches it.
TEST(PngEncode, RefusingSinkStopsTheEncode) {
    // 200 * 300 pixels of 4 bytes are 240000 bytes, far above the limit of 16, so the second pass
    // of the loop is streamed.
    const Image image = test_image(200, 300, false, 0);
    for (size_t limit : {SIZE_MAX, size_t{16}}) {
        int calls = 0;
        const host_io::PngSink refuse = [&calls](const uint8_t*, size_t) {
            ++calls;
            return false;
        };
        EXPECT_EQ(host_io::encode_png_within(image, PngCompression::fast, refuse, limit),
                  host_io::PngEncodeResult::sink_failed);
        // Exactly one call: the encoder did reach the sink, and neither retried nor sent a closing
        // piece after the refusal.
        EXPECT_EQ(calls, 1) << "limit " << limit;
    }
}

// Each filter undone by the decoder's rule (each byte plus its predictor from the bytes already
// restored) gives the row back, first row included.
TEST(PngEncode, EveryFilterIsUndoneByTheDecodersRule) {
    std::mt19937 random(7);
    for (int bpp : {4, 8}) {
        // 29 pixels make 116 or 232 bytes. Neither is a multiple of 16, so a filter working in
        // blocks of 16 would also have to get the tail right.
        const size_t bytes = static_cast<size_t>(bpp) * 29;
        std::vector<uint8_t> above(bytes), row(bytes), filtered(bytes), restored(bytes);
        for (int trial = 0; trial < 50; ++trial) {
            // Wide values and runs of equal ones, so that every predictor case comes up.
            for (size_t i = 0; i < bytes; ++i) {
                // Each third trial draws from 0, 85, 170 and 255 only, and each second one below
                // from 0, 127 and 254; equal neighbours then bring up the ties in the Paeth
                // choice.
                above[i] = static_cast<uint8_t>(trial % 3 == 0 ? random() % 4 * 85 : random());
                row[i] = static_cast<uint8_t>(trial % 2 == 0 ? random() % 3 * 127 : random());
            }
            for (int filter = 0; filter < 5; ++filter) {
                for (bool first : {true, false}) {
                    // A null pointer stands for the missing row above the first one, whose bytes
                    // count as 0.
                    const uint8_t* up = first ? nullptr : above.data();
                    host_io::filter_png_row(filter, row.data(), up, bytes, bpp, filtered.data());
                    for (size_t i = 0; i < bytes; ++i) {
                        // Taken from the restored bytes, not from the source row, as a decoder has
                        // nothing else; one wrong byte therefore spoils those that build on it.
                        // Bytes left of the first pixel count as 0.
                        const int a = i >= size_t(bpp) ? restored[i - bpp] : 0;
                        const int b = up ? up[i] : 0;
                        const int c = up && i >= size_t(bpp) ? up[i - bpp] : 0;
                        const int p = a + b - c;
                        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                        // Ties go to left, then above, then upper left. With a = 10, b = 20, c =
                        // 12, p is 18 and the distances are 8, 2 and 6, so b is taken.
                        const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                        // Indexed by the filter number. The average is formed in int, so 255 + 255
                        // does not wrap before the halving.
                        const int predictor[5] = {0, a, b, (a + b) / 2, paeth};
                        // The sum is taken modulo 256: a filtered 250 with predictor 10 gives 260,
                        // stored as 4.
                        restored[i] = static_cast<uint8_t>(filtered[i] + predictor[filter]);
                    }
                    EXPECT_TRUE(restored == row)
                        << "filter " << filter << ", bpp " << bpp << (first ? ", first row" : "");
                }
            }
        }
    }
}

TEST(PngEncode, CompressionNames) {
    for (PngCompression c :
         {PngCompression::fast, PngCompression::small, PngCompression::smallest}) {
        // Starts as a value other than fast and small, so for those two the parser must have
        // written its result.
        PngCompression parsed = PngCompression::smallest;
        EXPECT_TRUE(host_io::parse_png_compression(host_io::png_compression_name(c), parsed));
        EXPECT_EQ(parsed, c);
    }
    // A name that is not known must leave the caller's value as it was, so a default set
    // beforehand survives a failed parse.
    PngCompression unchanged = PngCompression::small;
    EXPECT_FALSE(host_io::parse_png_compression("fastest", unchanged));
    EXPECT_FALSE(host_io::parse_png_compression("", unchanged));
    EXPECT_EQ(unchanged, PngCompression::small);
}

}  // namespace

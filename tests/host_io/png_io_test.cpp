/*
 * Drives PNG reading, writing and in-memory decoding, and checks pixels, scaling, error messages,
 * memory use and what is left on disk. Images built here go out through write_png and come back
 * through read_png; layouts and damage that need exact control are written from raw samples or put
 * together chunk by chunk. In memory a pixel is alpha, red, green, blue, with deep channels
 * running from 0 to 32768, while files hold RGBA and 16-bit samples up to 65535. Tests that change
 * a process limit, a signal handler or folder permissions restore them before they end, and the
 * memory test decodes in a forked child.
 */
#include "host/io/png_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/host_io/test_files.h"

namespace {

using host_io::Image;
using host_io::PngDepth;
using host_io::PngReadOptions;
using host_io_test::RawPng;
using host_io_test::TempDir;

// A failed make_image is reported as a test failure, but the function still returns, as a gtest
// ASSERT cannot be used where a value is returned.
Image make(int32_t w, int32_t h, bool deep, int32_t rowbytes = 0) {
    auto made = host_io::make_image(w, h, deep, rowbytes);
    EXPECT_TRUE(made.ok()) << made.error;
    return made.value;
}

// Pixels compared channel by channel, padding ignored.
::testing::AssertionResult same_pixels(const Image& a, const Image& b) {
    // Checked first, because the loops index both images by a's size and choose row16 or row8 by
    // a's depth. The row strides are left out on purpose of the comparison: a padded image must
    // match its unpadded copy.
    if (a.width != b.width || a.height != b.height || a.deep != b.deep) {
        return ::testing::AssertionFailure() << "layout differs";
    }
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            const bool same =
                a.deep ? std::memcmp(&a.row16(y)[x], &b.row16(y)[x], sizeof(PF_Pixel16)) == 0
                       : std::memcmp(&a.row8(y)[x], &b.row8(y)[x], sizeof(PF_Pixel)) == 0;
            if (!same) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    }
    return ::testing::AssertionSuccess();
}

// The IHDR bit depth and colour type of a PNG file.
std::pair<int, int> png_format(const std::string& path) {
    const std::string bytes = host_io_test::read_bytes(path);
    // IHDR's data ends at byte 29 (8 signature, 8 chunk head, 13 data). The pair of -1 equals no
    // real format, so a short file fails the caller's comparison.
    if (bytes.size() < 29) return {-1, -1};
    return {static_cast<uint8_t>(bytes[24]), static_cast<uint8_t>(bytes[25])};
}

TEST(PngIo, EightBitRoundTripKeepsEveryValueAndPadding) {
    TempDir dir;
    Image image = make(64, 4, false, 64 * 4 + 12);  // padded rows
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const int v = y * 64 + x;  // 0..255 in every channel, in a different order each
            // 7 and 13 are odd, so multiplying by them modulo 256 only reorders the 256 values and
            // no channel misses one. For v = 37, blue's neighbour green gets 259 & 255 = 3.
            image.row8(y)[x] = PF_Pixel{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                                        static_cast<uint8_t>((v * 7) & 255),
                                        static_cast<uint8_t>((v * 13 + 5) & 255)};
        }
    }
    const std::string path = dir.file("eight.png");
    ASSERT_TRUE(host_io::write_png(path, image).ok());
    EXPECT_EQ(png_format(path), std::make_pair(8, PNG_COLOR_TYPE_RGBA));
    auto back = host_io::read_png(path);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_FALSE(back.value.deep);
    // The reader returns tight rows: the 12 bytes of padding that went in are not expected back.
    EXPECT_EQ(back.value.rowbytes, 64 * 4);
    EXPECT_TRUE(same_pixels(image, back.value));
    // The listing must hold the target alone, which also shows that no temporary file stayed
    // behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"eight.png"});
}

TEST(PngIo, DeepRoundTripKeepsEveryValueFrom0To32768) {
    TempDir dir;
    const int32_t width = 8193;  // 8193 * 4 channels cover 0..32768
    Image image = make(width, 2, true);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            auto v = [&](int c) {
                // Row 0 counts upwards through the channels and row 1 runs the same values
                // backwards. The first pixel of row 1 starts at 8192 * 4 + 3 = 32771, its last
                // channel ends at 0, so each channel meets different values in the two rows.
                const int i = y == 0 ? x * 4 + c : (width - 1 - x) * 4 + (3 - c);
                // 8193 * 4 is 32772 values, 0 to 32771; the last three are held at 32768, the top
                // of the deep range.
                return static_cast<uint16_t>(std::min(i, 32768));
            };
            image.row16(y)[x] = PF_Pixel16{v(0), v(1), v(2), v(3)};
        }
    }
    const std::string path = dir.file("deep.png");
    ASSERT_TRUE(host_io::write_png(path, image).ok());
    EXPECT_EQ(png_format(path), std::make_pair(16, PNG_COLOR_TYPE_RGBA));
    auto back = host_io::read_png(path);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_TRUE(back.value.deep);
    // Exact equality is possible because the file's range is nearly twice as fine: neighbouring
    // deep values lie about two file steps apart and cannot fall together.
    EXPECT_TRUE(same_pixels(image, back.value));
}

TEST(PngIo, DeepValuesAreWrittenScaledTo65535) {
    // 32768 -> 65535, 16384 -> 32768 (exact half: 32767.5 rounds up), 1 -> 2, 0 -> 0.
    TempDir dir;
    Image image = make(1, 1, true);
    image.row16(0)[0] = PF_Pixel16{32768, 16384, 1, 0};
    const std::string path = dir.file("scale.png");
    ASSERT_TRUE(host_io::write_png(path, image).ok());

    // Read the raw samples back with libpng itself.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    uint8_t row[8];
    // One pixel of four 16-bit samples fills the 8 bytes exactly. No libpng transform is set, so
    // these are the samples as stored.
    png_read_row(png, row, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // PNG stores 16-bit samples high byte first. The index follows the file's order, so alpha, the
    // first field of the pixel, is sample 3.
    auto sample = [&](int c) { return (row[2 * c] << 8) | row[2 * c + 1]; };
    EXPECT_EQ(sample(0), 32768);  // red 16384
    EXPECT_EQ(sample(1), 2);      // green 1
    EXPECT_EQ(sample(2), 0);      // blue 0
    EXPECT_EQ(sample(3), 65535);  // alpha 32768
}

// Every 16-bit sample of a file, read as deep and as 8-bit, against the rounded quotients.
TEST(PngIo, SixteenBitFileChannelsScaleWithRounding) {
    TempDir dir;
    RawPng raw;
    raw.width = 256;
    raw.height = 64;  // 256 * 64 * 4 samples: every value 0..65535 once per channel slot
    raw.bit_depth = 16;
    raw.color_type = PNG_COLOR_TYPE_RGBA;
    for (uint32_t y = 0; y < raw.height; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < raw.width * 4; ++x) {
            // Values count up through all samples of the file: a row holds 256 * 4 = 1024, row 1
            // starts at 1024 and the last sample of row 63 is 65535, so the mask never cuts
            // anything off.
            const uint32_t v = (y * raw.width * 4 + x) & 0xFFFF;
            row.push_back(static_cast<uint8_t>(v >> 8));
            row.push_back(static_cast<uint8_t>(v & 0xFF));
        }
        raw.rows.push_back(row);
    }
    const std::string path = dir.file("all16.png");
    ASSERT_TRUE(host_io_test::write_raw_png(path, raw));
    // With default options a 16-bit file is expected to stay deep; the second read asks for 8 bits
    // from the same file.
    auto deep = host_io::read_png(path);
    auto eight = host_io::read_png(path, PngReadOptions{PngDepth::eight});
    ASSERT_TRUE(deep.ok() && eight.ok());
    ASSERT_TRUE(deep.value.deep);
    ASSERT_FALSE(eight.value.deep);
    // One counter for 131072 comparisons, so that a wrong rounding rule gives one number and not a
    // flood of messages.
    int mismatches = 0;
    for (uint32_t y = 0; y < raw.height; ++y) {
        for (uint32_t x = 0; x < raw.width; ++x) {
            const PF_Pixel16 d = deep.value.row16(y)[x];
            const PF_Pixel e = eight.value.row8(y)[x];
            // Put back into the file's channel order, so that index c matches the sample formula
            // below.
            const uint16_t got_deep[4] = {d.red, d.green, d.blue, d.alpha};
            const uint8_t got_eight[4] = {e.red, e.green, e.blue, e.alpha};
            for (int c = 0; c < 4; ++c) {
                const double v = static_cast<double>((y * raw.width * 4 + x * 4 + c) & 0xFFFF);
                // Rounding matters even for small samples: 255 as 8-bit is 255 * 255 / 65535 =
                // 0.99, so 1, where just keeping the high byte would give 0. Read deep, 32768
                // gives 16384.25, so 16384.
                mismatches += got_deep[c] != std::lround(v * 32768.0 / 65535.0);
                mismatches += got_eight[c] != std::lround(v * 255.0 / 65535.0);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PngIo, EightBitFileReadDeepScalesEveryValue) {
    TempDir dir;
    Image image = make(256, 1, false);
    for (int x = 0; x < 256; ++x) {
        const auto v = static_cast<uint8_t>(x);
        // Blue... channels other than green and blue carry x itself; one of the four runs
        // backwards, so a swap with it shows.
        image.row8(0)[x] = PF_Pixel{v, v, static_cast<uint8_t>(255 - x), v};
    }
    const std::string path = dir.file("e.png");
    ASSERT_TRUE(host_io::write_png(path, image).ok());
    auto deep = host_io::read_png(path, PngReadOptions{PngDepth::deep});
    ASSERT_TRUE(deep.ok());
    ASSERT_TRUE(deep.value.deep);
    for (int x = 0; x < 256; ++x) {
        const PF_Pixel16 p = deep.value.row16(0)[x];
        // For example x = 128 gives 128 * 32768 / 255 = 16448.25, so 16448. A plain shift by 7
        // would give 16384.
        EXPECT_EQ(p.alpha, std::lround(x * 32768.0 / 255.0)) << x;
        EXPECT_EQ(p.green, std::lround((255 - x) * 32768.0 / 255.0)) << x;
    }
    // Full scale must land exactly on 32768, or opaque pixels would turn slightly transparent.
    EXPECT_EQ(deep.value.row16(0)[255].alpha, 32768);
}

// Every colour type and packing, each with the pixels it must give.
struct LayoutCase {
    const char* name;
    RawPng raw;
    std::vector<PF_Pixel> expected;  // row-major, alpha red green blue
};

// Builds the table by hand, expected pixels included, so the reader is checked against fixed
// values and not against the writer. Heights are set only where a case has more than one row.
std::vector<LayoutCase> layout_cases() {
    std::vector<LayoutCase> cases;
    // Takes the RawPng by value, so that r can be reset and filled again after each call.
    auto add = [&](const char* name, RawPng raw, std::vector<PF_Pixel> expected) {
        cases.push_back({name, std::move(raw), std::move(expected)});
    };
    RawPng r;
    r.width = 3;
    r.color_type = PNG_COLOR_TYPE_GRAY;
    r.rows = {{0, 128, 255}};
    add("grey 8", r, {{255, 0, 0, 0}, {255, 128, 128, 128}, {255, 255, 255, 255}});

    // A fresh RawPng for each case; without it the bit depth, palette or transparency of one case
    // would carry over into the next.
    r = RawPng{};
    r.width = 2;
    r.color_type = PNG_COLOR_TYPE_GRAY;
    r.bit_depth = 16;
    // Read as 8 bits, 32768 is 32768 * 255 / 65535 = 127.502, which rounds to 128.
    r.rows = {{0xFF, 0xFF, 0x80, 0x00}};  // 65535, 32768
    add("grey 16 read as 8", r, {{255, 255, 255, 255}, {255, 128, 128, 128}});

    r = RawPng{};
    r.width = 8;
    r.color_type = PNG_COLOR_TYPE_GRAY;
    r.bit_depth = 1;
    r.rows = {{0xA5}};  // 1 0 1 0 0 1 0 1
    std::vector<PF_Pixel> bits;
    for (int i = 0; i < 8; ++i) {
        // The leftmost pixel is the highest bit. A set bit must expand to 255, the full range, and
        // not stay 1.
        const uint8_t v = ((0xA5 >> (7 - i)) & 1) ? 255 : 0;
        bits.push_back({255, v, v, v});
    }
    add("grey 1 bit", r, bits);

    r = RawPng{};
    r.width = 2;
    r.color_type = PNG_COLOR_TYPE_GRAY;
    r.rows = {{10, 20}};
    r.trns_colour = true;
    // The pixel equal to this value becomes fully transparent but keeps its grey of 20; the other
    // stays opaque.
    r.trns_value.gray = 20;
    add("grey with transparent value", r, {{255, 10, 10, 10}, {0, 20, 20, 20}});

    r = RawPng{};
    r.width = 2;
    r.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Pairs of grey and alpha: the first pixel keeps grey 50 although its alpha is 0.
    r.rows = {{50, 0, 200, 100}};
    add("grey + alpha", r, {{0, 50, 50, 50}, {100, 200, 200, 200}});

    r = RawPng{};
    r.width = 2;
    r.color_type = PNG_COLOR_TYPE_RGB;
    r.rows = {{1, 2, 3, 250, 251, 252}};
    add("RGB 8", r, {{255, 1, 2, 3}, {255, 250, 251, 252}});

    r = RawPng{};
    r.width = 1;
    r.color_type = PNG_COLOR_TYPE_RGB;
    r.bit_depth = 16;
    // The three samples round to 0 (from 0.498), to exactly 127 (127 * 257 = 32639) and to 255.
    r.rows = {{0x00, 0x80, 0x7F, 0x7F, 0xFF, 0xFF}};  // 128, 32639, 65535
    add("RGB 16 read as 8", r, {{255, 0, 127, 255}});

    r = RawPng{};
    r.width = 2;
    r.color_type = PNG_COLOR_TYPE_RGBA;
    r.rows = {{9, 8, 7, 6, 1, 2, 3, 255}};
    add("RGBA 8", r, {{6, 9, 8, 7}, {255, 1, 2, 3}});

    r = RawPng{};
    r.width = 3;
    r.color_type = PNG_COLOR_TYPE_PALETTE;
    r.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // tRNS may be shorter than the palette; entries past its end count as opaque. The row lists
    // the entries backwards, so pixel 0 is the one without a value.
    r.trns_alpha = {255, 128};  // entry 2 stays opaque
    r.rows = {{2, 1, 0}};
    add("palette 8 with tRNS", r, {{255, 0, 0, 255}, {128, 0, 255, 0}, {255, 255, 0, 0}});

    r = RawPng{};
    r.width = 3;
    r.bit_depth = 4;
    r.color_type = PNG_COLOR_TYPE_PALETTE;
    r.palette = {{10, 20, 30}, {40, 50, 60}};
    // Two pixels to a byte, high half first. Three pixels need two bytes, and the low half of the
    // second is filler.
    r.rows = {{0x10, 0x10}};  // 1, 0, 1
    add("palette 4 bit", r, {{255, 40, 50, 60}, {255, 10, 20, 30}, {255, 40, 50, 60}});

    // Adam7: enough pixels that every pass holds some.
    r = RawPng{};
    r.width = 9;
    r.height = 9;
    r.color_type = PNG_COLOR_TYPE_RGBA;
    r.interlace = PNG_INTERLACE_ADAM7;
    std::vector<PF_Pixel> grid;
    for (uint32_t y = 0; y < 9; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < 9; ++x) {
            // Runs from 0 to 80, so v + 2 and 200 - v stay within a byte and no two pixels are
            // equal; a pixel put in the wrong place by any pass is noticed.
            const auto v = static_cast<uint8_t>(y * 9 + x);
            row.insert(row.end(), {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2),
                                   static_cast<uint8_t>(200 - v)});
            grid.push_back({static_cast<uint8_t>(200 - v), v, static_cast<uint8_t>(v + 1),
                            static_cast<uint8_t>(v + 2)});
        }
        r.rows.push_back(row);
    }
    add("RGBA interlaced", r, grid);
    return cases;
}

TEST(PngIo, ReadsEveryColourTypeAsArgb) {
    TempDir dir;
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        // One name for all cases, so each writes over the file of the case before.
        const std::string path = dir.file("layout.png");
        ASSERT_TRUE(host_io_test::write_raw_png(path, c.raw));
        // Eight bits are asked for even where the file has 16, as the expected pixels are all
        // 8-bit.
        auto image = host_io::read_png(path, PngReadOptions{PngDepth::eight});
        ASSERT_TRUE(image.ok()) << image.error;
        ASSERT_EQ(image.value.width, static_cast<int32_t>(c.raw.width));
        ASSERT_EQ(image.value.height, static_cast<int32_t>(c.raw.height));
        for (int32_t y = 0; y < image.value.height; ++y) {
            for (int32_t x = 0; x < image.value.width; ++x) {
                const PF_Pixel got = image.value.row8(y)[x];
                const PF_Pixel want = c.expected[static_cast<size_t>(y * image.value.width + x)];
                // Compared as vectors of int, so that a failure prints four readable numbers.
                EXPECT_EQ(std::vector<int>({got.alpha, got.red, got.green, got.blue}),
                          std::vector<int>({want.alpha, want.red, want.green, want.blue}))
                    << "pixel " << x << "," << y;
            }
        }
    }
}

// Leaves small.png in the folder as well as returning its bytes, and callers use both. Colour type
// and bit depth stay at RawPng's defaults, which the rows of four bytes per pixel have to match.
std::string small_png_bytes(const TempDir& dir) {
    RawPng raw;
    raw.width = 40;
    raw.height = 30;
    for (uint32_t y = 0; y < raw.height; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < raw.width * 4; ++x)
            row.push_back(static_cast<uint8_t>(x * y + 17 * x));
        raw.rows.push_back(row);
    }
    const std::string path = dir.file("small.png");
    EXPECT_TRUE(host_io_test::write_raw_png(path, raw));
    return host_io_test::read_bytes(path);
}

TEST(PngIo, RefusesWhatIsNotAReadablePng) {
    TempDir dir;
    const std::string good = small_png_bytes(dir);
    ASSERT_TRUE(host_io::read_png(dir.file("small.png")).ok());
    std::string flipped = good;
    // XOR with a value other than 0 is sure to change the byte, whatever it was.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x5A);  // in IDAT
    std::string wide = good;  // IHDR width 40000: larger than any layer
    // The width is stored in bytes 16 to 19, high byte first: 0x9C40 is 40000. The chunk's CRC is
    // not recomputed, so it no longer fits the header either.
    wide[16] = 0;
    wide[17] = 0;
    wide[18] = static_cast<char>(0x9C);
    wide[19] = 0x40;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message_part;
    };
    // The cuts fall after the 8-byte signature, inside IHDR (which runs to byte 33), half way, and
    // just before IEND, whose 12 bytes are length, type and CRC without data.
    const Case cases[] = {
        {"text", "just some words\n", "not a PNG file"},
        {"empty", "", "not a PNG file"},
        {"signature only", good.substr(0, 8), "truncated"},
        {"cut in the header", good.substr(0, 20), "truncated"},
        {"cut in the data", good.substr(0, good.size() / 2), "truncated"},
        {"no end chunk", good.substr(0, good.size() - 12), "truncated"},
        {"damaged data", flipped, "damaged"},
        {"too wide", wide, "damaged or unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The space in the name, with the check for the quoted path below, makes sure that the
        // message shows where the name begins and ends.
        const std::string path = dir.file("bad file.png");
        host_io_test::write_bytes(path, c.bytes);
        auto result = host_io::read_png(path);
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error.find("\"" + path + "\""), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.message_part), std::string::npos) << result.error;
    }
}

TEST(PngIo, EveryPrefixOfAPngIsRefusedCleanly) {
    TempDir dir;
    const std::string good = small_png_bytes(dir);
    // Starts with no bytes at all and ends one byte short, where only the last byte of the end
    // chunk's CRC is lacking. Even with all pixels present such a file must be refused.
    for (size_t n = 0; n < good.size(); ++n) {
        auto result = host_io::decode_png(reinterpret_cast<const uint8_t*>(good.data()), n, "cut");
        ASSERT_FALSE(result.ok()) << "prefix of " << n << " bytes was accepted";
        ASSERT_FALSE(result.error.empty());
    }
    // The counterpart to the loop: the full length is accepted, so the refusals come from the cut
    // and not from the data.
    EXPECT_TRUE(
        host_io::decode_png(reinterpret_cast<const uint8_t*>(good.data()), good.size(), "x").ok());
}

TEST(PngIo, RefusesMissingFilesFoldersAndTooManyPixels) {
    TempDir dir;
    auto missing = host_io::read_png(dir.file("nope.png"));
    // The error is searched without asking ok() first; had the read succeeded, the text would not
    // be found and the check would fail anyway.
    EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;
    auto folder = host_io::read_png(dir.path());
    EXPECT_NE(folder.error.find("folder"), std::string::npos) << folder.error;

    small_png_bytes(dir);  // 40 x 30
    PngReadOptions options;
    // The limit is inclusive: 1200 pixels are refused at 1199 and accepted at 1200.
    options.max_pixels = 40 * 30 - 1;
    auto large = host_io::read_png(dir.file("small.png"), options);
    EXPECT_NE(large.error.find("too large"), std::string::npos) << large.error;
    options.max_pixels = 40 * 30;
    EXPECT_TRUE(host_io::read_png(dir.file("small.png"), options).ok());
}

// A PNG chunk: length, type, data, CRC.
std::string png_chunk(const char* type, const std::string& data, uint32_t declared_length) {
    // The declared length is written as given and may differ from the data's size, which lets a
    // test build a chunk that promises more than it holds. All numbers go out high byte first.
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((declared_length >> shift) & 0xFF);
    out += std::string(type, 4) + data;
    // A PNG CRC covers type and data but not the length, hence the start 4 bytes in.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4), 4 + data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}
// The ordinary form, declaring the length that the data really has.
std::string png_chunk(const char* type, const std::string& data) {
    return png_chunk(type, data, static_cast<uint32_t>(data.size()));
}
std::string png_header(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type) {
    std::string ihdr;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += static_cast<char>((v >> shift) & 0xFF);
    // The three zeros are the compression method, the filter method and no interlacing. They bring
    // the data to 13 bytes, and the header with its signature to 33.
    ihdr += std::string{static_cast<char>(bit_depth), static_cast<char>(color_type), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr);
}
std::string deflated(const std::string& raw) {
    // compressBound gives the worst case, so the buffer is large enough; compress2 then sets size
    // to what it used, and the string is cut to that.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(size);
    return out;
}

// The peak resident size of this process (VmHWM), in bytes.
size_t peak_resident_bytes() {
    // Stays 0 when /proc/self/status cannot be opened or has no such line.
    size_t kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
        }
        std::fclose(f);
    }
    return kb * 1024;
}

// Decodes `bytes` in a child process (a fork starts with its peak at its present size) and
// returns "ok" or the error message, followed by " [+N MB]" when the peak resident size rose
// by more than `headroom` while decoding.
std::string decode_in_child(const std::string& bytes, size_t headroom) {
    // The pipe brings the child's verdict back; memory changed in a forked child is not seen by
    // the parent.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The peak never falls, so a case that grew it would hide growth in later ones if all ran
        // in one process. Read before decoding, it gives the base for this case alone.
        const size_t before = peak_resident_bytes();
        auto result = host_io::decode_png(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), "hostile.png");
        const size_t grown = peak_resident_bytes() - before;
        std::string said = result.ok() ? "ok" : result.error;
        // With a headroom of 32 MiB, growth of 40 MiB adds " [+40 MB]"; up to the headroom nothing
        // is added.
        if (grown > headroom) said += " [+" + std::to_string(grown >> 20) + " MB]";
        if (write(fds[1], said.data(), said.size()) < 0) _exit(2);
        // _exit and not exit or return: the child must not run the exit handlers, flush the output
        // buffers or carry on with the tests it copied from the parent.
        _exit(0);
    }
    // The parent has to give up its own write end, or read below would never see the end of the
    // pipe and the loop would hang.
    close(fds[1]);
    std::string said;
    char buffer[256];
    // Read to the end before waiting: a child blocked on a full pipe could not exit, and waitpid
    // would never return.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash in the decoder ends only the child and comes back as text, which then fails the
    // caller's search.
    if (!WIFEXITED(status)) return "child died of signal " + std::to_string(WTERMSIG(status));
    return said;
}

TEST(PngIo, HostileInputsAreRefusedWithoutAllocatingWhatTheyDeclare) {
    // A 4 x 4 grey image is 4 rows of 5 bytes, 20 in all; the zero in front of each row means no
    // filter.
    const std::string grey_row(1 + 4, '\0');  // filter byte + 4 grey samples
    std::string four_rows;
    for (int y = 0; y < 4; ++y) four_rows += grey_row;
    const std::string small_idat = png_chunk("IDAT", deflated(four_rows));
    const std::string end = png_chunk("IEND", "");
    // A zTXt chunk whose text inflates to 64 MiB from about 64 KB.
    const std::string text_bomb =
        png_chunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(64 << 20, 'a')));
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;  // part of the message, or "ok"
    };
    // The cut to 11 bytes keeps length, type and three bytes of data. The deep image would need
    // 5792 * 5792 * 8 bytes, about 256 MiB, while deflate expands at most about 1032 to 1, so its
    // tiny IDAT cannot fill it and this can be known before the pixels are allocated. The last
    // case is a valid image that must still decode.
    const Case cases[] = {
        // 44 bytes: a text chunk declaring 0x7ffffff0 bytes of which three are present.
        {"text chunk declaring 2 GiB",
         png_header(4, 4, 8, PNG_COLOR_TYPE_RGBA) + png_chunk("tEXt", "abc", 0x7ffffff0).substr(0, 11),
         "truncated"},
        {"over the pixel cap (11585 x 11585)",
         png_header(11585, 11585, 8, PNG_COLOR_TYPE_GRAY) + small_idat + end, "too large"},
        {"deep pixels no compressed stream could hold (5792 x 5792 x 16-bit RGBA)",
         png_header(5792, 5792, 16, PNG_COLOR_TYPE_RGBA) + small_idat + end, "truncated"},
        {"text that inflates to 64 MiB is skipped", png_header(4, 4, 8, PNG_COLOR_TYPE_GRAY) +
                                                         text_bomb + small_idat + end,
         "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 32 MiB leaves room for ordinary work but is less than the 64 MiB of inflated text or the
        // 256 MiB of deep pixels, so allocating either and touching it would show.
        const std::string said = decode_in_child(c.bytes, size_t{32} << 20);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find(" MB]"), std::string::npos) << said;
    }
}

TEST(PngIo, ReplacesAnEarlierFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("out.png");
    host_io_test::write_bytes(path, "old contents");
    Image image = make(3, 2, false);
    // The last pixel of the last row is set, so a file that lost its end would not compare equal.
    image.row8(1)[2] = PF_Pixel{255, 1, 2, 3};
    ASSERT_TRUE(host_io::write_png(path, image).ok());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
    auto back = host_io::read_png(path);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(same_pixels(image, back.value));
}

TEST(PngIo, FailedWritesLeaveNothingBehind) {
    TempDir dir;
    Image image = make(8, 8, false);
    // A folder already holding the target's name: the write must fail without removing it.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("taken.png")));
    struct Case {
        const char* name;
        std::string path;
        const char* message_part;
        host_io::ErrorKind kind;  // what the system refused is an I/O error; a bad name is not
    };
    const Case cases[] = {
        {"missing folder", dir.file("no/such/folder/out.png"), "No such file",
         host_io::ErrorKind::io_error},
        {"a folder has the name", dir.file("taken.png"), "Is a directory",
         host_io::ErrorKind::io_error},
        {"name ends in a slash", dir.file("sub/"), "folder", host_io::ErrorKind::bad_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_io::Status status = host_io::write_png(c.path, image);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_NE(status.error.find(c.message_part), std::string::npos) << status.error;
        // Each message must quote the path as the caller gave it, whatever step failed.
        EXPECT_NE(status.error.find("\"" + c.path + "\""), std::string::npos) << status.error;
        // Checked after each case, so a leftover is blamed on the case that made it.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.png"});
    }
    Image broken = image;
    // 8 pixels of 4 bytes need 32 bytes a row; encoding with 8 would read each row into the
    // following ones.
    broken.rowbytes = 8;  // shorter than 8 pixels
    EXPECT_EQ(host_io::write_png(dir.file("broken.png"), broken).kind,
              host_io::ErrorKind::bad_input);
    broken = image;
    // Here the stride is right but the buffer is not: 8 rows of 32 bytes need 256, and only 10 are
    // there. The writer has to check both.
    broken.bytes.resize(10);
    EXPECT_FALSE(host_io::write_png(dir.file("broken.png"), broken).ok());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.png"});
}

TEST(PngIo, WriteFailingHalfwayKeepsTheEarlierFile) {
    // A file size limit makes write() fail part way through the encoding.
    TempDir dir;
    const std::string path = dir.file("out.png");
    host_io_test::write_bytes(path, "earlier");
    // 512 * 512 pixels of 8 bytes are 2 MiB, so even a well compressed file passes the 64 KiB
    // limit set below.
    Image image = make(512, 512, true);
    for (int32_t y = 0; y < 512; ++y) {
        for (int32_t x = 0; x < 512; ++x) {  // noise-like values that do not compress well
            // Unsigned arithmetic, so the products wrap without undefined behaviour. The remainder
            // by 32769 keeps each channel within 0 to 32768.
            const uint32_t h = (static_cast<uint32_t>(x) * 2654435761u) ^ (y * 40503u);
            image.row16(y)[x] = PF_Pixel16{32768, static_cast<uint16_t>(h % 32769),
                                           static_cast<uint16_t>((h >> 7) % 32769),
                                           static_cast<uint16_t>((h >> 13) % 32769)};
        }
    }
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets write()
    // fail with an error that write_png can report.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    host_io::Status status = host_io::write_png(path, image);
    // Limit and handler are restored before the first check of the result, as a failing ASSERT
    // returns at once and would leave both in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error.find("File too large"), std::string::npos) << status.error;
    // No partly written temporary may remain, and the earlier file must still have its old
    // contents: the new image may take the name only once it is complete.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
    EXPECT_EQ(host_io_test::read_bytes(path), "earlier");
}

TEST(PngIo, UnwritableFolderIsRefused) {
    // Permission bits do not stop root, so the refusal expected here would not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    // Read and execute allow listing and entering the folder but not creating files in it.
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    host_io::Status status = host_io::write_png(dir.file("out.png"), make(2, 2, false));
    EXPECT_NE(status.error.find("Permission denied"), std::string::npos) << status.error;
    // Write permission is given back so that the folder can be cleaned up. The check above is an
    // EXPECT, so this line is reached even when it fails.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace

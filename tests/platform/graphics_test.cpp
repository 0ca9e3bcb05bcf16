// Bitmaps and device contexts of the platform layer: BMP decoding from a module's resource table,
// memory contexts and selection, pixel reads and block copies cut at the edges.
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// BMP bytes of a w x h image whose pixel (x, y) has colour colour_at(x, y).
struct BmpOptions {
    // The test cases fill this struct by position, so {true, true} means top_down and file_header.
    // A new field belongs at the end, or those cases silently change meaning.
    bool top_down = false;
    bool file_header = true;
    int bits = 24;
    int compression = 0;
};

// The three formulas vary differently with x and y, so a swapped channel, a flipped row or a
// shifted column gives a wrong value. The largest image here, 7 x 5, reaches red 134, green 226
// and blue 224, so nothing wraps past 255.
uint8_t red_at(int x, int y) {
    return static_cast<uint8_t>(10 + 20 * x + y);
}
uint8_t green_at(int x, int y) {
    return static_cast<uint8_t>(100 + x + 30 * y);
}
uint8_t blue_at(int x, int y) {
    return static_cast<uint8_t>(200 + x * y);
}

void put16(std::vector<unsigned char>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
// Low half first, and put16 writes its low byte first, so the value comes out little-endian as BMP
// requires: 54 becomes 36 00 00 00 in hex.
void put32(std::vector<unsigned char>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

std::vector<unsigned char> make_bmp(int w, int h, BmpOptions o = {}) {
    // BMP rows are padded to a multiple of four bytes. A width of 3 needs 9 bytes and takes 12, a
    // width of 1 needs 3 and takes 4, and a width of 4 needs 12 and gets no padding.
    const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    std::vector<unsigned char> v;
    if (o.file_header) {
        v.push_back('B');
        v.push_back('M');
        // The 54 is 14 bytes of file header plus 40 of info header, so it serves both as the fixed
        // part of the file size and, two fields later, as the offset of the pixels.
        put32(v, 54 + row * h);
        put32(v, 0);
        put32(v, 54);
    }
    put32(v, 40);
    put32(v, static_cast<uint32_t>(w));
    // The sign of the height carries the row order: negative means the top row is stored first.
    // The cast keeps the two's complement bits, so -4 is written as FC FF FF FF.
    put32(v, static_cast<uint32_t>(o.top_down ? -h : h));
    put16(v, 1);
    put16(v, static_cast<uint32_t>(o.bits));
    put32(v, static_cast<uint32_t>(o.compression));
    for (int i = 0; i < 5; ++i)
        put32(v, 0);
    for (int r = 0; r < h; ++r) {
        // y is the image row held by stored row r. In a bottom-up file of height 3, r = 0 stores y
        // = 2. The colours are computed from y, so both layouts describe the same picture.
        const int y = o.top_down ? r : h - 1 - r;
        for (int x = 0; x < w; ++x) {
            v.push_back(blue_at(x, y));
            v.push_back(green_at(x, y));
            v.push_back(red_at(x, y));
        }
        for (uint32_t p = w * 3; p < row; ++p)
            v.push_back(0xEE);  // padding is skipped
    }
    return v;
}

// A fake module: a resource table built from byte blocks.
struct FakeModule {
    // The bytes live here and the entries point to them, so a handle is good only while this
    // object lives and stays where it is: info also points at the table member inside it.
    std::vector<std::vector<unsigned char>> blobs;
    std::vector<ResourceEntry> entries;
    ResourceTable table{};
    ModuleInfo info{};

    void add(const char* type, int32_t id, std::vector<unsigned char> data) {
        blobs.push_back(std::move(data));
        ResourceEntry e{};
        std::strncpy(e.type, type, sizeof e.type);
        e.id = id;
        entries.push_back(e);
    }
    // The pointers are set here rather than in add, because a later push_back can move the entries
    // array that the table refers to. Call this after the last add; calling it again rebuilds the
    // table.
    ModuleHandle handle() {
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].data = blobs[i].data();
            entries[i].size = static_cast<uint32_t>(blobs[i].size());
        }
        table = ResourceTable{static_cast<uint32_t>(entries.size()), entries.data()};
        info = ModuleInfo{&table, nullptr};
        return &info;
    }
};

// Every test must give back all it obtained.
class Graphics : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counts are compared with a baseline rather than with zero, so objects that were
        // alive before the test do not disturb the check in TearDown.
        bitmaps_ = platform_live_bitmaps();
        contexts_ = platform_live_contexts();
    }
    void TearDown() override {
        EXPECT_EQ(platform_live_bitmaps(), bitmaps_);
        EXPECT_EQ(platform_live_contexts(), contexts_);
    }
    int64_t bitmaps_ = 0, contexts_ = 0;
};

TEST_F(Graphics, DecodesEveryRowLayoutToTheSamePixels) {
    struct Case {
        const char* name;
        int w, h;
        BmpOptions options;
    };
    const Case cases[] = {
        {"bottom-up, padded rows", 3, 2, {}},
        {"top-down", 5, 4, {true, true}},
        {"no file header", 2, 3, {false, false}},
        {"one pixel", 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModule m;
        m.add("BITMAP", 42, make_bmp(c.w, c.h, c.options));
        BitmapHandle b = load_bitmap_resource(m.handle(), 42);
        ASSERT_NE(b, nullptr);
        int32_t w = 0, h = 0;
        ASSERT_EQ(bitmap_size(b, &w, &h), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);

        ContextHandle screen = get_screen_context();
        ContextHandle memory = create_compatible_context(screen);
        BitmapHandle previous = select_bitmap(memory, b);
        ASSERT_NE(previous, nullptr);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(get_pixel(memory, x, y),
                          make_color(red_at(x, y), green_at(x, y), blue_at(x, y)))
                    << x << "," << y;
        // Selecting the previous bitmap returns b, which proves that b was the one held. It also
        // releases b from the context, without which neither deletion below would go as expected:
        // the context would take b with it.
        EXPECT_EQ(select_bitmap(memory, previous), b);
        EXPECT_EQ(delete_context(memory), 1);
        EXPECT_EQ(release_screen_context(screen), 1);
        EXPECT_EQ(delete_bitmap(b), 1);
    }
}

TEST_F(Graphics, RefusesWhatIsNotAnUncompressed24BitBitmap) {
    std::vector<unsigned char> truncated = make_bmp(4, 4);
    // A width of 4 leaves no row padding, so the byte cut off belongs to a pixel. With padded rows
    // the loss could fall on a byte that no pixel needs.
    truncated.resize(truncated.size() - 1);
    std::vector<unsigned char> short_header = make_bmp(2, 2);
    // Thirty bytes hold the file header and the first 16 bytes of the info header, so the cut
    // comes just before the compression field.
    short_header.resize(30);
    std::vector<unsigned char> lying_offset = make_bmp(2, 2);
    // Bytes 10 and 11 are the low half of the pixel offset. It becomes 0xFFF0, or 65520, in a file
    // of 70 bytes.
    lying_offset[10] = 0xF0;  // pixels "start" past the end
    lying_offset[11] = 0xFF;
    BmpOptions bits32;
    // Only the header field changes. Two rows of two 32-bit pixels need 16 bytes, exactly what the
    // padded 24-bit rows occupy, so a length check alone would let this case through.
    bits32.bits = 32;
    BmpOptions rle;
    rle.compression = 1;
    const std::vector<unsigned char> bad[] = {
        truncated,           short_header,   lying_offset,  make_bmp(2, 2, bits32),
        make_bmp(2, 2, rle), make_bmp(0, 3), make_bmp(3, 0)};
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i)
        EXPECT_EQ(decode_bitmap(bad[i].data(), bad[i].size()), nullptr) << "case " << i;
    EXPECT_EQ(decode_bitmap(nullptr, 100), nullptr);

    FakeModule m;
    // The bytes are a valid bitmap, so a lookup that compared ids alone would find and decode
    // them. Id 8 then covers an entry that does not exist at all.
    m.add("DIALOG", 7, make_bmp(2, 2));  // right id, wrong type
    ModuleHandle module = m.handle();
    EXPECT_EQ(load_bitmap_resource(module, 7), nullptr);
    EXPECT_EQ(load_bitmap_resource(module, 8), nullptr);
    EXPECT_EQ(load_bitmap_resource(nullptr, 7), nullptr);
}

TEST_F(Graphics, SelectionRulesKeepBitmapsAndContextsApart) {
    std::vector<unsigned char> bytes = make_bmp(2, 2);
    BitmapHandle b = decode_bitmap(bytes.data(), bytes.size());
    ASSERT_NE(b, nullptr);
    ContextHandle first = create_compatible_context(nullptr);
    ContextHandle second = create_compatible_context(first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(platform_live_contexts(), contexts_ + 2);
    // Two contexts exist but the bitmap count has grown by b alone: the stock bitmap they hold is
    // not counted as a new one.
    EXPECT_EQ(platform_live_bitmaps(), bitmaps_ + 1);

    // a fresh memory context holds the stock 1 x 1 black bitmap
    EXPECT_EQ(get_pixel(first, 0, 0), make_color(0, 0, 0));
    EXPECT_EQ(get_pixel(first, 1, 0), COLOR_INVALID);
    BitmapHandle stock = select_bitmap(first, b);
    ASSERT_NE(stock, nullptr);
    int32_t w = 0, h = 0;
    EXPECT_EQ(bitmap_size(stock, &w, &h), 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);

    EXPECT_EQ(select_bitmap(second, b), nullptr) << "a bitmap sits in one context at a time";
    EXPECT_EQ(delete_bitmap(b), 0) << "a selected bitmap cannot be deleted";
    EXPECT_EQ(delete_bitmap(stock), 1) << "deleting the stock bitmap is a harmless no-op";

    // deleting the context frees the bitmap it held
    EXPECT_EQ(delete_context(first), 1);
    EXPECT_EQ(delete_context(first), 0) << "a stale handle is refused";
    EXPECT_EQ(get_pixel(first, 0, 0), COLOR_INVALID);
    // The handle obtained from the first context comes back from the second, so the stock bitmap
    // is shared between contexts. It also survived both the delete_bitmap call above and the end
    // of the first context.
    EXPECT_EQ(select_bitmap(second, b), stock);
    EXPECT_EQ(select_bitmap(second, stock), b);
    EXPECT_EQ(delete_bitmap(b), 1);
    EXPECT_EQ(delete_bitmap(b), 0);
    EXPECT_EQ(select_bitmap(second, b), nullptr);

    // each kind of context is released its own way
    ContextHandle screen = get_screen_context();
    EXPECT_EQ(get_pixel(screen, 0, 0), COLOR_INVALID) << "the screen has no pixels here";
    EXPECT_EQ(select_bitmap(screen, stock), nullptr);
    EXPECT_EQ(delete_context(screen), 0);
    EXPECT_EQ(release_screen_context(second), 0);
    EXPECT_EQ(release_screen_context(screen), 1);
    EXPECT_EQ(release_screen_context(screen), 0);
    EXPECT_EQ(create_compatible_context(screen), nullptr) << "stale reference";
    EXPECT_EQ(delete_context(second), 1);
}

// A host surface with a frame of sentinel bytes around it, to catch writes outside.
struct HostSurface {
    static constexpr int kPad = 2;  // sentinel pixels on every side
    int w, h;
    std::vector<uint8_t> bytes;
    PixelSurface surface;
    HostSurface(int width, int height, uint8_t fill) : w(width), h(height) {
        const int stride = (w + 2 * kPad) * 3 + 5;  // an odd stride, wider than the row
        bytes.assign(static_cast<size_t>(stride) * (h + 2 * kPad), 0xA5);
        // The surface points into bytes, past kPad rows and kPad pixels. For a 6 x 4 surface the
        // stride is 35 and the first pixel sits at byte 2 * 35 + 6 = 76. A copied HostSurface
        // would still point into the original's bytes.
        surface = PixelSurface{bytes.data() + kPad * stride + kPad * 3, w, h, stride};
        for (int y = 0; y < h; ++y)
            std::memset(surface.pixels + y * stride, fill, static_cast<size_t>(w) * 3);
    }
    const uint8_t* at(int x, int y) const { return surface.pixels + y * surface.stride + x * 3; }
    bool frame_intact() const {
        for (int y = -kPad; y < h + kPad; ++y)
            for (int x = -kPad; x < w + kPad; ++x) {
                if (x >= 0 && y >= 0 && x < w && y < h) continue;
                // Negative coordinates are meant here: they reach the sentinel pixels before the
                // surface. For a 6 x 4 surface, (-2, -2) lands on byte 76 - 70 - 6 = 0, the very
                // start of the buffer.
                const uint8_t* p = surface.pixels + y * surface.stride + x * 3;
                if (p[0] != 0xA5 || p[1] != 0xA5 || p[2] != 0xA5) return false;
            }
        return true;
    }
};

TEST_F(Graphics, BlockCopyCutsAtEveryEdgeAsAReferenceDoes) {
    const int sw = 7, sh = 5, dw = 6, dh = 4;
    std::vector<unsigned char> bytes = make_bmp(sw, sh);
    BitmapHandle b = decode_bitmap(bytes.data(), bytes.size());
    ContextHandle memory = create_compatible_context(nullptr);
    BitmapHandle stock = select_bitmap(memory, b);

    struct Case {
        int x, y, w, h, sx, sy;
    };
    const Case cases[] = {
        {0, 0, 7, 5, 0, 0},    // larger than the target: cut right and bottom
        {-2, -1, 5, 4, 0, 0},  // target left and top of the surface
        {4, 3, 5, 5, 1, 1},    // runs past the target's right and bottom
        {1, 1, 4, 3, -2, -1},  // source starts outside the bitmap
        {0, 0, 3, 3, 5, 3},    // source runs past the bitmap
        {2, 1, 0, 3, 0, 0},    // empty
        {6, 0, 2, 2, 0, 0},    // entirely right of the target
        {0, 0, 2, 2, 7, 0},    // entirely right of the source
        {-100000, -100000, 2147483647, 2147483647, -2147483647, 0},  // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from "
                                        << c.sx << "," << c.sy);
        // A fresh target for each case keeps one copy's pixels from passing as the next one's. The
        // fill 0x33 differs from the sentinel 0xA5, so an untouched pixel and an untouched frame
        // stay distinguishable.
        HostSurface target(dw, dh, 0x33);
        ContextHandle window = create_surface_context(&target.surface);
        ASSERT_NE(window, nullptr);
        // Success is expected even where nothing is left to copy, as with zero width or a
        // rectangle wholly outside. A negative size is different and returns 0, as checked after
        // the loop.
        EXPECT_EQ(block_copy(window, c.x, c.y, c.w, c.h, memory, c.sx, c.sy), 1);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                // the reference: the source pixel this target pixel would come from
                const int64_t u = int64_t(x) - c.x + c.sx, v = int64_t(y) - c.y + c.sy;
                const bool inside = int64_t(x) >= c.x && int64_t(x) < int64_t(c.x) + c.w &&
                                    int64_t(y) >= c.y && int64_t(y) < int64_t(c.y) + c.h &&
                                    u >= 0 && v >= 0 && u < sw && v < sh;
                const uint8_t* p = target.at(x, y);
                if (inside) {
                    // Surface bytes run red, green, blue, while the BMP stores blue first, so this
                    // also checks the order that decoding leaves behind.
                    ASSERT_EQ(p[0], red_at(int(u), int(v))) << x << "," << y;
                    ASSERT_EQ(p[1], green_at(int(u), int(v)));
                    ASSERT_EQ(p[2], blue_at(int(u), int(v)));
                } else {
                    ASSERT_TRUE(p[0] == 0x33 && p[1] == 0x33 && p[2] == 0x33) << x << "," << y;
                }
                // reading the surface through its context agrees with the host's bytes
                ASSERT_EQ(get_pixel(window, x, y), make_color(p[0], p[1], p[2]));
            }
        EXPECT_TRUE(target.frame_intact());
        EXPECT_EQ(destroy_surface_context(window), 1);
    }

    HostSurface target(dw, dh, 0);
    ContextHandle window = create_surface_context(&target.surface);
    EXPECT_EQ(block_copy(window, 0, 0, -1, 2, memory, 0, 0), 0) << "negative size";
    EXPECT_EQ(block_copy(window, 0, 0, 2, 2, nullptr, 0, 0), 0);
    EXPECT_EQ(delete_context(window), 0) << "the module cannot release the host's context";
    for (int y : {-1, 0, dh - 1, dh})
        for (int x : {-1, 0, dw - 1, dw}) {
            const bool inside = x >= 0 && y >= 0 && x < dw && y < dh;
            // The surface is filled with zeros, so this also requires that black, a real colour,
            // is not taken for COLOR_INVALID.
            EXPECT_EQ(get_pixel(window, x, y) == COLOR_INVALID, !inside) << x << "," << y;
        }
    PixelSurface seen{};
    ASSERT_EQ(context_surface(window, &seen), 1);
    EXPECT_EQ(seen.pixels, target.surface.pixels);
    EXPECT_EQ(destroy_surface_context(window), 1);
    EXPECT_EQ(destroy_surface_context(window), 0);

    select_bitmap(memory, stock);
    delete_context(memory);
    delete_bitmap(b);
}

TEST_F(Graphics, CopiesIntoMemoryContextsAndWithinOneSurface) {
    std::vector<unsigned char> bytes = make_bmp(4, 3);
    BitmapHandle source = decode_bitmap(bytes.data(), bytes.size());
    // Despite the name this is the same picture as the source, so a copy shows only when shifted.
    // Moving (2, 0) to (1, 1) replaces red 31 with 50, and moving (3, 1) to (2, 2) replaces blue
    // 204 with 203.
    std::vector<unsigned char> blank = make_bmp(4, 3);
    BitmapHandle target = decode_bitmap(blank.data(), blank.size());
    ContextHandle from = create_compatible_context(nullptr);
    ContextHandle to = create_compatible_context(nullptr);

    // into a fresh context's stock bitmap: nothing changes, it stays black
    BitmapHandle stock_from = select_bitmap(from, source);
    // The stock bitmap is shared between contexts, so a write that went through would show up in
    // other fresh contexts too. The call still reports success.
    EXPECT_EQ(block_copy(to, 0, 0, 4, 3, from, 0, 0), 1);
    EXPECT_EQ(get_pixel(to, 0, 0), make_color(0, 0, 0));
    BitmapHandle stock_to = select_bitmap(to, target);

    // into the selected bitmap, which keeps the pixels after it is deselected
    ASSERT_EQ(block_copy(to, 1, 1, 2, 2, from, 2, 0), 1);
    select_bitmap(to, stock_to);
    PixelSurface s{};
    ASSERT_EQ(bitmap_surface(target, &s), 1);
    EXPECT_EQ(s.pixels[(1 * s.stride) + 1 * 3], red_at(2, 0));
    EXPECT_EQ(s.pixels[(2 * s.stride) + 2 * 3 + 2], blue_at(3, 1));
    EXPECT_EQ(s.pixels[0], red_at(0, 0)) << "outside the rectangle nothing changed";

    // overlapping copy within one surface: as if through a temporary
    HostSurface host(5, 1, 0);
    for (int x = 0; x < 5; ++x)
        host.surface.pixels[3 * x] = static_cast<uint8_t>(x + 1);
    ContextHandle window = create_surface_context(&host.surface);
    // Source and target overlap by three pixels. Copying left to right in place would read pixels
    // already overwritten and give 1, 1, 1, 1, 1.
    ASSERT_EQ(block_copy(window, 1, 0, 4, 1, window, 0, 0), 1);
    const uint8_t expected[] = {1, 1, 2, 3, 4};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(host.surface.pixels[3 * x], expected[x]) << x;
    destroy_surface_context(window);

    select_bitmap(from, stock_from);
    delete_context(from);
    delete_context(to);
    delete_bitmap(source);
    delete_bitmap(target);
}

TEST_F(Graphics, SurfaceContextsRefuseBadDescriptions) {
    uint8_t pixels[12] = {};
    const PixelSurface bad[] = {
        {nullptr, 2, 2, 6},  // no pixels
        {pixels, 2, 2, 5},   // stride shorter than a row
        {pixels, -1, 2, 6},  // negative size
        {pixels, 2, -2, 6},
    };
    for (const PixelSurface& s : bad)
        EXPECT_EQ(create_surface_context(&s), nullptr);
    EXPECT_EQ(create_surface_context(nullptr), nullptr);
}

}  // namespace

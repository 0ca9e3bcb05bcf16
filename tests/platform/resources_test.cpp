// The committed module artwork and the configured About box, read through the platform layer as
// the modules will read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/window.h"

namespace {

// A file that cannot be opened yields an empty vector rather than an error, so the callers must
// check what they got. Binary mode keeps line-end translation from altering the bytes.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string source_dir() {
    // The environment variable wins over the built-in path whenever it is set, even to an empty
    // string, which would make the paths start at the root.
    const char* dir = std::getenv("TESSALINE_SOURCE_DIR");
    return dir ? dir : TESSALINE_SOURCE_DIR_FALLBACK;
}

// A decoded bitmap file, released at the end of the scope.
struct Bitmap {
    BitmapHandle handle = nullptr;
    PixelSurface pixels{};
    explicit Bitmap(const std::string& relative) {
        std::vector<unsigned char> bytes = read_file(source_dir() + "/" + relative);
        handle = decode_bitmap(bytes.data(), bytes.size());
        // When decoding fails, handle stays null and pixels stays zeroed, so a test must assert
        // the handle before it calls at. The file's bytes go away with this constructor; later
        // reads go through the decoded bitmap.
        if (handle) bitmap_surface(handle, &pixels);
    }
    // The object owns its handle. A copy would pass the same handle to delete_bitmap a second
    // time, so keep each Bitmap in the scope that made it.
    ~Bitmap() { delete_bitmap(handle); }
    const uint8_t* at(int x, int y) const { return pixels.pixels + y * pixels.stride + x * 3; }
};

TEST(Artwork, EveryBitmapHasItsSize) {
    struct Case {
        const char* file;
        int w, h;
    };
    // The lit buttons 780 and 782 are 46 rows high and the plain ones, 781 and 783, are 45. The
    // comparisons further down stop at row 45 for that reason, since at has no bounds check.
    const Case cases[] = {
        {"plugins/shared/resources/bitmap_999.bmp", 40, 40},
        {"plugins/shared/resources/bitmap_780.bmp", 47, 46},
        {"plugins/shared/resources/bitmap_781.bmp", 47, 45},
        {"plugins/shared/resources/bitmap_782.bmp", 47, 46},
        {"plugins/shared/resources/bitmap_783.bmp", 47, 45},
        {"plugins/shared/resources/bitmap_1047.bmp", 479, 338},
        {"plugins/basement/resources/bitmap_779.bmp", 360, 63},
        {"plugins/up/resources/bitmap_779.bmp", 360, 63},
        {"plugins/single/resources/bitmap_779.bmp", 360, 63},
    };
    for (const Case& c : cases) {
        Bitmap b(c.file);
        ASSERT_NE(b.handle, nullptr) << c.file;
        EXPECT_EQ(b.pixels.width, c.w) << c.file;
        EXPECT_EQ(b.pixels.height, c.h) << c.file;
    }
}

TEST(Artwork, BumpSourceIsGreyRaysFromTheBottomMiddle) {
    Bitmap b("plugins/shared/resources/bitmap_999.bmp");
    ASSERT_NE(b.handle, nullptr);
    int lowest = 255, highest = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = b.at(x, y);
            // Once the three channels are known to be equal, the range and brightness checks can
            // look at the first one alone.
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey at " << x << "," << y;
            lowest = std::min<int>(lowest, p[0]);
            highest = std::max<int>(highest, p[0]);
        }
    // The exact extremes catch artwork that was rescaled in brightness or saved again with altered
    // tones, which the loose check on the bright spot would miss.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 246);
    // the rays meet at the middle of the bottom edge: bright there, black in the top corners
    EXPECT_GT(b.at(20, 39)[0], 150);
    EXPECT_EQ(b.at(0, 0)[0], 0);
    EXPECT_EQ(b.at(39, 0)[0], 0);
}

TEST(Artwork, BannersCarryThePlainButtonsAtTheHitPositions) {
    Bitmap help("plugins/shared/resources/bitmap_783.bmp");
    Bitmap about("plugins/shared/resources/bitmap_781.bmp");
    ASSERT_NE(help.handle, nullptr);
    ASSERT_NE(about.handle, nullptr);
    for (const char* name : {"basement", "up", "single"}) {
        Bitmap banner(std::string("plugins/") + name + "/resources/bitmap_779.bmp");
        ASSERT_NE(banner.handle, nullptr) << name;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 47; ++x) {
                // Help covers columns 13 to 59 and about 64 to 110, both in rows 10 to 54, so the
                // two 47 x 45 buttons fit the 360 x 63 banner with four columns between them.
                // Moving a button in the artwork means changing these offsets.
                ASSERT_EQ(std::memcmp(banner.at(13 + x, 10 + y), help.at(x, y), 3), 0)
                    << name << " help " << x << "," << y;
                ASSERT_EQ(std::memcmp(banner.at(64 + x, 10 + y), about.at(x, y), 3), 0)
                    << name << " about " << x << "," << y;
            }
    }
}

TEST(Artwork, LitAndPlainButtonsDifferInColourAlone) {
    // same drawing: where the plain button shows the banner ground, so does the lit one
    const char* pairs[][2] = {{"bitmap_780", "bitmap_781"}, {"bitmap_782", "bitmap_783"}};
    for (auto& pair : pairs) {
        Bitmap lit(std::string("plugins/shared/resources/") + pair[0] + ".bmp");
        Bitmap plain(std::string("plugins/shared/resources/") + pair[1] + ".bmp");
        ASSERT_NE(lit.handle, nullptr);
        ASSERT_NE(plain.handle, nullptr);
        int same = 0, differ = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 46; ++x) {
                const bool equal = std::memcmp(lit.at(x, y), plain.at(x, y), 3) == 0;
                (equal ? same : differ) += 1;
            }
        // The loops compare 46 x 45 = 2070 pixels. The two lower bounds together refuse a pair of
        // identical images as well as a pair whose surroundings changed along with the face.
        EXPECT_GT(differ, 600) << pair[0] << ": the button face changes colour";
        EXPECT_GT(same, 300) << pair[0] << ": the ground around it does not";
        // the lit one is gold (red over blue), the plain one blue-grey (blue over red)
        const uint8_t* l = lit.at(9, 22);  // on the face, left of the glyph
        const uint8_t* p = plain.at(9, 22);
        // The bytes are promoted to int before the addition, so a blue value above 195 cannot wrap
        // around and pass by mistake.
        EXPECT_GT(l[0], l[2] + 60) << pair[0];
        EXPECT_GT(p[2], p[0]) << pair[1];
    }
}

TEST(AboutBox, ConfiguredDescriptionHasEveryItem) {
    std::vector<unsigned char> text = read_file(TESSALINE_DIALOG_777_FILE);
    ASSERT_FALSE(text.empty());
    DialogTemplate d;
    // The length is passed along because the vector holds the file's bare bytes, with no
    // terminating zero for the parser to stop at.
    ASSERT_EQ(parse_dialog_template(reinterpret_cast<const char*>(text.data()), text.size(), &d),
              1);
    EXPECT_EQ(d.id, 777);
    EXPECT_EQ(d.width, 336);
    EXPECT_EQ(d.height, 331);
    EXPECT_STREQ(d.caption, "About Tessaline");
    EXPECT_STREQ(d.font_name, "MS Sans Serif");
    EXPECT_EQ(d.font_size, 8);
    // Equality rather than a test of single bits, so an extra style flag fails here just as a
    // missing one does.
    EXPECT_EQ(d.style,
              uint32_t(DIALOG_STYLE_POPUP | DIALOG_STYLE_CAPTION | DIALOG_STYLE_SYSMENU |
                       DIALOG_STYLE_MODALFRAME | DIALOG_STYLE_CENTER | DIALOG_STYLE_3DLOOK));
    struct Expected {
        int32_t kind, id, x, y, w, h;
        uint32_t flags;
        int32_t bitmap;
        const char* text;
    };
    // The items are matched by index, so their order in the description counts too. The picture
    // refers to bitmap 1047, whose size is checked among the artwork above.
    const Expected items[] = {
        {DIALOG_ITEM_PICTURE, DIALOG_NO_ID, 8, 5, 320, 197, 0, 1047, ""},
        {DIALOG_ITEM_TEXT, DIALOG_NO_ID, 6, 217, 307, 8, 0, 0, ""},
        {DIALOG_ITEM_BUTTON, 7774, 218, 301, 82, 14, 0, 0, TESSALINE_WEB_ADDRESS},
        {DIALOG_ITEM_BUTTON, IDCANCEL, 132, 301, 82, 14, DIALOG_ITEM_DEFAULT, 0, "Close"},
    };
    // This must stop the test when it fails, since the loop below reads four items whatever the
    // parser found.
    ASSERT_EQ(d.item_count, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DialogItem& it = d.items[i];
        EXPECT_EQ(it.kind, items[i].kind);
        EXPECT_EQ(it.id, items[i].id);
        EXPECT_EQ(it.x, items[i].x);
        EXPECT_EQ(it.y, items[i].y);
        EXPECT_EQ(it.width, items[i].w);
        EXPECT_EQ(it.height, items[i].h);
        EXPECT_EQ(it.flags, items[i].flags);
        EXPECT_EQ(it.bitmap_id, items[i].bitmap);
        EXPECT_STREQ(it.text, items[i].text);
    }
    // 336 x 331 dialog units in "MS Sans Serif" 8 are 504 x 538 pixels
    int32_t px = 0, py = 0;
    // The width is 336 * 6 / 4 = 504 exactly, and the height is 331 * 13 / 8 = 537.875. The
    // expected 538 therefore needs rounding to the nearest pixel; cutting the fraction off would
    // give 537.
    map_dialog_units(&d, d.width, d.height, &px, &py);
    EXPECT_EQ(px, 504);
    EXPECT_EQ(py, 538);
}

}  // namespace

// The bump texture builder against crafted resource tables: the red component is what counts,
// a smaller bitmap leaves the missing pixels black, a missing bitmap builds nothing, and every
// bitmap and device context obtained is released.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/module.h"
#include "shell/sequence_data.h"

namespace {

// A bottom-up 24-bit BMP file of w x h whose pixel (x, y) is colour(x, y) = {r, g, b}.
template <typename Colour>
std::vector<unsigned char> make_bmp(int w, int h, Colour colour) {
    const int stride = (3 * w + 3) & ~3;
    std::vector<unsigned char> b(54 + static_cast<size_t>(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = colour(x, y);
            unsigned char* p = &b[54 + static_cast<size_t>(h - 1 - y) * stride + 3 * x];
            p[0] = c[2], p[1] = c[1], p[2] = c[0];  // blue, green, red
        }
    return b;
}

struct FakeModule {
    std::vector<unsigned char> bmp;
    ResourceEntry entry{};
    ResourceTable table{};
    ModuleInfo info{};

    explicit FakeModule(std::vector<unsigned char> bytes, int32_t id = 999)
        : bmp(std::move(bytes)) {
        entry = ResourceEntry{"BITMAP", id, bmp.data(), static_cast<uint32_t>(bmp.size())};
        table = ResourceTable{1, &entry};
        info = ModuleInfo{&table, &table};
    }
};

void expect_platform_clean() {
    EXPECT_EQ(platform_live_bitmaps(), 0);
    EXPECT_EQ(platform_live_contexts(), 0);
}

TEST(BumpTexture, TakesTheRedComponentIntoAllThreeBytes) {
    FakeModule module(make_bmp(40, 40, [](int x, int y) {
        return std::array<int, 3>{x * 6, 255 - y, 7};  // red varies by column, green by row
    }));
    std::vector<uint8_t> texture(kBumpTextureBytes, 0xEE);
    ASSERT_TRUE(build_bump_texture(&module.info, 999, texture.data()));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(texture[3 * (40 * y + x) + k], x * 6) << x << "," << y;
    expect_platform_clean();
}

TEST(BumpTexture, ASmallerBitmapLeavesTheRestBlack) {
    FakeModule module(make_bmp(10, 20, [](int, int) { return std::array<int, 3>{200, 200, 200}; }));
    std::vector<uint8_t> texture(kBumpTextureBytes, 0xEE);
    ASSERT_TRUE(build_bump_texture(&module.info, 999, texture.data()));
    EXPECT_EQ(texture[3 * (40 * 19 + 9)], 200);  // inside
    EXPECT_EQ(texture[3 * (40 * 19 + 10)], 0);   // right of it
    EXPECT_EQ(texture[3 * (40 * 20 + 0)], 0);    // below it
    EXPECT_EQ(texture[kBumpTextureBytes - 1], 0);
    expect_platform_clean();
}

TEST(BumpTexture, AMissingOrUnreadableBitmapBuildsNothing) {
    FakeModule other_id(make_bmp(40, 40,
                                 [](int, int) {
                                     return std::array<int, 3>{1, 1, 1};
                                 }),
                        998);
    std::vector<unsigned char> broken = make_bmp(40, 40, [](int, int) {
        return std::array<int, 3>{1, 1, 1};
    });
    broken[28] = 8;  // not 24 bits per pixel
    FakeModule unreadable(broken);
    for (FakeModule* m : {&other_id, &unreadable}) {
        std::vector<uint8_t> texture(kBumpTextureBytes, 0xEE);
        EXPECT_FALSE(build_bump_texture(&m->info, 999, texture.data()));
        EXPECT_EQ(texture, std::vector<uint8_t>(kBumpTextureBytes, 0xEE));
    }
    expect_platform_clean();
}

}  // namespace

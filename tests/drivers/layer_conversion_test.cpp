#include "drivers/layer_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/page_memory.h"
#include "engine/engine_api.h"

namespace {

constexpr uint16_t kPad16 = 0xBEEF;
constexpr uint8_t kPad8 = 0xEE;

// The channel orders of the engine's buffers, read from the host pixel (a, r, g, b):
// destination channel k = host channel kFrame[k] / kTexture[k].
constexpr int kFrame[4] = {1, 2, 3, 0};    // r, g, b, a
constexpr int kTexture[4] = {3, 2, 1, 0};  // b, g, r, a

// A host world of one depth: pixels and padding in one vector, stride in channels.
template <typename Channel>
struct HostImage {
    int width, height, stride;
    std::vector<Channel> data;
    HostImage(int w, int h, int padding, Channel pad)
        : width(w), height(h), stride(w * 4 + padding), data(size_t(h) * stride + padding, pad) {}
    Channel* pixel(int r, int c) { return data.data() + size_t(r) * stride + 4 * c; }
    // Every channel outside the pixels (row padding, and the tail) still holds `pad`.
    bool padding_is(Channel pad) const {
        for (size_t i = 0; i < data.size(); ++i) {
            const size_t r = i / stride, ch = i % stride;
            if ((r >= size_t(height) || ch >= size_t(width) * 4) && data[i] != pad) return false;
        }
        return true;
    }
};

class LayerConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks_ = page_live_blocks();
        deep_before_ = __GetDeep();
    }
    void TearDown() override {
        page_fail_after(-1);
        __SetDeep(deep_before_);
        EXPECT_EQ(page_live_blocks(), blocks_);
    }
    int64_t blocks_ = 0;
    unsigned char deep_before_ = 0;
};

// Host -> frame -> host through a padded world: the frame holds the pixels in r, g, b, a order
// without the padding, and coming back reproduces the pixels and leaves the padding alone.
template <typename Channel>
void padded_round_trip(Channel max_value, Channel pad, int64_t blocks_before) {
    const int w = 7, h = 5, padding = 6;
    HostImage<Channel> src(w, h, padding, pad);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 4; ++k)
                src.pixel(r, c)[k] = Channel((r * 131 + c * 17 + k * 7) % (max_value + 1));
    src.pixel(2, 3)[0] = max_value;  // the top value must survive
    src.pixel(4, 6)[3] = max_value;

    unsigned char* frame = nullptr;
    ASSERT_TRUE(layer_to_frame(&frame, src.data.data(), w, h, src.stride));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(page_live_blocks(), blocks_before + 1);
    const Channel* f = reinterpret_cast<const Channel*>(frame);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(f[(r * w + c) * 4 + k], src.pixel(r, c)[kFrame[k]]) << r << "," << c;
    EXPECT_EQ(f[(2 * w + 3) * 4 + 3], max_value);
    EXPECT_EQ(f[(4 * w + 6) * 4 + 2], max_value);

    HostImage<Channel> out(w, h, padding, pad);
    void* out_data = out.data.data();
    ASSERT_TRUE(frame_to_layer(&out_data, frame, w, h, out.stride));
    EXPECT_EQ(out_data, out.data.data());  // a given destination is used, not replaced
    EXPECT_EQ(out.data, src.data);
    EXPECT_TRUE(out.padding_is(pad));
    page_free(frame);
}

TEST_F(LayerConversion, PaddedRoundTrip8Bit) {
    __SetDeep(0);
    padded_round_trip<uint8_t>(255, kPad8, blocks_);
}

TEST_F(LayerConversion, PaddedRoundTripDeepKeeps32768) {
    __SetDeep(1);
    padded_round_trip<uint16_t>(32768, kPad16, blocks_);
}

TEST_F(LayerConversion, TextureReversesEachPixel) {
    {
        __SetDeep(0);
        const uint8_t host[4] = {255, 10, 20, 30};
        unsigned char* tex = nullptr;
        ASSERT_TRUE(layer_to_texture(&tex, host, 1, 1, 4));
        EXPECT_EQ(tex[0], 30);
        EXPECT_EQ(tex[1], 20);
        EXPECT_EQ(tex[2], 10);
        EXPECT_EQ(tex[3], 255);
        page_free(tex);
    }
    {
        __SetDeep(1);
        const uint16_t host[4] = {32768, 10, 20, 30};
        unsigned char* tex = nullptr;
        ASSERT_TRUE(layer_to_texture(&tex, host, 1, 1, 4));
        const uint16_t* t = reinterpret_cast<const uint16_t*>(tex);
        EXPECT_EQ(t[0], 30);
        EXPECT_EQ(t[1], 20);
        EXPECT_EQ(t[2], 10);
        EXPECT_EQ(t[3], 32768);
        page_free(tex);
    }
}

// Every value in every channel position, through all three engine conversions, into given
// destinations followed by a sentinel that must stay untouched.
template <typename Channel>
void sweep(int values, Channel pad) {
    const int w = values, h = 1;
    HostImage<Channel> src(w, h, 0, pad);
    for (int c = 0; c < w; ++c)
        for (int k = 0; k < 4; ++k)
            src.pixel(0, c)[k] = Channel((c + k * (values / 4)) % values);

    const size_t n = size_t(w) * 4;
    std::vector<Channel> frame(n + 4, pad), texture(n + 4, pad);
    auto* fp = reinterpret_cast<unsigned char*>(frame.data());
    auto* tp = reinterpret_cast<unsigned char*>(texture.data());
    ASSERT_TRUE(layer_to_frame(&fp, src.data.data(), w, h, src.stride));
    ASSERT_TRUE(layer_to_texture(&tp, src.data.data(), w, h, src.stride));
    for (int c = 0; c < w; ++c) {
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(frame[4 * c + k], src.pixel(0, c)[kFrame[k]]) << c;
            ASSERT_EQ(texture[4 * c + k], src.pixel(0, c)[kTexture[k]]) << c;
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame[n + i], pad);
        EXPECT_EQ(texture[n + i], pad);
    }

    HostImage<Channel> back(w, h, 4, pad);
    void* bp = back.data.data();
    ASSERT_TRUE(frame_to_layer(&bp, fp, w, h, back.stride));
    for (int c = 0; c < w; ++c)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(back.pixel(0, c)[k], src.pixel(0, c)[k]) << c;
    EXPECT_TRUE(back.padding_is(pad));
}

TEST_F(LayerConversion, Every8BitValue) {
    __SetDeep(0);
    sweep<uint8_t>(256, kPad8);
}

TEST_F(LayerConversion, Every16BitValueUpTo32768) {
    __SetDeep(1);
    sweep<uint16_t>(32769, kPad16);
}

// The engine's depth decides the channel size; the allocation follows it.
TEST_F(LayerConversion, AllocationSizesFollowTheDepth) {
    struct Case {
        unsigned char deep;
        int64_t frame_bytes, texture_bytes, layer_bytes;
    };
    // 3 x 2 pixels, stride 20 channels: frame and layer get height x stride, texture w x h x 4.
    for (Case c : {Case{0, 40, 24, 40}, Case{1, 80, 48, 80}}) {
        SCOPED_TRACE(int(c.deep));
        __SetDeep(c.deep);
        std::vector<uint16_t> host(40, 7);
        const int64_t bytes = page_live_bytes();
        unsigned char* frame = nullptr;
        unsigned char* texture = nullptr;
        void* layer = nullptr;
        ASSERT_TRUE(layer_to_frame(&frame, host.data(), 3, 2, 20));
        EXPECT_EQ(page_live_bytes() - bytes, c.frame_bytes);
        ASSERT_TRUE(layer_to_texture(&texture, host.data(), 3, 2, 20));
        EXPECT_EQ(page_live_bytes() - bytes, c.frame_bytes + c.texture_bytes);
        ASSERT_TRUE(frame_to_layer(&layer, frame, 3, 2, 20));
        EXPECT_EQ(page_live_bytes() - bytes, c.frame_bytes + c.texture_bytes + c.layer_bytes);
        page_free(frame);
        page_free(texture);
        page_free(layer);
    }
}

// A destination that cannot be allocated: false, the pointer stays null, nothing is held.
TEST_F(LayerConversion, FailedAllocationIsReportedAndWritesNothing) {
    for (unsigned char deep : {0, 1}) {
        SCOPED_TRACE(int(deep));
        __SetDeep(deep);
        std::vector<uint16_t> host(64, 0x0909);  // the same bytes at either depth
        page_fail_after(0);
        unsigned char* frame = nullptr;
        unsigned char* texture = nullptr;
        void* layer = nullptr;
        EXPECT_FALSE(layer_to_frame(&frame, host.data(), 4, 2, 16));
        EXPECT_FALSE(layer_to_texture(&texture, host.data(), 4, 2, 16));
        EXPECT_FALSE(
            frame_to_layer(&layer, reinterpret_cast<unsigned char*>(host.data()), 4, 2, 16));
        EXPECT_EQ(frame, nullptr);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(layer, nullptr);
        EXPECT_EQ(page_live_blocks(), blocks_);
        // A given destination needs no allocation and still converts.
        std::vector<uint16_t> given(32, 0);
        auto* gp = reinterpret_cast<unsigned char*>(given.data());
        EXPECT_TRUE(layer_to_frame(&gp, host.data(), 4, 2, 16));
        EXPECT_EQ(given[0], 0x0909);
        EXPECT_EQ(given[deep ? 31 : 15], 0x0909);
        page_fail_after(-1);
    }
}

TEST_F(LayerConversion, UnusableArgumentsAreRefusedAndEmptyImagesConvertNothing) {
    __SetDeep(0);
    uint8_t host[32] = {};
    unsigned char* frame = nullptr;
    EXPECT_FALSE(layer_to_frame(&frame, host, 4, 2, 15));  // stride below width x 4
    EXPECT_FALSE(layer_to_frame(&frame, host, 4, 2, -16));
    EXPECT_FALSE(layer_to_frame(&frame, nullptr, 4, 2, 16));
    EXPECT_FALSE(layer_to_frame(nullptr, host, 4, 2, 16));
    EXPECT_FALSE(layer_to_texture(&frame, host, 4, 2, 3));
    EXPECT_FALSE(frame_to_layer(nullptr, host, 4, 2, 16));
    EXPECT_EQ(frame, nullptr);
    EXPECT_TRUE(layer_to_frame(&frame, host, 0, 2, 16));
    EXPECT_TRUE(layer_to_texture(&frame, host, 4, 0, 16));
    EXPECT_TRUE(layer_to_texture(&frame, nullptr, -1, -1, 0));
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(page_live_blocks(), blocks_);
    EXPECT_FALSE(copy_layer_pixels(host, host, 4, 2, 16, 12, false));
    EXPECT_FALSE(copy_layer_pixels(nullptr, host, 4, 2, 16, 16, false));
    EXPECT_TRUE(copy_layer_pixels(nullptr, nullptr, 0, 0, 0, 0, true));
}

// copy_layer_pixels: each side its own stride, the pixel size from its own flag whatever the
// engine's depth, and padding on both sides neither read into the pixels nor written.
template <typename Channel>
void copy_case(bool deep, Channel pad) {
    const int w = 5, h = 4;
    HostImage<Channel> src(w, h, 3, Channel(pad ^ 1)), dst(w, h, 9, pad);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 4; ++k)
                src.pixel(r, c)[k] = Channel(1 + r * 40 + c * 4 + k);
    src.pixel(3, 4)[1] = deep ? Channel(32768) : Channel(255);
    ASSERT_TRUE(
        copy_layer_pixels(dst.data.data(), src.data.data(), w, h, dst.stride, src.stride, deep));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(dst.pixel(r, c)[k], src.pixel(r, c)[k]);
    EXPECT_TRUE(dst.padding_is(pad));
}

TEST_F(LayerConversion, CopyTakesItsDepthFromItsFlag) {
    __SetDeep(1);
    copy_case<uint8_t>(false, kPad8);
    __SetDeep(0);
    copy_case<uint16_t>(true, kPad16);
}

}  // namespace

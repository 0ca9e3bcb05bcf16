// Pixel conversion kernels. Each kernel is a template on the channel type (uint8_t for 0..255,
// uint16_t for 0..32768); the entry points check their arguments once, pick the instance by
// depth, allocate a missing destination and run the kernel.
#include "render/layer_conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/page_memory.h"
#include "render/engine_api.h"

namespace {

// One pixel reordering: destination channel k = source channel kOrder[k].
struct HostToFrame {
    static constexpr int kOrder[4] = {1, 2, 3, 0};  // r, g, b, a from a, r, g, b
};
struct FrameToHost {
    static constexpr int kOrder[4] = {3, 0, 1, 2};  // a, r, g, b from r, g, b, a
};
struct HostToTexture {
    static constexpr int kOrder[4] = {3, 2, 1, 0};  // b, g, r, a from a, r, g, b
};

// Reorders the channels of `width` pixels of each of `height` rows. Strides in channels.
template <typename Channel, typename Order>
void reorder(Channel* __restrict dst, const Channel* __restrict src, int width, int height,
             ptrdiff_t dst_stride, ptrdiff_t src_stride) {
    for (int r = 0; r < height; ++r) {
        const Channel* __restrict s = src + r * src_stride;
        Channel* __restrict d = dst + r * dst_stride;
        for (int c = 0; c < width; ++c) {
            d[0] = s[Order::kOrder[0]];
            d[1] = s[Order::kOrder[1]];
            d[2] = s[Order::kOrder[2]];
            d[3] = s[Order::kOrder[3]];
            d += 4;
            s += 4;
        }
    }
}

template <typename Order>
void reorder_at_depth(bool deep, void* dst, const void* src, int width, int height,
                      ptrdiff_t dst_stride, ptrdiff_t src_stride) {
    if (deep) {
        reorder<uint16_t, Order>(static_cast<uint16_t*>(dst), static_cast<const uint16_t*>(src),
                                 width, height, dst_stride, src_stride);
    } else {
        reorder<uint8_t, Order>(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), width,
                                height, dst_stride, src_stride);
    }
}

size_t channel_bytes(bool deep) {
    return deep ? sizeof(uint16_t) : sizeof(uint8_t);
}

// The checks every conversion shares. `empty` is set when there is nothing to convert.
bool usable(const void* dst_address, const void* src, int width, int height, int stride,
            bool& empty) {
    empty = width <= 0 || height <= 0;
    if (!dst_address) return false;
    if (empty) return true;
    return src && stride >= 4 && stride / 4 >= width;
}

// The destination *dst, allocated with `channels` channels when null. False when it is missing.
template <typename Pointer>
bool ensure_destination(Pointer** dst, size_t channels, bool deep) {
    if (*dst) return true;
    *dst = static_cast<Pointer*>(page_alloc(channels * channel_bytes(deep)));
    return *dst != nullptr;
}

// The common road of the three engine conversions.
template <typename Order, typename Pointer>
bool convert(Pointer** dst, const void* src, int width, int height, ptrdiff_t dst_stride,
             ptrdiff_t src_stride, int checked_stride, size_t alloc_channels) {
    bool empty = false;
    if (!usable(dst, src, width, height, checked_stride, empty)) return false;
    if (empty) return true;
    const bool deep = __GetDeep() != 0;
    if (!ensure_destination(dst, alloc_channels, deep)) return false;
    reorder_at_depth<Order>(deep, *dst, src, width, height, dst_stride, src_stride);
    return true;
}

}  // namespace

bool layer_to_frame(unsigned char** dst, const void* src, int width, int height,
                    int src_stride) noexcept {
    const ptrdiff_t packed = static_cast<ptrdiff_t>(width) * 4;
    return convert<HostToFrame>(dst, src, width, height, packed, src_stride, src_stride,
                                static_cast<size_t>(height) * static_cast<size_t>(src_stride));
}

bool frame_to_layer(void** dst, const unsigned char* src, int width, int height,
                    int dst_stride) noexcept {
    const ptrdiff_t packed = static_cast<ptrdiff_t>(width) * 4;
    return convert<FrameToHost>(dst, src, width, height, dst_stride, packed, dst_stride,
                                static_cast<size_t>(height) * static_cast<size_t>(dst_stride));
}

bool layer_to_texture(unsigned char** dst, const void* src, int width, int height,
                      int src_stride) noexcept {
    const ptrdiff_t packed = static_cast<ptrdiff_t>(width) * 4;
    return convert<HostToTexture>(dst, src, width, height, packed, src_stride, src_stride,
                                  static_cast<size_t>(height) * static_cast<size_t>(packed));
}

bool copy_layer_pixels(void* dst, const void* src, int width, int height, int dst_stride,
                       int src_stride, bool deep) noexcept {
    if (width <= 0 || height <= 0) return true;
    if (!dst || !src || dst_stride < 4 || dst_stride / 4 < width || src_stride < 4 ||
        src_stride / 4 < width)
        return false;
    const size_t cb = channel_bytes(deep);
    const size_t row_bytes = static_cast<size_t>(width) * 4 * cb;
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    for (int r = 0; r < height; ++r) {
        std::memmove(d + static_cast<size_t>(r) * static_cast<size_t>(dst_stride) * cb,
                     s + static_cast<size_t>(r) * static_cast<size_t>(src_stride) * cb, row_bytes);
    }
    return true;
}

// Pixel conversion kernels. Each kernel is a template on the channel type (uint8_t for 0..255,
// uint16_t for 0..32768); the entry points check their arguments once, pick the instance by
// depth, allocate a missing destination and run the kernel.
#include "drivers/layer_conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/page_memory.h"
#include "engine/engine_api.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the pixel kernels read a pixel's four channels as one little-endian word"
#endif

namespace {

// A pixel's four channels as one word, and a pair of its channels as one half word: channel k
// sits at bits k * lane bits (little endian).
template <typename Channel>
struct PixelWord;
template <>
struct PixelWord<uint8_t> {
    using Word = uint32_t;
    using Half = uint16_t;
};
template <>
struct PixelWord<uint16_t> {
    using Word = uint64_t;
    using Half = uint32_t;
};

template <typename T>
inline T load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
inline void store(unsigned char* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

// The four reorderings, one pixel each. With the host pixel (a, r, g, b) in channels 0..3, the
// frame's (r, g, b, a) is the pixel word rotated down by one lane, the host pixel back is the
// frame word rotated up by one lane, and the texture's (b, g, r, a) is the two half words
// exchanged with the two lanes of each swapped (a form compilers vectorise well).
struct HostToFrame {
    template <typename Channel>
    static void pixel(const unsigned char* s, unsigned char* d) {
        using Word = typename PixelWord<Channel>::Word;
        constexpr int lane = 8 * sizeof(Channel);
        const Word w = load<Word>(s);
        store<Word>(d, static_cast<Word>((w >> lane) | (w << (3 * lane))));
    }
};
struct FrameToHost {
    template <typename Channel>
    static void pixel(const unsigned char* s, unsigned char* d) {
        using Word = typename PixelWord<Channel>::Word;
        constexpr int lane = 8 * sizeof(Channel);
        const Word w = load<Word>(s);
        store<Word>(d, static_cast<Word>((w << lane) | (w >> (3 * lane))));
    }
};
struct HostToTexture {
    template <typename Channel>
    static void pixel(const unsigned char* s, unsigned char* d) {
        using Half = typename PixelWord<Channel>::Half;
        constexpr int lane = 8 * sizeof(Channel);
        const Half low = load<Half>(s);                                                   // a, r
        const Half high = load<Half>(s + sizeof(Half));                                   // g, b
        store<Half>(d, static_cast<Half>((high << lane) | (high >> lane)));               // b, g
        store<Half>(d + sizeof(Half), static_cast<Half>((low << lane) | (low >> lane)));  // r, a
    }
};
struct Unchanged {
    template <typename Channel>
    static void pixel(const unsigned char* s, unsigned char* d) {
        using Word = typename PixelWord<Channel>::Word;
        store<Word>(d, load<Word>(s));
    }
};

// Reorders the channels of `width` pixels of each of `height` rows. Strides in channels.
template <typename Channel, typename Order>
void reorder(Channel* dst, const Channel* src, int width, int height, ptrdiff_t dst_stride,
             ptrdiff_t src_stride) {
    constexpr size_t kPixel = 4 * sizeof(Channel);
    for (int r = 0; r < height; ++r) {
        const unsigned char* __restrict s =
            reinterpret_cast<const unsigned char*>(src + r * src_stride);
        unsigned char* __restrict d = reinterpret_cast<unsigned char*>(dst + r * dst_stride);
        for (int c = 0; c < width; ++c)
            Order::template pixel<Channel>(s + c * kPixel, d + c * kPixel);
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
    if (dst == src && dst_stride == src_stride) return true;  // the world onto itself
    reorder_at_depth<Unchanged>(deep, dst, src, width, height, dst_stride, src_stride);
    return true;
}

/*
 * Creates, checks and converts the host's pixel buffers, and carries them to and from layer
 * worlds. New buffers come from make_image, so image_from_layer and the depth-changing path of
 * convert_depth share its size limits and get rows without padding. An Image's fields are public
 * and may change after creation, so check_image tests them again before convert_depth walks the
 * rows. Bad sizes and a failed pixel allocation come back as a failure with a text, not as an
 * exception.
 */
#include "host/io/image.h"

#include <cstring>
#include <new>
#include <string>

namespace host_io {

namespace {

std::string size_text(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Result<Image> make_image(int32_t width, int32_t height, bool deep, int32_t rowbytes) {
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        return Result<Image>::failure("image size " + size_text(width, height) +
                                      " is not allowed; width and height must be 1 to " +
                                      std::to_string(kMaxImageSide));
    }
    // The side limit checked above keeps this product within 32 bits: 30000 deep pixels are 240000
    // bytes.
    const int32_t tight = width * pixel_bytes(deep);
    if (rowbytes == 0) rowbytes = tight;
    // A negative row length also ends here, being less than the tight one. An odd length would
    // start every second deep row at an odd offset, misaligning its 16-bit channels.
    if (rowbytes < tight || (deep && rowbytes % 2 != 0)) {
        return Result<Image>::failure("row length " + std::to_string(rowbytes) +
                                      " bytes does not fit " + std::to_string(width) +
                                      (deep ? " deep" : "") + " pixels");
    }
    Image image;
    image.width = width;
    image.height = height;
    image.deep = deep;
    image.rowbytes = rowbytes;
    try {
        // Both factors are widened before multiplying, since 240000 * 30000 is 7.2 billion, more
        // than 32 bits hold.
        image.bytes.assign(static_cast<size_t>(rowbytes) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return Result<Image>::failure("out of memory for an image of " + size_text(width, height));
    }
    return Result<Image>::success(std::move(image));
}

Status check_image(const Image& image) {
    if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide ||
        image.height > kMaxImageSide) {
        return Status::failure("image size " + size_text(image.width, image.height) +
                               " is not allowed; width and height must be 1 to " +
                               std::to_string(kMaxImageSide));
    }
    const int32_t tight = image.width * pixel_bytes(image.deep);
    if (image.rowbytes < tight || (image.deep && image.rowbytes % 2 != 0)) {
        return Status::failure("image row length " + std::to_string(image.rowbytes) +
                               " bytes does not fit its width " + std::to_string(image.width));
    }
    // This test comes last because a negative row length or height would turn into a huge size_t
    // here. A buffer longer than needed is accepted.
    if (image.bytes.size() < static_cast<size_t>(image.rowbytes) * image.height) {
        return Status::failure("image buffer holds " + std::to_string(image.bytes.size()) +
                               " bytes, fewer than its " + std::to_string(image.height) +
                               " rows need");
    }
    return Status::success();
}

PF_LayerDef layer_view(Image& image) {
    PF_LayerDef layer{};
    // The deep flag must agree with the buffer: image_from_layer, for one, chooses 8 or 4 bytes
    // per pixel from it alone.
    layer.world_flags = PF_WorldFlag_WRITEABLE | (image.deep ? PF_WorldFlag_DEEP : 0);
    // The layer borrows this pointer, so reallocating `bytes` later leaves it pointing at freed
    // memory.
    layer.data = image.bytes.empty() ? nullptr : image.bytes.data();
    layer.rowbytes = image.rowbytes;
    layer.width = image.width;
    layer.height = image.height;
    layer.extent_hint = PF_Rect{0, 0, image.width, image.height};
    return layer;
}

Result<Image> image_from_layer(const PF_LayerDef& layer) {
    const bool deep = (layer.world_flags & PF_WorldFlag_DEEP) != 0;
    if (layer.data == nullptr) return Result<Image>::failure("layer has no pixels");
    const int32_t tight = layer.width * pixel_bytes(deep);
    if (layer.width < 1 || layer.height < 1 || layer.width > kMaxImageSide ||
        layer.height > kMaxImageSide || layer.rowbytes < tight) {
        return Result<Image>::failure("layer of " + size_text(layer.width, layer.height) +
                                      " with row length " + std::to_string(layer.rowbytes) +
                                      " cannot be read");
    }
    Result<Image> made = make_image(layer.width, layer.height, deep);
    if (!made.ok()) return made;
    const auto* source = static_cast<const uint8_t*>(layer.data);
    for (int32_t y = 0; y < layer.height; ++y) {
        // Source and copy step by different row lengths. For an 8-bit layer 3 pixels wide with
        // 16-byte rows, row 1 is read from byte 16 and stored at byte 12, and 12 bytes are copied;
        // the 4 padding bytes are dropped.
        std::memcpy(made.value.bytes.data() + static_cast<size_t>(y) * tight,
                    source + static_cast<size_t>(y) * static_cast<size_t>(layer.rowbytes),
                    static_cast<size_t>(tight));
    }
    return made;
}

Result<Image> convert_depth(const Image& image, bool deep) {
    Status valid = check_image(image);
    if (!valid.ok()) return Result<Image>::failure(valid.error);
    // At equal depth the copy keeps the source's row padding, while a converted image has tight
    // rows, so callers must step by `rowbytes` in both cases.
    if (image.deep == deep) {
        try {
            return Result<Image>::success(image);
        } catch (const std::bad_alloc&) {
            return Result<Image>::failure("out of memory for an image of " +
                                          size_text(image.width, image.height));
        }
    }
    Result<Image> made = make_image(image.width, image.height, deep);
    if (!made.ok()) return made;
    Image& out = made.value;
    for (int32_t y = 0; y < image.height; ++y) {
        if (deep) {
            const PF_Pixel* in = image.row8(y);
            PF_Pixel16* to = out.row16(y);
            for (int32_t x = 0; x < image.width; ++x) {
                // An 8-bit 128 becomes (128 * 32768 + 127) / 255 = 16448, and eight_from_deep
                // brings 16448 back to 128.
                to[x] = PF_Pixel16{deep_from_8(in[x].alpha), deep_from_8(in[x].red),
                                   deep_from_8(in[x].green), deep_from_8(in[x].blue)};
            }
        } else {
            const PF_Pixel16* in = image.row16(y);
            PF_Pixel* to = out.row8(y);
            for (int32_t x = 0; x < image.width; ++x) {
                to[x] = PF_Pixel{eight_from_deep(in[x].alpha), eight_from_deep(in[x].red),
                                 eight_from_deep(in[x].green), eight_from_deep(in[x].blue)};
            }
        }
    }
    return made;
}

}  // namespace host_io

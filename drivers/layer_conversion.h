// Pixel conversion between host worlds and the engine's buffers.
//
// Host pixels: alpha, red, green, blue at channel offsets 0..3; pixel c of row r starts at
// channel r * stride + 4 * c. Engine frame: red, green, blue, alpha, rows packed (width * 4
// channels). Engine texture: blue, green, red, alpha (each host pixel's channels reversed),
// rows packed. A channel is one byte (0..255) or, when deep, one 16-bit word (0..32768); values
// pass unchanged, only their order changes.
//
// Strides count channels, not bytes (rowbytes for an 8-bit world, rowbytes / 2 for a deep one),
// and must be at least width * 4. Only the first width * 4 channels of each host row are read
// or written: row padding is left alone.
//
// layer_to_frame, frame_to_layer and layer_to_texture take their depth from the engine
// (__GetDeep) and the address of the destination pointer: when that pointer is null they
// allocate the destination from page memory first (zero-filled) and store its address there;
// the caller releases it with page_free. copy_layer_pixels takes its depth as an argument.
//
// Errors: every conversion returns false, writes nothing and leaves *dst as it was when the
// arguments are unusable (null source or destination address, a stride below width * 4) or the
// destination cannot be allocated; a render then releases what it holds and ends with
// PF_Err_OUT_OF_MEMORY. An empty image (width or height 0 or less) converts nothing, allocates
// nothing and returns true.
#pragma once

// Host pixels to a new or given engine frame. Allocates height * src_stride channels.
bool layer_to_frame(unsigned char** dst, const void* src, int width, int height,
                    int src_stride) noexcept;

// Engine frame back to host pixels. Allocates height * dst_stride channels.
bool frame_to_layer(void** dst, const unsigned char* src, int width, int height,
                    int dst_stride) noexcept;

// Host pixels to a new or given engine texture. Allocates width * height * 4 channels.
bool layer_to_texture(unsigned char** dst, const void* src, int width, int height,
                      int src_stride) noexcept;

// Copies every pixel's four channels unchanged, row by row, each side with its own stride.
// deep selects 8-byte pixels (16-bit channels) over 4-byte ones.
bool copy_layer_pixels(void* dst, const void* src, int width, int height, int dst_stride,
                       int src_stride, bool deep) noexcept;

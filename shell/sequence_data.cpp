/*
 * Turns a bitmap resource into a grey texture held in a host handle, and ties that handle to the
 * life of a sequence. Setup allocates, clears and fills the handle through the pixel reader;
 * resetup falls through to setup when the host passes no handle; setdown frees it. Between calls
 * the handle travels in the host's sequence_data fields, so no state is kept here.
 */
#include "shell/sequence_data.h"

#include <cstring>

#include "platform/graphics.h"
#include "shell/module_instance.h"

bool build_bump_texture(ModuleHandle module, int32_t id, uint8_t* texture) noexcept {
    BitmapHandle bitmap = load_bitmap_resource(module, id);
    if (!bitmap) return false;

    ContextHandle screen = get_screen_context();
    ContextHandle memory = create_compatible_context(screen);
    BitmapHandle previous = memory ? select_bitmap(memory, bitmap) : nullptr;
    for (int32_t y = 0; y < kBumpTextureSide; ++y) {
        for (int32_t x = 0; x < kBumpTextureSide; ++x) {
            const ColorRef color = previous ? get_pixel(memory, x, y) : COLOR_INVALID;
            // A pixel the bitmap does not have (a smaller image) reads as black.
            const uint8_t grey = color == COLOR_INVALID ? 0 : color_red(color);
            // Rows are packed without padding: pixel (2, 1) starts at byte 3 × (40 × 1 + 2) = 126.
            uint8_t* pixel = texture + 3 * (kBumpTextureSide * y + x);
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
    // The old bitmap goes back first, since a bitmap still selected into a context cannot be
    // deleted.
    if (previous) select_bitmap(memory, previous);
    if (memory) delete_context(memory);
    if (screen) release_screen_context(screen);
    delete_bitmap(bitmap);
    return true;
}

PF_Err sequence_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[],
                      PF_LayerDef*) noexcept {
    PF_UtilCallbacks& utils = *in_data->utils;
    PF_Handle handle = utils.host_new_handle(kBumpTextureBytes);
    // Stored before the null check, so a failed allocation hands the host a null handle and not a
    // stale one.
    out_data->sequence_data = handle;
    if (!handle) return PF_Err_MEMORY_FULL;

    if (auto* texture = static_cast<uint8_t*>(utils.host_lock_handle(handle))) {
        // A host handle need not arrive zero-filled; without the bitmap the texture is black.
        std::memset(texture, 0, kBumpTextureBytes);
        build_bump_texture(g_module_instance, kBumpBitmapId, texture);
        utils.host_unlock_handle(handle);
    }
    out_data->flat_sdata_size = kFlatSequenceDataSize;
    return PF_Err_NONE;
}

PF_Err sequence_resetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output) noexcept {
    if (in_data->sequence_data) return PF_Err_NONE;
    return sequence_setup(in_data, out_data, params, output);
}

PF_Err sequence_setdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[],
                        PF_LayerDef*) noexcept {
    if (in_data->sequence_data) in_data->utils->host_dispose_handle(in_data->sequence_data);
    out_data->sequence_data = nullptr;
    return PF_Err_NONE;
}

// Sequence data: the per-instance bump texture, one host handle of 40 × 40 pixels, 3 bytes each
// (rows of 120 bytes, top row first). Every byte of pixel (x, y), at 3 × (40 y + x), holds the
// grey level (the red component as the pixel read returns it) of pixel (x, y) of bitmap
// resource 999. Built at sequence setup, never stored in a project (flatten frees it and the
// re-setup that follows builds it again).
#pragma once

#include <cstdint>

#include "platform/module.h"
#include "sdk/pf_effect.h"

constexpr int32_t kBumpTextureSide = 40;
constexpr int32_t kBumpTextureStride = 3 * kBumpTextureSide;                  // bytes per row
constexpr int32_t kBumpTextureBytes = kBumpTextureStride * kBumpTextureSide;  // 4800
constexpr int32_t kBumpBitmapId = 999;
// What the plug-ins report as the size of their flattened sequence data.
constexpr int32_t kFlatSequenceDataSize = 4;

// Allocates the handle into out_data->sequence_data (-108 and a null handle when the host
// cannot) and fills it from resource 999. A missing resource is no error: the texture stays
// zero.
PF_Err sequence_setup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef* output) noexcept;
// Sequence setup when in_data->sequence_data is null; otherwise nothing.
PF_Err sequence_resetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output) noexcept;
// Flatten and setdown alike: disposes in_data->sequence_data (when there is one) and sets
// out_data->sequence_data to null.
PF_Err sequence_setdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output) noexcept;

// Writes the texture into `texture` (kBumpTextureBytes) from the bitmap resource `id` of
// `module`, through the platform's bitmap, device context and pixel-read calls. False when the
// bitmap does not load; the texture is then left as it was.
bool build_bump_texture(ModuleHandle module, int32_t id, uint8_t* texture) noexcept;
